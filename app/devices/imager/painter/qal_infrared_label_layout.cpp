#include "devices/imager/painter/qal_infrared_label_layout.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace {

// Free room kept between two labels and between a label and its mark.
constexpr double kLabelGap = 2.0;
constexpr double kMarkGap = 12.0;
// How far (in label sizes) the last-resort search for a free place goes.
constexpr int kSearchSteps = 24;
// The search around a label's own cross: its step, and how far from the
// cross a label may stand and still be read as its value.
constexpr double kNearStep = 3.0;
constexpr double kNearReach = 120.0;
// Crosses this close mark one place (an area's extreme on the frame's own):
// a label by one stands by both.
constexpr double kSamePlace = 6.0;

QRectF inside(QRectF r, const QRectF& bounds)
{
    const double x = std::clamp(r.left(), bounds.left(), std::max(bounds.left(), bounds.right() - r.width()));
    const double y = std::clamp(r.top(), bounds.top(), std::max(bounds.top(), bounds.bottom() - r.height()));
    r.moveTopLeft(QPointF(x, y));
    return r;
}

bool isFree(const QRectF& r, const QVector<QRectF>& placed)
{
    const QRectF padded = r.adjusted(-kLabelGap / 2, -kLabelGap / 2, kLabelGap / 2, kLabelGap / 2);
    return std::none_of(placed.begin(), placed.end(),
                        [&](const QRectF& p) { return padded.intersects(p.adjusted(-kLabelGap / 2, -kLabelGap / 2, kLabelGap / 2, kLabelGap / 2)); });
}

bool isOff(const QRectF& r, const QVector<QRectF>& marks)
{
    return std::none_of(marks.begin(), marks.end(), [&](const QRectF& m) { return r.intersects(m); });
}

double distance(const QRectF& a, const QRectF& b)
{
    return std::hypot(a.center().x() - b.center().x(), a.center().y() - b.center().y());
}

// From `p` to the nearest point of `r`.
double reach(const QRectF& r, const QPointF& p)
{
    const double dx = std::max({r.left() - p.x(), 0.0, p.x() - r.right()});
    const double dy = std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()});
    return std::hypot(dx, dy);
}

// How far a label beside its anchor keeps from it: clear of the cross drawn there.
double clearance(const QPointF& a, const QVector<QRectF>& marks)
{
    double gap = kMarkGap;
    for (const QRectF& m : marks)
        if (m.contains(a))
            gap = std::max({gap, a.x() - m.left() + 1, m.right() - a.x() + 1, a.y() - m.top() + 1,
                            m.bottom() - a.y() + 1});
    return gap;
}

// A label at `r` reads as the value of the cross at `own`: no other cross
// lies as near to it.
bool nearestToOwn(const QRectF& r, const QPointF& own, const QVector<QRectF>& marks)
{
    const double d = reach(r, own);
    return std::none_of(marks.begin(), marks.end(), [&](const QRectF& m) {
        const QPointF c = m.center();
        return std::hypot(c.x() - own.x(), c.y() - own.y()) >= kSamePlace && reach(r, c) <= d;
    });
}

using Accept = std::function<bool(const QRectF&)>;

// The accepted place inside `bounds` nearest to `anchor`, within reach.
std::optional<QRectF> nearAnchor(const QSizeF& size, const QPointF& anchor, const QRectF& bounds, const Accept& accept)
{
    const QRectF centred(anchor - QPointF(size.width() / 2, size.height() / 2), size);
    const int rings = int(kNearReach / kNearStep);
    std::optional<QRectF> best;
    double bestReach = std::numeric_limits<double>::max();
    const auto consider = [&](int i, int j) {
        const QRectF r = centred.translated(i * kNearStep, j * kNearStep);
        if (!bounds.contains(r))
            return;
        const double d = reach(r, anchor);
        if (d < bestReach && accept(r)) {
            best = r;
            bestReach = d;
        }
    };
    for (int k = 0; k <= rings; ++k) {
        // No place on this ring or beyond comes nearer than the best found.
        if (best && k * kNearStep - std::max(size.width(), size.height()) / 2 > bestReach)
            break;
        for (int j = -k; j <= k; ++j) {
            if (j == -k || j == k) {
                for (int i = -k; i <= k; ++i)
                    consider(i, j);
            } else {
                consider(-k, j);
                consider(k, j);
            }
        }
    }
    return best;
}

// The accepted place nearest to `start` anywhere in the picture.
std::optional<QRectF> nearStart(const QRectF& start, const QRectF& bounds, const Accept& accept)
{
    std::optional<QRectF> found;
    const double sx = start.width() / 2 + kLabelGap, sy = start.height() / 2 + kLabelGap;
    double best = std::numeric_limits<double>::max();
    for (int j = -kSearchSteps; j <= kSearchSteps; ++j) {
        for (int i = -kSearchSteps; i <= kSearchSteps; ++i) {
            const QRectF r = inside(start.translated(i * sx, j * sy), bounds);
            const double d = distance(r, start);
            if (d < best && accept(r)) {
                best = d;
                found = r;
            }
        }
    }
    return found;
}

} // namespace

QVector<QRectF> QALInfraredLabelLayout::place(const QVector<Label>& labels, const QRectF& bounds,
                                              const QVector<QRectF>& marks, const QVector<QRectF>& lines)
{
    QVector<QRectF> placed;
    placed.reserve(labels.size());
    for (const Label& label : labels) {
        const QSizeF size = label.preferred.size();
        const QRectF start = inside(label.preferred, bounds);
        // The sides of the mark, as the screen would choose near an edge.
        const QPointF a = label.anchor;
        const double g = clearance(a, marks);
        const QRectF sides[] = {
            QRectF(QPointF(a.x() - size.width() / 2, a.y() - g - size.height()), size),
            QRectF(QPointF(a.x() - size.width() / 2, a.y() + g), size),
            QRectF(QPointF(a.x() + g, a.y() - size.height() / 2), size),
            QRectF(QPointF(a.x() - g - size.width(), a.y() - size.height() / 2), size),
        };
        // Where the screen's rules put it, else another side of its mark,
        // else the place nearest to its mark.
        const auto search = [&](const Accept& accept) -> std::optional<QRectF> {
            if (accept(start))
                return start;
            for (const QRectF& side : sides) {
                const QRectF r = inside(side, bounds);
                if (accept(r))
                    return r;
            }
            return nearAnchor(size, a, bounds, accept);
        };
        const auto free = [&](const QRectF& r) { return isFree(r, placed); };
        const auto offMarks = [&](const QRectF& r) { return free(r) && isOff(r, marks); };
        const auto byItsCross = [&](const QRectF& r) {
            return !label.readByCross || nearestToOwn(r, a, marks);
        };
        // What a place may not do, given up in this order when the picture
        // has no such place: cross a frame line, stand nearer another's
        // cross, cover a cross, come far from its mark.
        std::optional<QRectF> found
            = search([&](const QRectF& r) { return offMarks(r) && isOff(r, lines) && byItsCross(r); });
        if (!found && label.readByCross)
            found = search([&](const QRectF& r) { return offMarks(r) && byItsCross(r); });
        if (!found)
            found = search(offMarks);
        if (!found)
            found = search(free);
        if (!found)
            found = nearStart(start, bounds, offMarks);
        if (!found)
            found = nearStart(start, bounds, free);
        placed << found.value_or(start);
    }
    return placed;
}
