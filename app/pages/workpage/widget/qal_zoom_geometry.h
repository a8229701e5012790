#pragma once

#include "app/app_export.h"

#include <QMatrix4x4>
#include <QRectF>
#include <QVector3D>

#include <array>

// Pure geometry of the report zoom area: points are vectors with z = 0, a
// quad is four corners in order (left top, right top, right bottom, left
// bottom for rectangles).
namespace QALZoomGeometry {

using Quad = std::array<QVector3D, 4>;

APP_EXPORT Quad quadOf(const QRectF& rect);
APP_EXPORT bool pointIsInside(const QVector3D& point, const Quad& quad);
APP_EXPORT QVector3D getNearestPointOnLine(const QVector3D& point, const QVector3D& a, const QVector3D& b);
APP_EXPORT QVector3D getNearestPointInside(const QVector3D& point, const Quad& quad);
APP_EXPORT Quad getAxisAlignedBoundingBox(const Quad& quad);
// The rectangle turned by 0 about its centre, boxed: the rectangle itself.
APP_EXPORT Quad getAxisAlignedBoundingBoxWithRotation(const QRectF& rect);
// How far the viewport quad reaches out of `bounds`, per axis the largest
// correction met, rounded to 9 decimals.
APP_EXPORT QVector3D exceedsBy(const Quad& bounds, const Quad& viewportQuad);
APP_EXPORT QVector3D round9(const QVector3D& offset);
// The rectangle's corners mapped through the inverse of `matrix` (the
// matrix itself when it cannot be inverted).
APP_EXPORT Quad transformViewport(const QMatrix4x4& matrix, const QRectF& rect);
APP_EXPORT QVector3D getMatrixTranslation(const QMatrix4x4& matrix);
APP_EXPORT double getMatrixScale(const QMatrix4x4& matrix);

// The horizontal bar: thumb position and length in px (length 0: no bar).
struct ScrollBarData {
    double position = 0;
    double length = 0;
    bool operator==(const ScrollBarData&) const = default;
};

// Content of layout width `contentWidth` scaled by `scale`, panned by
// `translationX` (<= 0) in a viewport `viewportWidth` wide.
APP_EXPORT ScrollBarData scrollBarData(double contentWidth, double viewportWidth, double scale, double translationX);
// The translation after a tap at `x` on the bar (unchanged on the thumb).
APP_EXPORT double tapTarget(const ScrollBarData& bar, double x, double scale, double translationX);

// A track tap glides for 247 ms; a release at `velocity` px/s glides by
// velocity / ln(drag) for the time the friction needs to fall to 10 px/s.
constexpr double kFrictionDrag = 0.0000135;
APP_EXPORT int tapAnimationMs();
APP_EXPORT double glideDistance(double velocity);
APP_EXPORT int glideDurationMs(double speed);
// Glides start at this release speed (px/s).
constexpr double kMinGlideSpeed = 50.0;

} // namespace QALZoomGeometry
