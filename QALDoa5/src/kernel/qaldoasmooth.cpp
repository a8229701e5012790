/*
 * Smooths a power map in units of its own median, working on a copy so the input stays unchanged,
 * and multiplies the median back in at the end.
 */
#include "kernel/qaldoasmooth.h"

#include <algorithm>
#include <cmath>

#include "QALDoa5/qalblas.h"
#include "QALDoa5/qalgpr.h"

void qalDoaSmoothBinMap(const float* in, float* out, float* scratch, int rows, int cols, bool unitWeights)
{
    const int n = rows * cols;
    std::copy(in, in + n, scratch);
    const float median = array_media_fp32(scratch, unsigned(n));
    // The negated test also catches NaN; such a map yields all zeros instead of a division by
    // zero.
    if (!(median > 0.0f) || !std::isfinite(median)) {
        std::fill(out, out + n, 0.0f);
        return;
    }
    const float inv = 1.0f / median;
    for (int i = 0; i < n; ++i)
        scratch[i] *= inv;
    QALGaussianProcessRegression::predit_auto_process(scratch, out, rows, cols, 1.5f, 4.0f, 0.025f, unitWeights);
    for (int i = 0; i < n; ++i)
        out[i] *= median;
}
