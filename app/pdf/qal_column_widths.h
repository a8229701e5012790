#pragma once

// How a report table shares its width among its columns, the same in both
// documents. Header only: the Word builder (tools/create_word) uses it too.

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

// What may break in a table cell, from what breaks last to what breaks first.
// Each column's need at a rung is at least its need at the rung below.
enum class QALTableRung : std::size_t {
    number,     // its widest number alone ("42683.19", "6.77K")
    numberUnit, // a number with its unit, the unit cut only after a slash
    labelWord,  // a label's and a header's words (a short label in a script
                // without blanks counts as one): a long value word beside
                // them breaks, never they
    word,       // every other word whole (a value's)
    labelLine,  // the lines of its labels and headers
    line,       // every text its line
};
inline constexpr std::size_t qalTableRungs = 6;

// One column's needs, rung by rung (QALTableRung), with the cells' margins.
struct QALColumnNeeds {
    std::array<double, qalTableRungs> at{};

    double& operator[](QALTableRung r) { return at[std::size_t(r)]; }
    double operator[](QALTableRung r) const { return at[std::size_t(r)]; }

    // Takes a cell's needs into the column's.
    void widen(const QALColumnNeeds& cell)
    {
        for (std::size_t k = 0; k < qalTableRungs; ++k)
            at[k] = std::max(at[k], cell.at[k]);
    }

    // Each rung at least the one below.
    QALColumnNeeds climbing() const
    {
        QALColumnNeeds out = *this;
        for (std::size_t k = 0; k < qalTableRungs; ++k)
            out.at[k] = std::max(k > 0 ? out.at[k - 1] : 0.0, std::max(0.0, out.at[k]));
        return out;
    }
};

// The cap c with the sum of min(v, c) over `values` equal to `total` (values
// that add up to more than it): the values in rising order, each taken whole
// while the rest, at c each, still fit.
inline double qalFairShareCap(std::vector<double> values, double total)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    double left = total;
    for (std::size_t k = 0; k < n; ++k) {
        const double share = left / double(n - k);
        if (values[k] > share)
            return share;
        left -= values[k];
    }
    return left > 0 && n > 0 ? values.back() : 0;
}

// Widths of columns that fill `total`, in proportion to `weights` (the
// designed proportions), none narrower than its floor: a column whose share
// falls short is held at its floor and the others share the rest by weight.
// The floors must fit.
inline std::vector<double> qalProportionalWidths(const std::vector<double>& weights,
                                                 const std::vector<double>& floors, double total)
{
    const std::size_t n = floors.size();
    auto weightOf = [&](std::size_t j) { return j < weights.size() ? std::max(0.0, weights[j]) : 0.0; };
    std::vector<double> widths(n, 0.0);
    std::vector<bool> held(n, false);
    // Each round that changes anything holds one more column.
    for (std::size_t round = 0; round <= n; ++round) {
        double left = total;
        double weightSum = 0;
        std::size_t free = 0;
        for (std::size_t j = 0; j < n; ++j) {
            if (held[j]) {
                left -= floors[j];
            } else {
                weightSum += weightOf(j);
                ++free;
            }
        }
        for (std::size_t j = 0; j < n; ++j)
            widths[j] = held[j]             ? floors[j]
                        : weightSum > 0     ? left * weightOf(j) / weightSum
                        : free > 0          ? left / double(free)
                                            : floors[j];
        bool changed = false;
        for (std::size_t j = 0; j < n; ++j)
            if (!held[j] && widths[j] < floors[j]) {
                held[j] = true;
                changed = true;
            }
        if (!changed)
            break;
    }
    // Every column held: the spare goes to the last.
    double sum = 0;
    for (double w : widths)
        sum += w;
    if (n > 0 && sum < total)
        widths[n - 1] += total - sum;
    return widths;
}

// The widths of a report table's columns, in both documents: one ranked
// order of what may break. The table climbs the rungs of QALTableRung: at
// each rung every column gets what it still lacks there, while the room
// allows; what a lower rung gave is never taken back. Where the numbers,
// their units, the labels' words or the lines do not fit, the room left is shared by a fair cap
// over what each lacks (the longest cut first) and the climb ends. Where the
// words or the labels' lines do not fit, the same cap tells which of them
// break (a file name longer than its share): those break whatever they are
// given at that rung, so they give way there, the others take what they
// lack, and all climb on. Where every rung fits, the designed proportions
// (`weights`) share what is left.
inline std::vector<double> qalTableColumnWidths(const std::vector<double>& weights,
                                                const std::vector<QALColumnNeeds>& needs, double total)
{
    const std::size_t n = std::max(weights.size(), needs.size());
    std::vector<double> widths(n, 0.0);
    if (n == 0 || !(total > 0))
        return widths;
    for (std::size_t rung = 0; rung < qalTableRungs; ++rung) {
        double room = total;
        for (double w : widths)
            room -= w;
        room = std::max(0.0, room);
        std::vector<double> lacks(n, 0.0);
        double sum = 0;
        for (std::size_t j = 0; j < needs.size(); ++j) {
            lacks[j] = std::max(0.0, needs[j].climbing().at[rung] - widths[j]);
            sum += lacks[j];
        }
        if (sum <= room) {
            for (std::size_t j = 0; j < n; ++j)
                widths[j] += lacks[j];
            continue;
        }
        const double cap = qalFairShareCap(lacks, room);
        const bool givesWay = rung == std::size_t(QALTableRung::labelWord) || rung == std::size_t(QALTableRung::word) ||
                              rung == std::size_t(QALTableRung::labelLine);
        for (std::size_t j = 0; j < n; ++j)
            widths[j] += lacks[j] <= cap ? lacks[j] : givesWay ? 0.0 : cap;
        if (!givesWay)
            return widths;
    }
    return qalProportionalWidths(weights, widths, total);
}
