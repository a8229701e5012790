#pragma once

// Small value types shared by the infrared part of a record and its views.

#include <QPointF>
#include <QRectF>

// A pixel of the temperature frame: `x` is its row, `y` its column. The views
// fill in `dx`, `dy` with where they draw it.
struct TemperaturePoint {
    int x = 0;
    int y = 0;
    double temperature = 0.0;
    double dx = 0.0;
    double dy = 0.0;

    bool operator==(const TemperaturePoint&) const = default;
};

// The outcome of searching a rectangle of the frame.
struct RectTemperature {
    bool found = false;
    TemperaturePoint maxPoint;
    TemperaturePoint minPoint;
};

// A rectangle in view coordinates, kept as its four edges so that the stored
// values come back exactly as written.
struct QALInfraredRect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    bool operator==(const QALInfraredRect&) const = default;

    double width() const { return right - left; }
    double height() const { return bottom - top; }
    // Left and top edges inside, right and bottom ones outside.
    bool contains(const QPointF& p) const { return left <= p.x() && p.x() < right && top <= p.y() && p.y() < bottom; }
    QRectF toRectF() const { return QRectF(QPointF(left, top), QPointF(right, bottom)); }
    static QALInfraredRect fromRectF(const QRectF& r) { return {r.left(), r.top(), r.right(), r.bottom()}; }
};
