#pragma once

// Smooth maps rebuilt from a few scattered samples: each cell receives the
// sum of the samples' values, each weighted by a Gaussian of the cell's
// distance to the sample plus a constant offset. No normalisation and no
// matrix inversion: the values act directly as weights.

#include <QALDoa5/qal_doa5_export.h>
#include <QALDoa5/qalmat.h>

#include <vector>

class QALDOA5_EXPORT QALGaussianProcessRegressionPrivate {
public:
    // exp(-d^2 / (2 s)) + sigma, s being the squared length scale.
    static float kernel(fpoint2d a, fpoint2d b, float s, float sigma);
};

class QALDOA5_EXPORT QALGaussianProcessRegression {
public:
    // out(r, c) = sum of value * (exp(-((r - row)^2 + (c - col)^2) / (2 l^2)) + sigma)
    // over the samples; every cell is written.
    static void predit(std::vector<fpoint2d> samples, mat2d_fp32* out, float l, float sigma);
    static void predit(std::vector<fpoint2d> samples, float* out, int rows, int cols, float l, float sigma);
    static void predit2(std::vector<fpoint2d> samples, float* out, int rows, int cols, float l, float sigma);

    // Redraws the row-major map in into out from at most five of its
    // strongest interior 5 x 5 peaks above thresholdFactor x the median of
    // the positive values, leaving out peaks 16 or more times weaker than the
    // strongest; the offset is offsetFactor x that median. With unitWeights
    // every taken peak weighs 1.
    static void predit_auto_process(float* in, float* out, int rows, int cols, float l, float thresholdFactor,
                                    float offsetFactor, bool unitWeights);
};
