#pragma once

#include "app/app_export.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QALDataImageV1;
class QALReportValveCard;
class QALImageV1ValveTestData;
class QALImageValveCard;

// The report page of a valve test: test information, test data and result
// analysis on the left, the valve table picture and mark photos on the right.
// It fills the body of its page frame, as the other detail pages do.
class APP_EXPORT QALValveInfoPage : public QWidget {
    Q_OBJECT
public:
    // The result analysis card comes from the result cards; until set its
    // place stays empty.
    using CardFactory = std::function<QWidget*(QALDataImageV1*)>;
    static void setResultCardFactory(CardFactory result);

    QALValveInfoPage(QALDataImageV1* record, int pageNumber, QWidget* parent = nullptr);
    // The width a titled card of `cardWidth` leaves its content.
    static int cardInnerWidth(int cardWidth);

    QALReportValveCard* infoCard() const { return m_info; }
    QALImageV1ValveTestData* testData() const { return m_data; }
    QALImageValveCard* pictures() const { return m_pictures; }
    QWidget* resultCard() const { return m_result; }

private:
    QALReportValveCard* m_info = nullptr;
    QALImageV1ValveTestData* m_data = nullptr;
    QALImageValveCard* m_pictures = nullptr;
    QWidget* m_result = nullptr;
};
