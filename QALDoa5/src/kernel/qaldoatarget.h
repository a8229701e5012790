#pragma once

#include <vector>

#include "QALDoa5/kernel/qalcluster.h"
#include "QALDoa5/qalmat.h"

// The bin maps of one frame, in ascending bin order.
struct QALDoaTargetInput {
    struct BinMap {
        int bin;
        const float* map; // rows x cols, row-major
    };
    int rows = 0;
    int cols = 0;
    int channels = 0;
    int frameSize = 0;
    int sampleRate = 0;
    std::vector<BinMap> maps;
};

// Frequency span in which the grid cell `target` is the dominant nearby
// peak, and the level over it; lowHz/highHz stay -1 when none is found.
void qalDoaFindTargetFreqRange(const QALDoaTargetInput& in, fpoint2d target, QALCluster& cluster, int& lowHz,
                               int& highHz, float& level);

// Span [lo, hi] chosen from three consecutive groups by the largest one
// and the gaps to its neighbours.
void qalDoaChooseSpan(const std::vector<std::vector<int>>& g, int& lo, int& hi);
