/*
 * Draws a focus ring centred in a box and, unless the mask colour is fully transparent, fills the
 * area around it. paintFocus does the whole drawing from its arguments; paintEvent feeds it the
 * widget's own rectangle, colours and scaled ring radius. The mask is filled as two halves, each
 * cut by the same centred shape.
 */
#include "devices/imager/painter/qal_focus_box_widget.h"

#include "devices/imager/painter/qal_acoustic_overlay_model.h"

#include <QPainter>

namespace {

// Outside part of one half: the half box minus the cut-out.
QPainterPath half(QSizeF box, double D, double c, bool top)
{
    // In a 960 x 600 box with D = 200 the cut-out spans x 380 to 580 and y 200 to 400; each half
    // loses the part on its own side of the middle line.
    const double w = box.width(), h = box.height();
    const double cx = w / 2, cy = h / 2, a = D / 2;
    QPainterPath halfBox;
    halfBox.addRect(top ? QRectF(0, 0, w, cy) : QRectF(0, cy, w, h - cy));
    QPainterPath cut;
    cut.addRoundedRect(QRectF(cx - a, cy - a, D, D), c, c);
    return halfBox.subtracted(cut);
}

} // namespace

QPainterPath qalFocusTopBackPath(QSizeF box, double D, double c) { return half(box, D, c, true); }
QPainterPath qalFocusBottomBackPath(QSizeF box, double D, double c) { return half(box, D, c, false); }

QALFocusBoxWidget::QALFocusBoxWidget(QColor maskColour, QColor ringColour, double ringWidth, double boxHeight,
                                     double radius, QWidget* parent)
    : QWidget(parent), m_mask(maskColour), m_ring(ringColour), m_ringWidth(ringWidth), m_boxHeight(boxHeight),
      m_radius(radius)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

double QALFocusBoxWidget::ringRadius() const { return qal_overlay::focusRingRadius(m_radius, m_boxHeight); }

void QALFocusBoxWidget::setRadius(double radius)
{
    m_radius = radius;
    update();
}

void QALFocusBoxWidget::paintFocus(QPainter& p, const QRectF& box, QColor mask, QColor ring, double ringWidth,
                                   double r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    if (mask.alpha() > 0) {
        p.fillPath(qalFocusTopBackPath(box.size(), 2 * r, r), mask);
        p.fillPath(qalFocusBottomBackPath(box.size(), 2 * r, r), mask);
    }
    p.setPen(QPen(ring, ringWidth));
    p.setBrush(Qt::NoBrush);
    // One pixel under the full diameter and not below zero: r = 100 gives 199.
    const double d = std::max(0.0, 2 * r - 1);
    p.drawEllipse(QRectF(box.width() / 2 - d / 2, box.height() / 2 - d / 2, d, d));
    p.restore();
}

void QALFocusBoxWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintFocus(p, rect(), m_mask, m_ring, m_ringWidth, ringRadius());
}
