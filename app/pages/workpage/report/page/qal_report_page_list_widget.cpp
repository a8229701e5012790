#include "pages/workpage/report/page/qal_report_page_list_widget.h"

#include "cfg/qal_config.h"
#include "data/qal_report_scroll_controller.h"
#include "pages/workpage/report/page/qal_report_page_factory.h"
#include "pages/workpage/report/style/qal_report_style.h"
#include "utils/qal_logger.h"
#include "utils/widget/qal_input_box.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// A page's proxy: Tab and Shift+Tab go round the page's own fields. Each
// record has a page of its own, and the scene's tab chain runs in the order
// pages happened to be built, so passing on at the page's end landed in a
// field of some other record, one the user had not chosen and often could
// not see.
class PageProxy : public QGraphicsProxyWidget {
public:
    using QGraphicsProxyWidget::QGraphicsProxyWidget;

protected:
    bool focusNextPrevChild(bool next) override
    {
        QWidget* page = widget();
        if (!page)
            return QGraphicsProxyWidget::focusNextPrevChild(next);
        QWidget* from = page->focusWidget();
        QWidget* w = from ? from : page;
        // The chain is a ring through the page; once round is enough.
        for (QWidget* start = w;;) {
            w = next ? w->nextInFocusChain() : w->previousInFocusChain();
            if (!w || w == start)
                break;
            if (w != page && page->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(page)
                && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy()) {
                w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
        // A page without a field of its own keeps the focus where it is.
        return from != nullptr;
    }
};

// The canvas: Tab with no page focused goes back to the page the user last
// chose (to its field, or its first one), never to the first page of the
// scene's own chain, which may be another record's page far from the view.
class PageScene : public QGraphicsScene {
public:
    explicit PageScene(QObject* parent) : QGraphicsScene(parent)
    {
        connect(this, &QGraphicsScene::focusItemChanged, this, [this](QGraphicsItem* now) {
            if (auto* page = dynamic_cast<PageProxy*>(now))
                m_lastPage = page;
        });
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && !focusItem()) {
            const auto* k = static_cast<QKeyEvent*>(event);
            if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab)
                && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                backToLastPage(k->key() == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier));
                // Taken either way: the key stays on the canvas.
                return true;
            }
        }
        return QGraphicsScene::event(event);
    }

    // While the window is not active the scene hands out no focus: a page
    // whose field takes it then only keeps that field as its own. The press
    // still tells which page the user chose, and, as a window manager would,
    // makes the window active; with none to do it the focus waited for good.
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override
    {
        if (QWidget* on = event->widget(); on && !on->isActiveWindow())
            on->activateWindow();
        const auto under = items(event->scenePos());
        for (QGraphicsItem* item : under) {
            if (auto* page = dynamic_cast<PageProxy*>(item)) {
                m_lastPage = page;
                break;
            }
        }
        QGraphicsScene::mousePressEvent(event);
    }

    void focusInEvent(QFocusEvent* event) override
    {
        const bool tab = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        if (tab && backToLastPage(event->reason() == Qt::TabFocusReason))
            return;
        // Back in an active window the scene itself gives the keyboard to the
        // page last chosen, and the page to its own field.
        QGraphicsScene::focusInEvent(event);
    }

private:
    bool backToLastPage(bool next)
    {
        PageProxy* page = m_lastPage;
        if (!page || page->scene() != this || !page->isVisible())
            return false;
        QWidget* w = page->widget();
        if (QWidget* field = w ? w->focusWidget() : nullptr)
            field->setFocus(Qt::PopupFocusReason);
        else
            page->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

    QPointer<PageProxy> m_lastPage;
};

} // namespace

