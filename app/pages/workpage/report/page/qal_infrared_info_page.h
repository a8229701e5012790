#pragma once

#include "app/app_export.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QALDataImageV1;
class QALImageInfraredCard;
class QALImageInfraredV1TablePage;

// The infrared page of a record: test information, infrared test data and
// result analysis on the left, the infrared card on the right and the
// comparison table below. It writes "infrared.png", the picture of the
// infrared view that the Word export takes. It fills the body of its page
// frame, as the other detail pages do.
class APP_EXPORT QALInfraredInfoPage : public QWidget {
    Q_OBJECT
public:
    using CardFactory = std::function<QWidget*(QALDataImageV1*)>;
    // The test information and result cards come from the report pages;
    // until set, their places stay empty.
    static void setCardFactories(CardFactory info, CardFactory result);

    QALInfraredInfoPage(QALDataImageV1* record, int pageNumber, QWidget* parent = nullptr);

    QWidget* form() const { return m_form; }
    QALImageInfraredCard* card() const { return m_card; }
    QALImageInfraredV1TablePage* table() const { return m_table; }
    QString capturePath() const;
    // Renders the form off screen and replaces "infrared.png" once the new
    // picture is complete. False (the old file kept) on failure.
    bool captureToFile();
    // Captures after `ms` milliseconds unless the page is gone by then.
    void captureLater(int ms);

private:
    QPointer<QALDataImageV1> m_record;
    QWidget* m_form = nullptr;
    QALImageInfraredCard* m_card = nullptr;
    QALImageInfraredV1TablePage* m_table = nullptr;
};
