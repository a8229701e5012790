/*
 * Estimates the frequency range and level of a target from per-bin maps. Bins with a peak close to
 * the target are collected and clustered into three groups, a span is chosen from the groups'
 * sizes and gaps, and the peak values inside it give the level.
 */
#include "kernel/qaldoatarget.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "QALDoa5/qalblas.h"

// Needs three non-empty groups in ascending order. The largest group anchors the span and
// neighbours at most 20 bins away join it: {10,12}, {20,22,24}, {50} gives 10 to 24, as the gaps
// are 8 and 26.
void qalDoaChooseSpan(const std::vector<std::vector<int>>& g, int& lo, int& hi)
{
    const size_t s0 = g[0].size();
    const size_t s1 = g[1].size();
    const size_t s2 = g[2].size();
    const int gap01 = g[1].front() - g[0].back();
    const int gap12 = g[2].front() - g[1].back();
    if (s1 >= s0 && s1 >= s2) {
        lo = gap01 >= 21 ? g[1].front() : g[0].front();
        hi = gap12 >= 21 ? g[1].back() : g[2].back();
    } else if (s0 > s1 && s0 >= s2) {
        lo = g[0].front();
        hi = gap01 <= 20 ? g[1].back() : g[0].back();
    } else {
        lo = gap12 <= 20 ? g[1].front() : g[2].front();
        hi = g[2].back();
    }
}

void qalDoaFindTargetFreqRange(const QALDoaTargetInput& in, fpoint2d target, QALCluster& cluster, int& lowHz,
                               int& highHz, float& level)
{
    lowHz = -1;
    highHz = -1;
    if (in.maps.empty())
        return;
    const int rb = std::max(target.row - 8, 0);
    const int re = std::min(target.row + 8, in.rows);
    const int cb = std::max(target.col - 8, 0);
    const int ce = std::min(target.col + 8, in.cols);
    std::vector<int> bins;
    std::vector<float> values;
    std::vector<fpoint2d> peaks;
    for (const QALDoaTargetInput::BinMap& bm : in.maps) {
        peaks.clear();
        if (rb < re && cb < ce)
            array_findpeak2d(const_cast<float*>(bm.map), in.rows, in.cols, 0.0f, peaks, rb, re, cb, ce);
        for (const fpoint2d& pk : peaks) {
            // Stopping at the first weak peak relies on the peaks being ordered strongest first.
            if (pk.value < 0.01f)
                break;
            if (point_quad(pk, target) <= 9.0f) {
                bins.push_back(bm.bin);
                values.push_back(pk.value);
                break;
            }
        }
    }
    // From here on, an early return leaves both frequencies at -1 and level untouched.
    if (bins.size() <= 3)
        return;
    const std::vector<std::vector<int>> groups = cluster.doKCluster(bins, 3);
    if (groups.size() != 3)
        return;
    for (const auto& g : groups) {
        if (g.empty())
            return;
    }
    int lo = 0;
    int hi = 0;
    qalDoaChooseSpan(groups, lo, hi);
    float sum = 0.0f;
    for (size_t k = 0; k < bins.size(); ++k) {
        if (bins[k] >= lo && bins[k] <= hi)
            sum += values[k];
    }
    // Divides by the ordered channel pairs, 12 for 4 channels, so at least two channels are
    // needed.
    level = std::sqrt(sum / (float(in.channels - 1) * float(in.channels))) / float(in.frameSize);
    // The 64-bit product avoids overflow before the division; 16000 Hz, bin 32 and frame size 512
    // give 1000 Hz.
    lowHz = int(int64_t(in.sampleRate) * lo / in.frameSize);
    highHz = int(int64_t(in.sampleRate) * hi / in.frameSize);
}