QALReportPageListWiget::QALReportPageListWiget(bool firstGeneration, QWidget* parent)
    : QGraphicsView(parent), m_centre(QALReportCentre::of(firstGeneration))
{
    setObjectName(firstGeneration ? QStringLiteral("QALReportPageListWigetV0")
                                  : QStringLiteral("QALReportPageListWiget"));
    m_scene = new PageScene(this);
    m_scene->setBackgroundBrush(QColor(0xF5, 0xF5, 0xF5));
    setScene(m_scene);
    setFrameShape(QFrame::NoFrame);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setBackgroundBrush(QColor(0xF5, 0xF5, 0xF5));

    m_logical = new QScrollBar(Qt::Vertical, this);
    m_logical->hide();
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { syncLogicalFromView(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { syncLogicalFromView(); });
    connect(m_logical, &QScrollBar::valueChanged, this, [this](int v) { syncViewFromLogical(v); });
    // The controller forgets the bar by itself when the list goes (a newer
    // list may have attached its own by then, so nothing detaches here).
    if (m_centre.scroll)
        m_centre.scroll->attach(m_logical);

    m_rebuildTimer = new QTimer(this);
    m_rebuildTimer->setSingleShot(true);
    m_rebuildTimer->setInterval(0);
    connect(m_rebuildTimer, &QTimer::timeout, this, &QALReportPageListWiget::rebuild);
    if (m_centre.watchPlan)
        m_centre.watchPlan(this, [this] { m_rebuildTimer->start(); });
    // The pages where a jump lands are built once it has landed.
    if (m_centre.jumping)
        m_centre.jumping->watch(this, [this](bool jumping) {
            if (!jumping)
                updateVisiblePages();
        });
    // Fields on the pages tell their focus and keys only to themselves.
    qApp->installEventFilter(this);
    rebuild();
}

QALReportPageListWiget::~QALReportPageListWiget()
{
    qApp->removeEventFilter(this);
}

void QALReportPageListWiget::rebuild()
{
    QALLoggerManager::warning(QStringLiteral("重组报告页面列表  QALReportPageListWiget"));
    m_rebuildTimer->stop();
    for (int index : m_proxies.keys())
        releasePage(index);
    m_records.clear();
    QList<QALReportPageItem> items;
    int contents = 0;
    if (m_centre.valid()) {
        items = m_centre.viewItems(&m_records);
        contents = m_centre.contentsCount();
    }
    m_plan = QALReportPagePlan(contents, items, m_centre.firstGeneration);
    m_recordWatchers.clear();
    if (m_centre.watchRecord)
        for (const auto& record : m_records)
            m_centre.watchRecord(record, [this] { m_rebuildTimer->start(); }, m_recordWatchers);
    QALLoggerManager::warning(QStringLiteral("报告总页数  ") + QString::number(m_plan.pageCount()));
    m_scene->setSceneRect(0, 0, QALReportPagePlan::kPageWidth,
                          double(m_plan.pageCount()) * QALReportPagePlan::kPageHeight);
    updateVisiblePages();
}

QALReportStyle* QALReportPageListWiget::builtPage(int index) const
{
    QGraphicsProxyWidget* proxy = m_proxies.value(index);
    return proxy ? qobject_cast<QALReportStyle*>(proxy->widget()) : nullptr;
}

QGraphicsProxyWidget* QALReportPageListWiget::buildPage(int index)
{
    QALReportPageContext context;
    context.spec = m_plan.page(index);
    context.firstGeneration = m_centre.firstGeneration;
    if (context.spec.viewIndex >= 0 && context.spec.viewIndex < m_records.size())
        context.record = m_records[context.spec.viewIndex];
    auto* frame = new QALReportStyle(QALReportPageFactory::build(context), index, m_centre.jumping);
    auto* proxy = new PageProxy;
    proxy->setWidget(frame);
    m_scene->addItem(proxy);
    proxy->setPos(0, double(index) * QALReportPagePlan::kPageHeight);
    return proxy;
}

void QALReportPageListWiget::releasePage(int index)
{
    QGraphicsProxyWidget* proxy = m_proxies.take(index);
    if (!proxy)
        return;
    // A page may be releasing itself from one of its own handlers (a
    // focused field scrolled away): let that handler return first. It stays
    // in the scene, hidden, so that the scene still owns it should the list
    // go before the deferred deletion runs.
    proxy->hide();
    proxy->deleteLater();
}

void QALReportPageListWiget::updateVisiblePages()
{
    const int count = m_plan.pageCount();
    if (count == 0)
        return;
    // A jump glides over every page between its start and its target; pages
    // are blank while it runs, and building (and dropping) each one on the
    // way, players and charts included, held the event loop for seconds.
    if (m_centre.jumping && m_centre.jumping->get())
        return;
    const QRectF seen = mapToScene(viewport()->rect()).boundingRect();
    const double pitch = QALReportPagePlan::kPageHeight;
    const int first = std::clamp(int(std::floor(seen.top() / pitch)) - kMarginPages, 0, count - 1);
    const int last = std::clamp(int(std::floor(seen.bottom() / pitch)) + kMarginPages, 0, count - 1);
    for (int index : m_proxies.keys())
        if (index < first || index > last)
            releasePage(index);
    for (int i = first; i <= last; ++i)
        if (!m_proxies.contains(i))
            m_proxies.insert(i, buildPage(i));
}

double QALReportPageListWiget::logicalPerView() const
{
    const double scale = transform().m22();
    return scale > 0 ? QALConfig::getZoom() / 100.0 / scale : 1.0;
}

void QALReportPageListWiget::syncLogicalFromView()
{
    if (m_syncing)
        return;
    m_syncing = true;
    const double k = logicalPerView();
    m_logical->setRange(0, int(std::lround(verticalScrollBar()->maximum() * k)));
    m_logical->setValue(int(std::lround(verticalScrollBar()->value() * k)));
    m_syncing = false;
}

void QALReportPageListWiget::syncViewFromLogical(int value)
{
    if (m_syncing)
        return;
    m_syncing = true;
    verticalScrollBar()->setValue(int(std::lround(value / logicalPerView())));
    m_syncing = false;
    updateVisiblePages();
}

QGraphicsProxyWidget* QALReportPageListWiget::pageProxyOf(const QWidget* w) const
{
    QGraphicsProxyWidget* proxy = w->window()->graphicsProxyWidget();
    return proxy && proxy->scene() == m_scene ? proxy : nullptr;
}

namespace {

// The shift along one axis that brings [start, start + length) into
// [viewStart, viewStart + viewLength) with `margin` around it, if it fits.
int revealAlong(int start, int length, int viewStart, int viewLength, int margin)
{
    const int end = start + length;
    const int viewEnd = viewStart + viewLength;
    if (length > viewLength) {
        // Its far edge would take the rest of it out of view: it stays while
        // any of it shows, else its start comes in.
        if (start < viewEnd && end > viewStart)
            return 0;
        return start - qMin(margin, viewLength / 4) - viewStart;
    }
    if (start >= viewStart && end <= viewEnd)
        return 0;
    const int m = qMin(margin, (viewLength - length) / 2);
    return start < viewStart ? start - m - viewStart : end + m - viewEnd;
}

bool isLoneModifier(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
        return true;
    default:
        return false;
    }
}

bool takesText(const QWidget* w)
{
    // Editors set it while they take typed text and drop it when read-only.
    return w->testAttribute(Qt::WA_InputMethodEnabled) && w->isEnabled();
}

} // namespace

