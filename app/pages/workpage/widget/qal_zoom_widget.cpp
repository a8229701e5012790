#include "pages/workpage/widget/qal_zoom_widget.h"

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "pages/workpage/report/page/qal_report_page_list_widget.h"
#include "pages/workpage/widget/qal_bottom_scroller_bar.h"
#include "utils/qal_logger.h"

#include <QGraphicsView>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

QALZoomWiget::QALZoomWiget(QGraphicsView* child, double contentWidth, QWidget* parent)
    : QWidget(parent), m_child(child), m_contentWidth(contentWidth > 0 ? contentWidth : 1470)
{
    QALLoggerManager::warning(
        QStringLiteral(" ========================== 初始化报告展示区域 ========================== "));
    setObjectName(QStringLiteral("QALZoomWiget"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF5, 0xF5, 0xF5));
    setPalette(pal);
    m_child->setParent(this);
    m_child->viewport()->installEventFilter(this);
    // The bar moves the content in screen pixels: a thumb step of d moves
    // it by d x zoom / 100.
    m_bar = new QALBottomScrollerBar(m_child->horizontalScrollBar(), [] { return QALConfig::getZoom() / 100.0; }, this);
    m_bar->hide();
    connect(m_child->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        updateScroll();
        publishMatrix();
    });
    connect(m_child->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateScroll(); });
    QALConfig::reportZoom().watch(this, [this](double) { applyZoom(true); });
    m_horizonScroll = QALConfig::eventUpdateHorizonScroll().subscribe([this](const int&) { updateScroll(); });
    applyZoom(true);
}

QALZoomWiget::~QALZoomWiget() = default;

double QALZoomWiget::viewScale() const
{
    const double fit = width() > 0 ? width() / m_contentWidth : 1.0;
    return fit * QALConfig::getZoom() / 100.0;
}

void QALZoomWiget::applyZoom(bool resetOffset)
{
    applyScale();
    if (resetOffset)
        m_child->horizontalScrollBar()->setValue(m_child->horizontalScrollBar()->minimum());
    QALConfig::eventUpdateHorizonScroll().publish(0);
    const double s = QALConfig::getZoom() / 100.0;
    QALLoggerManager::warning(QStringLiteral("报告编辑区域重组  scale=") + QString::number(s) +
                              QStringLiteral("  height=") + QString::number(height() * 100.0 / QALConfig::getZoom()));
    updateScroll();
    publishMatrix();
}

void QALZoomWiget::applyScale()
{
    // Keep the place in the report while the scale changes: the page list
    // keeps its scroll offset in zoomed report units.
    auto* list = qobject_cast<QALReportPageListWiget*>(m_child);
    const int logical = list ? list->reportScrollBar()->value() : 0;
    const double logicalMax = list ? list->reportScrollBar()->maximum() : 0;
    m_child->setTransform(QTransform::fromScale(viewScale(), viewScale()));
    if (list) {
        if (logicalMax > 0)
            list->reportScrollBar()->setValue(
                int(std::lround(double(logical) / logicalMax * list->reportScrollBar()->maximum())));
        list->updateVisiblePages();
    }
}

void QALZoomWiget::publishMatrix()
{
    QALDataController* controller = QALDataController::to();
    if (!controller)
        return;
    QMatrix4x4 m = controller->reportTransformationController.get();
    const double s = QALConfig::getZoom() / 100.0;
    m(0, 0) = float(s);
    m(1, 1) = float(s);
    m(2, 2) = float(s);
    m(0, 3) = -float(m_child->horizontalScrollBar()->value());
    if (controller->reportTransformationController.set(m))
        QALLoggerManager::warning(QStringLiteral("缩放组件发生刷。。。。。。。。。。"));
}

void QALZoomWiget::updateScroll()
{
    const double s = QALConfig::getZoom() / 100.0;
    // The content is laid out as wide as the area before it is scaled.
    const double w = width();
    const QScrollBar* h = m_child->horizontalScrollBar();
    // In area pixels the bar follows the view's own range.
    const double scaled = w * s;
    const double translation = h->maximum() > 0 ? -double(h->value()) / h->maximum() * (scaled - w) : 0.0;
    m_bar->setData(QALZoomGeometry::scrollBarData(w, w, s, translation));
    m_bar->raise();
}

void QALZoomWiget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_child->setGeometry(rect());
    m_bar->setGeometry(0, height() - QALBottomScrollerBar::kHeight, width(), QALBottomScrollerBar::kHeight);
    applyScale();
    updateScroll();
}

bool QALZoomWiget::receivedPointerSignal(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    // Zooming needs Ctrl for every device, so that two-finger scrolling on
    // a touchpad scrolls instead of zooming.
    if (event->modifiers() & Qt::ControlModifier) {
        if (delta.y() < 0)
            QALConfig::addZoom(-5);
        else if (delta.y() > 0)
            QALConfig::addZoom(5);
        return true;
    }
    // Sideways wheels and pans do not move the report; the bar does.
    return delta.y() == 0 && delta.x() != 0;
}

bool QALZoomWiget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_child->viewport() && event->type() == QEvent::Wheel)
        return receivedPointerSignal(static_cast<QWheelEvent*>(event));
    return QWidget::eventFilter(watched, event);
}
