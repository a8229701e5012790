#pragma once

#include "app/app_export.h"
#include "utils/qal_observable.h"

#include <QWidget>

class QGridLayout;
class QALLoadingReportPage;
class QALReportFooter;
class QALReportHeader;

// The frame of every report page: a white 1470 x 2079 page with header,
// body, footer and the 4 px grey gap to the next page at its bottom. While
// the report moves to a record the body is blanked (the page itself stays,
// so edits and players survive the jump).
class APP_EXPORT QALReportStyle : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `page`. `jumping` is the data controller's flag of
    // the generation in use (null: never blank).
    QALReportStyle(QWidget* page, int pageIndex, Observable<bool>* jumping, QWidget* parent = nullptr);
    // The controller of the generation in use (QALConfig::analysisType).
    QALReportStyle(QWidget* page, int pageIndex, QWidget* parent = nullptr);

    static constexpr int kWidth = 1470;
    static constexpr int kHeight = 2079;
    static constexpr int kGap = 4;
    static constexpr int kInset = 56;
    // The width a page's body has: the page less its insets.
    static constexpr int kBodyWidth = kWidth - 2 * kInset;

    QWidget* page() const { return m_page; }
    int pageIndex() const { return m_pageIndex; }
    bool isBlank() const;
    QALReportHeader* header() const { return m_header; }
    QALReportFooter* footer() const { return m_footer; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setBlank(bool blank);

    QWidget* m_page;
    int m_pageIndex;
    QALReportHeader* m_header = nullptr;
    QALReportFooter* m_footer = nullptr;
    QALLoadingReportPage* m_loading = nullptr;
    QGridLayout* m_body = nullptr;
};
