#pragma once

#include "app/app_export.h"

#include <QRect>
#include <QRectF>

class QPainter;

// The soft shadow of the dark image-card boxes, painted by the box itself
// inside its own rectangle: a widget on a report page sits in a graphics
// proxy, which does not draw graphics effects (the box would vanish with its
// effect). The face leaves the shadow a thin band at the sides and below.
namespace QALBoxShadow {

constexpr int kSide = 1;
constexpr int kBelow = 3;

// Where the box paints its face inside `widgetRect`.
APP_EXPORT QRectF faceRect(const QRect& widgetRect);
// Paints the shadow of a face of corner `radius` (from a cached picture).
APP_EXPORT void paint(QPainter& painter, const QRect& widgetRect, double radius);

} // namespace QALBoxShadow
