#include "utils/widget/qal_popup_anchor.h"

#include "utils/widget/qal_popup_placement.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QWidget>

#include <cmath>

namespace {
std::shared_ptr<IQALPopupAnchorMapper>& configured()
{
    static std::shared_ptr<IQALPopupAnchorMapper> mapper;
    return mapper;
}

std::function<double()>& reportZoomSource()
{
    static std::function<double()> source;
    return source;
}

// The view that shows `anchor` through the proxy of its window, or null.
QGraphicsView* viewOf(QWidget* anchor, QGraphicsProxyWidget** proxyOut)
{
    QGraphicsProxyWidget* proxy = anchor ? anchor->window()->graphicsProxyWidget() : nullptr;
    if (!proxy || !proxy->scene() || proxy->scene()->views().isEmpty())
        return nullptr;
    *proxyOut = proxy;
    return proxy->scene()->views().first();
}
} // namespace

QRect IQALPopupAnchorMapper::rectIn(QWidget* anchor, QWidget* host) const
{
    if (!anchor)
        return {};
    const double s = zoomPercentOf(anchor) / 100.0;
    return QRect(topLeftIn(anchor, host), QSize(int(std::lround(anchor->width() * s)),
                                                int(std::lround(anchor->height() * s))));
}

double QALDefaultAnchorMapper::zoomPercent() const
{
    const auto& source = reportZoomSource();
    return source ? source() : 100.0;
}

double QALDefaultAnchorMapper::zoomPercentOf(QWidget* anchor) const
{
    QGraphicsProxyWidget* proxy = nullptr;
    if (QGraphicsView* view = viewOf(anchor, &proxy))
        return 100.0 * proxy->sceneTransform().m11() * view->transform().m11();
    return zoomPercent();
}

QPoint QALDefaultAnchorMapper::topLeftIn(QWidget* anchor, QWidget* host) const
{
    if (!anchor || !host)
        return {};
    QWidget* top = anchor->window();
    if (QGraphicsProxyWidget* proxy = top->graphicsProxyWidget()) {
        const QList<QGraphicsView*> views = proxy->scene() ? proxy->scene()->views() : QList<QGraphicsView*>();
        if (!views.isEmpty()) {
            QGraphicsView* view = views.first();
            const QPointF inScene = proxy->mapToScene(QPointF(anchor->mapTo(top, QPoint(0, 0))));
            const QPoint inViewport = view->mapFromScene(inScene);
            return topLeftIn(view->viewport(), host) + inViewport;
        }
    }
    if (host->isAncestorOf(anchor))
        return anchor->mapTo(host, QPoint(0, 0));
    return host->mapFromGlobal(anchor->mapToGlobal(QPoint(0, 0)));
}

QRect QALDefaultAnchorMapper::rectIn(QWidget* anchor, QWidget* host) const
{
    if (!anchor || !host)
        return {};
    QGraphicsProxyWidget* proxy = nullptr;
    if (QGraphicsView* view = viewOf(anchor, &proxy)) {
        QWidget* top = anchor->window();
        const QRectF inTop(QPointF(anchor->mapTo(top, QPoint(0, 0))), QSizeF(anchor->size()));
        const QRectF r = (proxy->sceneTransform() * view->viewportTransform()).mapRect(inTop);
        const QPoint from(int(std::lround(r.left())), int(std::lround(r.top())));
        const QPoint to(int(std::lround(r.right())), int(std::lround(r.bottom())));
        return QRect(from, QSize(to.x() - from.x(), to.y() - from.y())).translated(topLeftIn(view->viewport(), host));
    }
    return QRect(topLeftIn(anchor, host), anchor->size());
}

void QALPopupAnchor::setDefaultMapper(std::shared_ptr<IQALPopupAnchorMapper> mapper)
{
    configured() = std::move(mapper);
}

void QALPopupAnchor::setReportZoomSource(std::function<double()> source)
{
    reportZoomSource() = std::move(source);
}

std::shared_ptr<IQALPopupAnchorMapper> QALPopupAnchor::defaultMapper()
{
    if (!configured())
        configured() = std::make_shared<QALDefaultAnchorMapper>();
    return configured();
}

QALOverlayHandle QALPopupAnchor::attach(QWidget* anchor, QWidget* popup, int width, int height, int gap,
                                        const IQALPopupAnchorMapper& mapper, double shadowRadius,
                                        std::function<void()> onRemoved, bool drawnAtZoom, int shadowBelow)
{
    QWidget* host = QALOverlay::host();
    // At the box as it is drawn: a box on a scaled page is shorter or taller
    // than it is laid out.
    QRect drawn(QPoint(), anchor->size());
    if (host)
        drawn = drawnAtZoom ? mapper.rectIn(anchor, host) : QRect(mapper.topLeftIn(anchor, host), anchor->size());
    if (shadowBelow > 0 && anchor->height() > 0)
        drawn.setBottom(drawn.bottom()
                        - int(std::lround(shadowBelow * double(drawn.height()) / anchor->height())));
    popup->setFixedSize(width, height);
    QALOverlayOptions o;
    o.backdrop = Qt::transparent;
    o.modal = true;
    o.closeOnBackdropClick = true;
    o.showMs = 150;
    o.hideMs = 100;
    o.shadowRadius = shadowRadius;
    o.placement = QALOverlayOptions::Placement::custom;
    o.place = [drawn, width, height, gap](const QRect& hostRect, QWidget* content) {
        // Under the box when the whole list fits there, else above it; with
        // room on neither side, on the roomier one, shortened: a list moved
        // up into the window would cover the box it belongs to. The room is
        // the part of the window its screen shows: a window larger than the
        // screen, or moved past its edge, hides what lies beyond. A box that
        // lies wholly in that hidden part keeps its list at it, inside the
        // window: moved onto the screen, the list would stand beside no box.
        QRect room = hostRect;
        if (QWidget* layer = content ? content->parentWidget() : nullptr) {
            const QRect screen = QALPopupPlacement::screenRoom(layer->mapToGlobal(drawn.center()), layer);
            if (!screen.isEmpty()) {
                const QRect shown = hostRect.intersected(screen.translated(layer->mapFromGlobal(QPoint(0, 0))));
                if (shown.intersects(drawn))
                    room = shown;
            }
        }
        const QRect g = QALPopupPlacement::place(drawn, QSize(width, height), room, gap,
                                                 QALPopupPlacement::Across::leftEdges,
                                                 QALPopupPlacement::NoRoom::shorten);
        if (content)
            content->setFixedSize(g.size());
        return g;
    };
    return QALOverlay::show(QStringLiteral("QALAttachedPopup"), popup, o, std::move(onRemoved));
}
