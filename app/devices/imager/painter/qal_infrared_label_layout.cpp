#include "devices/imager/painter/qal_infrared_label_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Free room kept between two labels and between a label and its mark.
constexpr double kLabelGap = 2.0;
constexpr double kMarkGap = 12.0;
// How far (in label sizes) the search for a free place goes.
constexpr int kSearchSteps = 24;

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

bool isOffMarks(const QRectF& r, const QVector<QRectF>& marks)
{
    return std::none_of(marks.begin(), marks.end(), [&](const QRectF& m) { return r.intersects(m); });
}

double distance(const QRectF& a, const QRectF& b)
{
    return std::hypot(a.center().x() - b.center().x(), a.center().y() - b.center().y());
}

} // namespace

QVector<QRectF> QALInfraredLabelLayout::place(const QVector<Label>& labels, const QRectF& bounds,
                                              const QVector<QRectF>& marks)
{
    QVector<QRectF> placed;
    placed.reserve(labels.size());
    for (const Label& label : labels) {
        const QSizeF size = label.preferred.size();
        const QRectF start = inside(label.preferred, bounds);
        // The other sides of the mark, as the screen would choose near an edge.
        const QPointF a = label.anchor;
        const QRectF sides[] = {
            QRectF(QPointF(a.x() - size.width() / 2, a.y() - kMarkGap - size.height()), size),
            QRectF(QPointF(a.x() - size.width() / 2, a.y() + kMarkGap), size),
            QRectF(QPointF(a.x() + kMarkGap, a.y() - size.height() / 2), size),
            QRectF(QPointF(a.x() - kMarkGap - size.width(), a.y() - size.height() / 2), size),
        };
        // Where the screen's rules put it, else another side of its mark,
        // else the free place nearest to where it wanted to be; off the marks
        // while any such place is left.
        const auto search = [&](const QVector<QRectF>& avoid) -> std::optional<QRectF> {
            const auto free = [&](const QRectF& r) { return isFree(r, placed) && isOffMarks(r, avoid); };
            if (free(start))
                return start;
            for (const QRectF& side : sides) {
                const QRectF r = inside(side, bounds);
                if (free(r))
                    return r;
            }
            std::optional<QRectF> found;
            const double sx = size.width() / 2 + kLabelGap, sy = size.height() / 2 + kLabelGap;
            double best = std::numeric_limits<double>::max();
            for (int j = -kSearchSteps; j <= kSearchSteps; ++j) {
                for (int i = -kSearchSteps; i <= kSearchSteps; ++i) {
                    const QRectF r = inside(start.translated(i * sx, j * sy), bounds);
                    const double d = distance(r, start);
                    if (d < best && free(r)) {
                        best = d;
                        found = r;
                    }
                }
            }
            return found;
        };
        std::optional<QRectF> found = search(marks);
        if (!found && !marks.isEmpty())
            found = search({});
        placed << found.value_or(start);
    }
    return placed;
}
