#pragma once

#include "app/app_export.h"
#include "utils/qal_observable.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QALBaseData;
class QALDataImageV0;
class QALDataImageV1;
class QALInputBox;
class QALTextRowLine;
class QVBoxLayout;

// The "测试信息" card: the shown name, the test time and the free texts of
// the tested asset, each written into the record when committed.
class APP_EXPORT QALReportBaseInfoCard : public QWidget {
    Q_OBJECT
public:
    QALReportBaseInfoCard(QALDataImageV1* record, double rowHeight, double rowGap, QWidget* parent = nullptr);
    ~QALReportBaseInfoCard() override;

    // Names a new shown name may not take besides the record's own: the
    // other imported records' names (set by the page; empty by default).
    using OtherNames = std::function<QStringList()>;
    static void setOtherNamesProvider(OtherNames provider);

    QALInputBox* nameBox() const { return m_name; }
    QALInputBox* assetNameBox() const { return m_assetName; }
    QALInputBox* assetIdBox() const { return m_assetId; }
    QALInputBox* weatherBox() const { return m_weather; }
    QALTextRowLine* timeRow() const { return m_time; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QALDataImageV1> m_record;
    QALInputBox* m_name = nullptr;
    QALInputBox* m_assetName = nullptr;
    QALInputBox* m_assetId = nullptr;
    QALInputBox* m_weather = nullptr;
    QALTextRowLine* m_time = nullptr;
    std::vector<QALSubscription> m_watch;
};

class APP_EXPORT QALReportBaseInfoCardV0 : public QWidget {
    Q_OBJECT
public:
    QALReportBaseInfoCardV0(QALDataImageV0* record, double rowHeight, double rowGap, QWidget* parent = nullptr);
    ~QALReportBaseInfoCardV0() override;

    QALInputBox* nameBox() const { return m_name; }
    QALInputBox* faultSiteBox() const { return m_faultSite; }
    QALTextRowLine* timeRow() const { return m_time; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QALDataImageV0> m_record;
    QALInputBox* m_name = nullptr;
    QALInputBox* m_faultSite = nullptr;
    QALTextRowLine* m_time = nullptr;
    std::vector<QALSubscription> m_watch;
};

// Shared by both generations: builds the rows and keeps their labels at 30 %
// of the card's width.
namespace qal_card {
// Commits a shown name after the checks; a refused name is put back in the
// box and told with a toast.
APP_EXPORT bool commitShowName(Observable<QString>& showName, QALInputBox* box, const QString& name,
                               const QString& folder, const QString& extension, const QStringList& others);
APP_EXPORT void layoutInfoRows(QWidget* card);
} // namespace qal_card
