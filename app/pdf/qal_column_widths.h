#pragma once

// How a report table shares its width among its columns, the same in both
// documents. Header only: the Word builder (tools/create_word) uses it too.

#include <algorithm>
#include <cstddef>
#include <vector>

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
    return 0;
}

// Widths of columns that fill `total`: in proportion to `weights` (the
// table's designed proportions), except that no column is narrower than
// `minimum` (its widest word) while other columns have room to give; those
// give it in proportion to their weights. When the widest words of all
// columns together are wider than the table, not every word can stay whole:
// the columns of the widest words then share what the others leave, as
// equally as they can, so that only those words are broken.
inline std::vector<double> qalColumnWidthsByWord(const std::vector<double>& weights,
                                                 const std::vector<double>& minimum, double total)
{
    const std::size_t n = weights.size();
    std::vector<double> widths(n, 0.0);
    if (n == 0 || !(total > 0))
        return widths;
    auto floorOf = [&](std::size_t j) { return j < minimum.size() ? std::max(0.0, minimum[j]) : 0.0; };
    double floors = 0;
    for (std::size_t j = 0; j < n; ++j)
        floors += floorOf(j);
    if (floors > total) {
        std::vector<double> floorList;
        for (std::size_t j = 0; j < n; ++j)
            floorList.push_back(floorOf(j));
        const double cap = qalFairShareCap(floorList, total);
        for (std::size_t j = 0; j < n; ++j)
            widths[j] = std::min(floorOf(j), cap);
        return widths;
    }
    // Columns held at their floor are taken out one round at a time; the
    // others share what is left by weight. Each round that changes anything
    // holds one more column, so n + 1 rounds settle it.
    std::vector<bool> held(n, false);
    for (std::size_t round = 0; round <= n; ++round) {
        double left = total;
        double weightSum = 0;
        std::size_t free = 0;
        for (std::size_t j = 0; j < n; ++j) {
            if (held[j]) {
                left -= floorOf(j);
            } else {
                weightSum += std::max(0.0, weights[j]);
                ++free;
            }
        }
        bool changed = false;
        for (std::size_t j = 0; j < n; ++j) {
            if (held[j]) {
                widths[j] = floorOf(j);
                continue;
            }
            widths[j] = weightSum > 0 ? left * std::max(0.0, weights[j]) / weightSum : left / double(free);
        }
        for (std::size_t j = 0; j < n; ++j) {
            if (!held[j] && widths[j] < floorOf(j)) {
                held[j] = true;
                changed = true;
            }
        }
        if (!changed)
            break;
    }
    // When every column is held the floors alone are left, and they fit
    // (checked above): the spare goes to the last column.
    double sum = 0;
    for (double w : widths)
        sum += w;
    if (sum < total)
        widths[n - 1] += total - sum;
    return widths;
}

