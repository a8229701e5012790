#pragma once

#include "app/app_export.h"

#include <QColor>
#include <QPainterPath>
#include <QWidget>

// The upper and lower halves of a box outside a rounded cut-out of size D
// and corner radius c at its centre; with c = D / 2 the cut-out is a circle.
APP_EXPORT QPainterPath qalFocusTopBackPath(QSizeF box, double D, double c);
APP_EXPORT QPainterPath qalFocusBottomBackPath(QSizeF box, double D, double c);

// The focus circle: a ring of the focus radius (given in pixels of the
// 960 x 600 picture) and the mask around it. Passes every pointer event on.
class APP_EXPORT QALFocusBoxWidget : public QWidget {
    Q_OBJECT
public:
    QALFocusBoxWidget(QColor maskColour, QColor ringColour, double ringWidth, double boxHeight, double radius,
                      QWidget* parent = nullptr);

    double ringRadius() const;
    void setRadius(double radius);
    static void paintFocus(class QPainter& painter, const QRectF& box, QColor mask, QColor ring, double ringWidth,
                           double ringRadius);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_mask;
    QColor m_ring;
    double m_ringWidth;
    double m_boxHeight;
    double m_radius;
};
