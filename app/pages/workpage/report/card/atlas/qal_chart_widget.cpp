/*
 * Caches a chart's picture and rebuilds it only when it is painted or asked for after a change of
 * data or size.
 */
#include "pages/workpage/report/card/atlas/qal_chart_widget.h"

#include <QPainter>

QALChartWidget::QALChartWidget(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

const QALChartPicture& QALChartWidget::picture()
{
    if (m_dirty || m_picture.size != size()) {
        m_picture = buildPicture(size());
        // Set here whatever the builder left in it; otherwise the size test above could fail on
        // each paint.
        m_picture.size = size();
        m_dirty = false;
    }
    return m_picture;
}

void QALChartWidget::invalidate()
{
    m_dirty = true;
    update();
}

void QALChartWidget::paintEvent(QPaintEvent*)
{
    if (width() <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    paintChartPicture(painter, picture());
}

void QALChartWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_dirty = true;
}
