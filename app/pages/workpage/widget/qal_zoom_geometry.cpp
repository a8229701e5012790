/*
 * Stateless maths for the zoom area, in two groups. The quad functions work on four corners in the
 * plane z = 0 and tell how far a viewport reaches beyond its bounds. The scroll functions turn
 * zoom and translation into a thumb, and taps or flicks into targets and durations.
 */
#include "pages/workpage/widget/qal_zoom_geometry.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

namespace QALZoomGeometry {

Quad quadOf(const QRectF& r)
{
    // The order is top left, top right, bottom right, bottom left. The functions below rely on it:
    // corners 1 and 3 must be the neighbours of corner 0.
    return {QVector3D(float(r.left()), float(r.top()), 0), QVector3D(float(r.right()), float(r.top()), 0),
            QVector3D(float(r.right()), float(r.bottom()), 0), QVector3D(float(r.left()), float(r.bottom()), 0)};
}

bool pointIsInside(const QVector3D& point, const Quad& quad)
{
    // Projects the point on the two edges from corner 0, which works for rotated rectangles too
    // but needs a right angle. In a 10 x 5 quad at the origin, (4, 2) gives 40 within 0..100 and
    // 10 within 0..25. Points on the edge count as inside.
    const QVector3D m = point - quad[0];
    const QVector3D ab = quad[1] - quad[0];
    const QVector3D ad = quad[3] - quad[0];
    const float mab = QVector3D::dotProduct(m, ab);
    const float mad = QVector3D::dotProduct(m, ad);
    return 0 <= mab && mab <= QVector3D::dotProduct(ab, ab) && 0 <= mad && mad <= QVector3D::dotProduct(ad, ad);
}

QVector3D getNearestPointOnLine(const QVector3D& point, const QVector3D& a, const QVector3D& b)
{
    const QVector3D ab = b - a;
    const float len2 = QVector3D::dotProduct(ab, ab);
    // Both ends coincide, and the division below would be by zero.
    if (len2 == 0.0f)
        return a;
    // Clamping stays on the segment: from (0, 0) to (10, 0), the point (14, 3) gives 1.4, cut to
    // 1, hence (10, 0).
    const float t = std::clamp(QVector3D::dotProduct(point - a, ab) / len2, 0.0f, 1.0f);
    return a + ab * t;
}

QVector3D getNearestPointInside(const QVector3D& point, const Quad& quad)
{
    if (pointIsInside(point, quad))
        return point;
    QVector3D best;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 4; ++i) {
        const QVector3D p = getNearestPointOnLine(point, quad[i], quad[(i + 1) % 4]);
        const float d = (p - point).length();
        if (d < bestDistance) {
            bestDistance = d;
            best = p;
        }
    }
    return best;
}

Quad getAxisAlignedBoundingBox(const Quad& quad)
{
    // NaN must reach the box, which std::min would drop depending on order.
    auto pick = [](float a, float b, bool wantMin) {
        if (std::isnan(a) || std::isnan(b))
            return std::numeric_limits<float>::quiet_NaN();
        return wantMin ? std::min(a, b) : std::max(a, b);
    };
    float minX = quad[0].x(), maxX = quad[0].x(), minY = quad[0].y(), maxY = quad[0].y();
    for (int i = 1; i < 4; ++i) {
        minX = pick(minX, quad[i].x(), true);
        maxX = pick(maxX, quad[i].x(), false);
        minY = pick(minY, quad[i].y(), true);
        maxY = pick(maxY, quad[i].y(), false);
    }
    return {QVector3D(minX, minY, 0), QVector3D(maxX, minY, 0), QVector3D(maxX, maxY, 0), QVector3D(minX, maxY, 0)};
}

Quad getAxisAlignedBoundingBoxWithRotation(const QRectF& rect)
{
    return getAxisAlignedBoundingBox(quadOf(rect));
}

QVector3D round9(const QVector3D& offset)
{
    // Going through nine decimals turns tiny float residues into an exact 0.
    auto r = [](float v) { return float(QString::number(double(v), 'f', 9).toDouble()); };
    return QVector3D(r(offset.x()), r(offset.y()), 0);
}

QVector3D exceedsBy(const Quad& bounds, const Quad& viewportQuad)
{
    QVector3D largest;
    for (const QVector3D& corner : viewportQuad) {
        // The difference points back into the bounds: a corner at x = 110 with bounds ending at
        // 100 gives -10. Each axis keeps its largest value, so x and y may come from different
        // corners.
        const QVector3D d = getNearestPointInside(corner, bounds) - corner;
        if (std::abs(d.x()) > std::abs(largest.x()))
            largest.setX(d.x());
        if (std::abs(d.y()) > std::abs(largest.y()))
            largest.setY(d.y());
    }
    return round9(largest);
}

Quad transformViewport(const QMatrix4x4& matrix, const QRectF& rect)
{
    bool invertible = false;
    const QMatrix4x4 inverse = matrix.inverted(&invertible);
    // The inverse leads from the screen to the content: at scale 2 a viewport 100 wide covers 50.
    // A matrix without an inverse is applied as it is.
    const QMatrix4x4& m = invertible ? inverse : matrix;
    Quad q = quadOf(rect);
    for (QVector3D& p : q) {
        p = m.map(p);
        p.setZ(0);
    }
    return q;
}

QVector3D getMatrixTranslation(const QMatrix4x4& matrix)
{
    return QVector3D(matrix(0, 3), matrix(1, 3), 0);
}

double getMatrixScale(const QMatrix4x4& matrix)
{
    // Reads the x axis only, which equals the zoom as long as the matrix does not rotate.
    return matrix(0, 0);
}

ScrollBarData scrollBarData(double contentWidth, double viewportWidth, double scale, double translationX)
{
    const double scaled = contentWidth * scale;
    // Content up to 1% wider than the viewport gets no thumb. The negated comparison also catches
    // NaN.
    if (!(scaled > viewportWidth * 1.01) || viewportWidth <= 0)
        return {};
    // Content 1000 at scale 2 in a viewport of 1000 gives a thumb of 500; translation -500 is 50%
    // of the way, so the position is 250.
    const double length = viewportWidth * viewportWidth / scaled;
    const double percent = std::abs(translationX) / (scaled - viewportWidth) * 100.0;
    return {std::clamp(percent, 0.0, 100.0) / 100.0 * (viewportWidth - length), length};
}

double tapTarget(const ScrollBarData& bar, double x, double scale, double translationX)
{
    if (x >= 0 && x < bar.position)
        return translationX + scale * (bar.position - x);
    if (x > bar.position + bar.length)
        return translationX - scale * (x - (bar.position + bar.length));
    return translationX;
}

int tapAnimationMs()
{
    // Comes to 247 ms, whatever the distance.
    return int(std::lround(1000.0 * std::log(0.02) / std::log(1.35e-7)));
}

double glideDistance(double velocity)
{
    // For a drag constant between 0 and 1 the logarithm is negative, so the distance has the
    // opposite sign of the velocity; callers must allow for that.
    return velocity / std::log(kFrictionDrag);
}

int glideDurationMs(double speed)
{
    // Speeds up to 10, and NaN, yield no duration. A speed of 1000 gives 291 ms.
    if (!(speed > 10.0))
        return 0;
    return int(std::lround(1000.0 * std::log(10.0 / speed) / std::log(1.35e-7)));
}

} // namespace QALZoomGeometry
