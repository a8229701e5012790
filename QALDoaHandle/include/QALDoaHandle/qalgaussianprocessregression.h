#pragma once

// Smooth maps from a few samples: every cell receives the sum over the samples
// of value x (exp(-d^2 / (2 sigma^2)) + f), d the distance in cells. The sums
// themselves are the numeric library's; this class adds the thresholded form.
// It lives in a namespace because the numeric library exports a class of the
// same name.

#include "QALDoaHandle/qal_doa_handle_export.h"

#include <QALDoa5/qalmat.h>

#include <vector>

namespace qaldoahandle {

class QALDOAHANDLE_EXPORT QALGaussianProcessRegression {
public:
    // f + exp(-0.5 x d^2 / variance): the argument is the variance itself.
    static float kernel(fpoint2d p, fpoint2d q, float variance, float f);
    static void predit(std::vector<fpoint2d> samples, mat2d_fp32* map, float sigma, float f);
    static void predit(std::vector<fpoint2d> samples, float* out, int rows, int cols, float sigma, float f);
    // Keeps the samples whose value is at least threshold (each as 1.0 when
    // asOne), then fills map as the first form.
    static void predit(std::vector<fpoint2d> samples, mat2d_fp32* map, float sigma, float f, float threshold,
                       bool asOne);
};

} // namespace qaldoahandle
