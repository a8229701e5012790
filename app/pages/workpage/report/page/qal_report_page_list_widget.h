#pragma once

#include "app/app_export.h"
#include "pages/workpage/report/page/qal_report_page_plan.h"
#include "pages/workpage/report/qal_report_centre.h"

#include <QEvent>
#include <QGraphicsView>
#include <QMap>
#include <QPointer>
#include <QRect>

#include <memory>
#include <vector>

class QGraphicsProxyWidget;
class QScrollBar;
class QTimer;
class QALReportStyle;

// What happened to a widget of a page, and where it stands: the input of
// the report's reveal rule.
struct QALFieldReveal {
    QEvent::Type event = QEvent::None; // FocusIn, KeyPress or InputMethod
    Qt::FocusReason reason = Qt::OtherFocusReason; // of a FocusIn
    int key = 0; // of a KeyPress
    bool takesText = false; // the widget edits typed text
    QRect widget; // where it is drawn, in view pixels
    QRect view; // the viewport
};

// The report's column of pages: one scene rectangle per page at a pitch of
// 2079, a proxy widget only for the pages near the viewport (made as they
// come into view, released as they leave it). The plan is one snapshot per
// rebuild; pages built later while scrolling use that same snapshot.
//
// The view's own scroll bars stay hidden: the sliding bar moves the list
// through the data controller, the zoom area pans it sideways. The data
// controller's scroll controller is attached to a scroll bar in unscaled
// report units times the zoom (page i at i x 2079 x zoom / 100), whatever
// width the pages are fitted to.
class APP_EXPORT QALReportPageListWiget : public QGraphicsView {
    Q_OBJECT
public:
    explicit QALReportPageListWiget(QWidget* parent = nullptr) : QALReportPageListWiget(false, parent) {}
    ~QALReportPageListWiget() override;

    const QALReportPagePlan& plan() const { return m_plan; }
    // Recomputes the plan and releases every built page.
    void rebuild();
    // Builds and releases pages for the current viewport at once.
    void updateVisiblePages();
    QList<int> builtPages() const { return m_proxies.keys(); }
    QALReportStyle* builtPage(int index) const;
    QGraphicsProxyWidget* proxyOf(int index) const { return m_proxies.value(index); }
    // The scroll bar the data controller drives (hidden).
    QScrollBar* reportScrollBar() const { return m_logical; }
    bool isFirstGeneration() const { return m_centre.firstGeneration; }

    // Pages kept beyond each edge of the viewport.
    static constexpr int kMarginPages = 1;
    // View pixels kept around a field scrolled into view.
    static constexpr int kFieldMargin = 24;

    // How far the view scrolls (added to its scroll bars' values) for `c`;
    // (0, 0) leaves it where it is. A field that takes typed text comes
    // whole into view when a key is typed into it or the program focuses
    // it; any widget does when the keyboard moves the focus onto it (Tab,
    // Shift+Tab, a shortcut). Nothing else moves the view: not a click, a
    // focus given back as a list closes, nor a key meant for a widget that
    // takes no text. A widget larger than the view is never scrolled to its
    // far edge: it stays as it is while any of it shows, else its start
    // comes in.
    static QPoint revealShift(const QALFieldReveal& c, int margin = kFieldMargin);

protected:
    QALReportPageListWiget(bool firstGeneration, QWidget* parent);
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;
    // A field of a page that takes the focus, or a key typed into it, brings
    // it into view.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QGraphicsProxyWidget* pageProxyOf(const QWidget* w) const;
    void reveal(QWidget* widget, QALFieldReveal c);
    void releasePage(int index);
    QGraphicsProxyWidget* buildPage(int index);
    double logicalPerView() const;
    void syncLogicalFromView();
    void syncViewFromLogical(int value);

    QALReportCentre m_centre;
    QGraphicsScene* m_scene = nullptr;
    QALReportPagePlan m_plan;
    QList<std::shared_ptr<QALBaseData>> m_records;
    QMap<int, QGraphicsProxyWidget*> m_proxies;
    QScrollBar* m_logical = nullptr;
    QTimer* m_rebuildTimer = nullptr;
    std::vector<QALSubscription> m_recordWatchers;
    bool m_syncing = false;
};

class APP_EXPORT QALReportPageListWigetV0 : public QALReportPageListWiget {
    Q_OBJECT
public:
    explicit QALReportPageListWigetV0(QWidget* parent = nullptr) : QALReportPageListWiget(true, parent) {}
};
