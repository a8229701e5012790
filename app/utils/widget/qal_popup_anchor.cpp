#include "utils/widget/qal_popup_anchor.h"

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
                                        std::function<void()> onRemoved, bool drawnAtZoom)
{
    QWidget* host = QALOverlay::host();
    // Under the box as it is drawn: a box on a scaled page is shorter or
    // taller than it is laid out.
    QRect drawn(QPoint(), anchor->size());
    if (host)
        drawn = drawnAtZoom ? mapper.rectIn(anchor, host) : QRect(mapper.topLeftIn(anchor, host), anchor->size());
    const QRect geometry(QPoint(drawn.left(), drawn.top() + drawn.height() + gap), QSize(width, height));
    popup->setFixedSize(width, height);
    QALOverlayOptions o;
    o.backdrop = Qt::transparent;
    o.modal = true;
    o.closeOnBackdropClick = true;
    o.showMs = 150;
    o.hideMs = 100;
    o.shadowRadius = shadowRadius;
    o.placement = QALOverlayOptions::Placement::custom;
    o.place = [geometry](const QRect& hostRect, QWidget*) {
        // Kept inside the window, so that a box near an edge shows its whole list.
        QRect g = geometry;
        if (g.right() > hostRect.right())
            g.moveRight(qMax(hostRect.left() + g.width() - 1, hostRect.right()));
        if (g.bottom() > hostRect.bottom())
            g.moveBottom(qMax(hostRect.top() + g.height() - 1, hostRect.bottom()));
        return g;
    };
    return QALOverlay::show(QStringLiteral("QALAttachedPopup"), popup, o, std::move(onRemoved));
}