QPoint QALReportPageListWiget::revealShift(const QALFieldReveal& c, int margin)
{
    bool reveal = false;
    switch (c.event) {
    case QEvent::FocusIn:
        switch (c.reason) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            reveal = true;
            break;
        case Qt::OtherFocusReason:
            // Focused by the program: a text field the user is led to comes
            // into view; a card that takes the focus for itself does not.
            reveal = c.takesText;
            break;
        default:
            // Under the pointer already, or given back (a list closed, the
            // window activated again): the view stays where the user put it.
            break;
        }
        break;
    case QEvent::KeyPress:
        reveal = c.takesText && !isLoneModifier(c.key);
        break;
    case QEvent::InputMethod:
        reveal = c.takesText;
        break;
    default:
        break;
    }
    if (!reveal || c.widget.isEmpty() || c.view.isEmpty())
        return {};
    return QPoint(revealAlong(c.widget.left(), c.widget.width(), c.view.left(), c.view.width(), margin),
                  revealAlong(c.widget.top(), c.widget.height(), c.view.top(), c.view.height(), margin));
}

void QALReportPageListWiget::reveal(QWidget* widget, QALFieldReveal c)
{
    QGraphicsProxyWidget* proxy = pageProxyOf(widget);
    if (!proxy || !proxy->isVisible() || (m_centre.jumping && m_centre.jumping->get()))
        return;
    c.takesText = takesText(widget);
    // A field comes in with its frame, which lies round its editor.
    QWidget* field = QALInputBox::frameOf(widget);
    const QRectF inPage(field->mapTo(field->window(), QPoint(0, 0)), field->size());
    c.widget = mapFromScene(proxy->mapToScene(inPage)).boundingRect();
    c.view = viewport()->rect();
    const QPoint shift = revealShift(c);
    if (shift.x() != 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + shift.x());
    if (shift.y() != 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + shift.y());
}

bool QALReportPageListWiget::eventFilter(QObject* watched, QEvent* event)
{
    // Keys never reach a field out of sight; a clicked one comes whole into
    // view with its first key, so that a press and its release land on the
    // same spot.
    const QEvent::Type type = event->type();
    if ((type == QEvent::FocusIn || type == QEvent::KeyPress || type == QEvent::InputMethod)
        && watched->isWidgetType() && pageProxyOf(static_cast<QWidget*>(watched))) {
        QALFieldReveal c;
        c.event = type;
        if (type == QEvent::FocusIn)
            c.reason = static_cast<QFocusEvent*>(event)->reason();
        else if (type == QEvent::KeyPress)
            c.key = static_cast<QKeyEvent*>(event)->key();
        reveal(static_cast<QWidget*>(watched), c);
    }
    return QGraphicsView::eventFilter(watched, event);
}

void QALReportPageListWiget::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    updateVisiblePages();
}

void QALReportPageListWiget::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    if (dy != 0)
        updateVisiblePages();
}

void QALReportPageListWiget::showEvent(QShowEvent* event)
{
    QGraphicsView::showEvent(event);
    updateVisiblePages();
}
