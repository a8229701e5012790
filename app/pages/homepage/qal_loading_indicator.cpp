/*
 * Moves three balls round a triangle: a timer advances one shared phase and each repaint derives
 * every position from it, so no ball keeps state of its own.
 */
#include "pages/homepage/qal_loading_indicator.h"

#include <QPainter>
#include <QPointF>

#include <array>

QALLoadingIndicator::QALLoadingIndicator(QWidget* parent) : QWidget(parent)
{
    setFixedSize(100, 100);
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // 3 degrees per 16 ms make a lap of 120 steps, about 1.9 s.
        m_phase = (m_phase + 3) % 360;
        update();
    });
    m_timer.start();
}

void QALLoadingIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = 11.0;
    const std::array<QPointF, 3> corners{QPointF(50, 18), QPointF(82, 76), QPointF(18, 76)};
    // Blue accent, light blue, light blue accent.
    const std::array<QColor, 3> colours{QColor(0x44, 0x8a, 0xff), QColor(0x81, 0xd4, 0xfa), QColor(0x40, 0xc4, 0xff)};
    for (int i = 0; i < 3; ++i) {
        // With phase 300, ball 1 gets (300 + 120) % 360 = 60, so t is 0.5: halfway along edge 0,
        // at (66, 47).
        const double t = ((m_phase + i * 120) % 360) / 120.0; // 0..3 along the triangle
        const int edge = int(t) % 3;
        const double f = t - int(t);
        const QPointF a = corners[edge];
        const QPointF b = corners[(edge + 1) % 3];
        const QPointF pos = a + (b - a) * f;
        p.setPen(Qt::NoPen);
        p.setBrush(colours[i]);
        p.drawEllipse(pos, r, r);
    }
}
