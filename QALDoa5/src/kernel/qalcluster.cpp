/*
 * Splits integers into k groups by repeated nearest-centre assignment and averaging. The first k
 * values are the starting centres, so the result depends on input order. doKCluster alternates
 * group and center until the centres stop moving or kMaxRounds is reached.
 */
#include "QALDoa5/kernel/qalcluster.h"

#include <cstdlib>

std::vector<std::vector<int>> QALCluster::doKCluster(std::vector<int> values, int k)
{
    if (k > int(values.size()))
        return {};
    std::vector<int> centres;
    for (int i = 0; i < k; ++i)
        centres.push_back(values[size_t(i)]);
    std::vector<std::vector<int>> groups;
    for (int round = 0; round < kMaxRounds; ++round) {
        groups = group(values, centres);
        std::vector<int> next;
        next.reserve(groups.size());
        for (size_t j = 0; j < groups.size(); ++j) {
            // An empty group has no mean; its centre stays where it was.
            next.push_back(groups[j].empty() ? centres[j] : center(groups[j]));
        }
        // Unchanged centres would produce the same groups again. For 5, 5, 9 with k = 2 the
        // centres go 5, 5 then 6, 5 then 9, 5 and stay, giving {9} and {5, 5}.
        if (vec_equal(next, centres))
            return groups;
        centres = std::move(next);
    }
    return groups;
}

std::vector<std::vector<int>> QALCluster::group(std::vector<int> values, std::vector<int> centres)
{
    std::vector<std::vector<int>> groups(centres.size());
    if (centres.empty())
        return groups;
    std::vector<float> d(centres.size());
    for (int v : values) {
        for (size_t j = 0; j < centres.size(); ++j)
            d[j] = float(std::abs(v - centres[j]));
        groups[size_t(minIdx(d))].push_back(v);
    }
    return groups;
}

int QALCluster::center(std::vector<int> g)
{
    if (g.empty())
        return 0;
    // Integer division drops the fraction, so 19 / 3 gives a centre of 6.
    return sum(g) / int(g.size());
}

int QALCluster::minIdx(std::vector<float> d)
{
    if (d.size() < 2)
        return 0;
    int best = 0;
    for (size_t i = 1; i < d.size(); ++i) {
        // The strict comparison gives a tie to the lower index.
        if (d[i] < d[size_t(best)])
            best = int(i);
    }
    return best;
}

bool QALCluster::vec_equal(std::vector<int> a, std::vector<int> b)
{
    return a == b;
}

int QALCluster::sum(std::vector<int> values)
{
    int s = 0;
    for (int v : values)
        s += v;
    return s;
}

float QALCluster::distance(int a, int b)
{
    return float(std::abs(a - b));
}
