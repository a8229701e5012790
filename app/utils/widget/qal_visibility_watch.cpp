/*
 * Measures which share of a widget can be seen and emits a signal when that share changes. Events
 * of the target and of the followed viewport, as well as scroll bar signals, only start a timer;
 * its timeout runs measure(), which picks the view to follow, computes the share and compares it
 * with the last one. The watch is a child of its target and goes away with it.
 */
#include "utils/widget/qal_visibility_watch.h"

#include <QEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

QALVisibilityWatch::QALVisibilityWatch(QWidget* target) : QObject(target), m_target(target)
{
    // An interval of zero fires once the pending events are handled, and starting the timer again
    // merely restarts it, so ten scroll steps in a row lead to one measurement.
    m_later.setSingleShot(true);
    m_later.setInterval(0);
    connect(&m_later, &QTimer::timeout, this, &QALVisibilityWatch::measure);
    target->installEventFilter(this);
    // The page it sits on is placed on the canvas after it is built.
    m_later.start();
}

double QALVisibilityWatch::visibleFraction(const QWidget* w)
{
    if (!w || !w->isVisible() || w->width() <= 0 || w->height() <= 0)
        return 0.0;
    const QWidget* top = w->window();
    // A proxy belongs to the embedded top-level widget, so it is looked up on the window, not on
    // the target itself.
    const QGraphicsProxyWidget* proxy = top->graphicsProxyWidget();
    if (!proxy)
        return 1.0;
    if (!proxy->isVisible() || !proxy->scene())
        return 0.0;
    // The target's rectangle goes from its window to the scene, and below from there to each
    // view's pixels. The bounding rectangles keep it upright if a transformation rotates it.
    const QRectF inScene = proxy->mapToScene(QRectF(w->mapTo(top, QPoint(0, 0)), w->size())).boundingRect();
    double best = 0.0;
    for (QGraphicsView* view : proxy->scene()->views()) {
        if (!view->isVisible())
            continue;
        const QRect drawn = view->mapFromScene(inScene).boundingRect();
        const QRect seen = drawn.intersected(view->viewport()->rect());
        if (drawn.isEmpty() || seen.isEmpty())
            continue;
        // With several views the best one counts. A target drawn 200 by 100 with 100 by 50 of it
        // in the viewport gives 5000 / 20000 = 0.25.
        best = std::max(best, double(seen.width()) * seen.height() / (double(drawn.width()) * drawn.height()));
    }
    return best;
}

void QALVisibilityWatch::measure()
{
    // A direct call makes a pending timeout needless.
    m_later.stop();
    QWidget* target = m_target;
    if (!target)
        return;
    QGraphicsView* view = nullptr;
    if (QGraphicsProxyWidget* proxy = target->window()->graphicsProxyWidget(); proxy && proxy->scene()) {
        const auto views = proxy->scene()->views();
        view = views.isEmpty() ? nullptr : views.first();
    }
    if (view != m_view)
        follow(view);
    const double f = visibleFraction(target);
    // The stored share starts at -1, which no measurement yields, so the first one is always
    // reported, even if it is 0.
    if (f == m_fraction)
        return;
    m_fraction = f;
    emit changed(f);
}

void QALVisibilityWatch::follow(QGraphicsView* view)
{
    // The old view is let go first, or its scroll bars would go on starting measurements.
    if (m_view) {
        disconnect(m_view->verticalScrollBar(), nullptr, this, nullptr);
        disconnect(m_view->horizontalScrollBar(), nullptr, this, nullptr);
        m_view->viewport()->removeEventFilter(this);
    }
    m_view = view;
    if (!view)
        return;
    // A zoom changes the scroll bars' ranges; a scroll their values.
    const auto later = [this] { m_later.start(); };
    for (QScrollBar* bar : {view->verticalScrollBar(), view->horizontalScrollBar()}) {
        connect(bar, &QScrollBar::valueChanged, this, later);
        connect(bar, &QScrollBar::rangeChanged, this, later);
    }
    view->viewport()->installEventFilter(this);
}

bool QALVisibilityWatch::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        if (watched == m_target || (m_view && watched == m_view->viewport()))
            m_later.start();
        break;
    default:
        break;
    }
    // Events are only observed here; passing them to the base class leaves their delivery
    // unchanged.
    return QObject::eventFilter(watched, event);
}
