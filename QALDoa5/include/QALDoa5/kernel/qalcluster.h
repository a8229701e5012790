#pragma once

#include <vector>

#include "QALDoa5/qal_doa5_export.h"

// One-dimensional k-means on integers, used to find the frequency span in
// which a target dominates.
class QALDOA5_EXPORT QALCluster {
public:
    // k groups in centre order; none when k exceeds the number of values.
    std::vector<std::vector<int>> doKCluster(std::vector<int> values, int k);
    // One group per centre; a value goes to the first nearest centre.
    std::vector<std::vector<int>> group(std::vector<int> values, std::vector<int> centres);
    // Integer mean, truncating toward zero; 0 for an empty group.
    int center(std::vector<int> g);
    int minIdx(std::vector<float> d);
    bool vec_equal(std::vector<int> a, std::vector<int> b);
    int sum(std::vector<int> values);
    float distance(int a, int b);

    // The rounds stop when the centres repeat, or after this many.
    static constexpr int kMaxRounds = 100;
};
