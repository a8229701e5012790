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

int QALPopupAnchor::zoomOffset(double zoomPercent)
{
    if (zoomPercent < 100)
        return 0;
    return int(std::lround((zoomPercent / 100.0 - 1.0) * 40.0 + 2.0));
}

QALOverlayHandle QALPopupAnchor::attach(QWidget* anchor, QWidget* popup, int width, int height, int dy,
                                        const IQALPopupAnchorMapper& mapper, double shadowRadius,
                                        std::function<void()> onRemoved)
{
    QWidget* host = QALOverlay::host();
    const QPoint topLeft = host ? mapper.topLeftIn(anchor, host) : QPoint();
    const QRect geometry(topLeft + QPoint(0, anchor->height() + dy), QSize(width, height));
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