// As above, and a column's texts stay on one line (`wanted`: its widest
// text unbroken) while other columns have room beyond their own texts: a
// column wider than its texts need gives the rest to those that wrap, which
// share it by weight. Where every text fits on one line the designed
// proportions share out the spare room.
inline std::vector<double> qalColumnWidths(const std::vector<double>& weights, const std::vector<double>& minimum,
                                           double total, const std::vector<double>& wanted = {})
{
    const std::size_t n = weights.size();
    auto at = [](const std::vector<double>& v, std::size_t j) { return j < v.size() ? std::max(0.0, v[j]) : 0.0; };
    std::vector<double> floors(n), wants(n);
    double floorSum = 0, wantSum = 0;
    for (std::size_t j = 0; j < n; ++j) {
        floors[j] = at(minimum, j);
        wants[j] = std::max(floors[j], at(wanted, j));
        floorSum += floors[j];
        wantSum += wants[j];
    }
    if (wanted.empty() || !(total > 0) || floorSum > total)
        return qalColumnWidthsByWord(weights, minimum, total);
    if (wantSum <= total)
        return qalColumnWidthsByWord(weights, wants, total);
    // Columns that get all their texts want are held there; the others share
    // what is left, by weight and each at least its widest word. Holding a
    // column only gives the others more, so a held column stays held and
    // each round holds one more or settles.
    std::vector<bool> held(n, false);
    std::vector<double> widths(n, 0.0);
    for (std::size_t round = 0; round <= n; ++round) {
        std::vector<double> freeWeights, freeFloors;
        std::vector<std::size_t> freeColumns;
        double left = total;
        for (std::size_t j = 0; j < n; ++j) {
            if (held[j]) {
                widths[j] = wants[j];
                left -= wants[j];
            } else {
                freeColumns.push_back(j);
                freeWeights.push_back(j < weights.size() ? weights[j] : 0.0);
                freeFloors.push_back(floors[j]);
            }
        }
        const std::vector<double> shared = qalColumnWidthsByWord(freeWeights, freeFloors, left);
        bool changed = false;
        for (std::size_t k = 0; k < freeColumns.size(); ++k) {
            const std::size_t j = freeColumns[k];
            widths[j] = shared[k];
            if (shared[k] >= wants[j]) {
                held[j] = true;
                changed = true;
            }
        }
        if (!changed)
            break;
    }
    return widths;
}

// The widths of a report table's columns, in both documents. `lines`: per
// column the widest line of its labels and headers. What the table gives,
// first to last: every label and header its line (its words together); then
// every value its widest word, where the values' words cannot all fit the
// widest breaking inside their own cells and taking no room from the others;
// then every text its line where the designed proportions give it. Where the
// labels' lines alone are wider than the table, words come first: a column
// whose word cannot fit however narrow the others are (a file name longer than
// a line, beside a label) breaks even so, the others keep their words.
inline std::vector<double> qalTableColumnWidths(const std::vector<double>& weights, const std::vector<double>& minimum,
                                                double total, const std::vector<double>& wanted = {},
                                                const std::vector<double>& lines = {})
{
    const std::size_t n = weights.size();
    auto at = [](const std::vector<double>& v, std::size_t j) { return j < v.size() ? std::max(0.0, v[j]) : 0.0; };
    double lineSum = 0;
    for (std::size_t j = 0; j < n; ++j)
        lineSum += at(lines, j);
    if (lineSum > 0 && lineSum <= total) {
        // Each column's floor is its labels' line and its values' widest
        // word; what the values need beyond the lines shares the room the
        // lines leave, and the widest of them break (as qalColumnWidthsByWord
        // caps them) before any label loses its line.
        std::vector<double> floors(n), extra(n);
        double extraSum = 0;
        for (std::size_t j = 0; j < n; ++j) {
            floors[j] = std::max(at(lines, j), at(minimum, j));
            extra[j] = floors[j] - at(lines, j);
            extraSum += extra[j];
        }
        const double room = total - lineSum;
        if (extraSum > room) {
            const double cap = qalFairShareCap(extra, room);
            for (std::size_t j = 0; j < n; ++j)
                if (extra[j] > cap)
                    floors[j] = at(lines, j);
        }
        return qalColumnWidths(weights, floors, total, wanted.empty() ? floors : wanted);
    }
    double floors = 0;
    for (double m : minimum)
        floors += std::max(0.0, m);
    if (!(floors > total) || !(total > 0))
        return qalColumnWidths(weights, minimum, total, wanted);
    // The columns that even the narrowest others leave too little: those the
    // sharing of what the others leave cuts below their word.
    std::vector<double> kept = minimum;
    const std::vector<double> squeezed = qalColumnWidthsByWord(weights, minimum, total);
    for (std::size_t j = 0; j < kept.size() && j < squeezed.size(); ++j)
        if (squeezed[j] + 0.5 < kept[j])
            kept[j] = 0;
    return qalColumnWidths(weights, kept, total, wanted);
}
