/*
 * Passes Gaussian process calls in this namespace on to the QALDoa5 class of the same name, with
 * one overload that filters the samples first.
 */
#include "QALDoaHandle/qalgaussianprocessregression.h"

#include <QALDoa5/qalgpr.h>

#include <utility>

namespace qaldoahandle {

float QALGaussianProcessRegression::kernel(fpoint2d p, fpoint2d q, float variance, float f)
{
    return QALGaussianProcessRegressionPrivate::kernel(p, q, variance, f);
}

void QALGaussianProcessRegression::predit(std::vector<fpoint2d> samples, mat2d_fp32* map, float sigma, float f)
{
    ::QALGaussianProcessRegression::predit(std::move(samples), map, sigma, f);
}

void QALGaussianProcessRegression::predit(std::vector<fpoint2d> samples, float* out, int rows, int cols, float sigma,
                                          float f)
{
    ::QALGaussianProcessRegression::predit(std::move(samples), out, rows, cols, sigma, f);
}

// With threshold 0.5, samples of 0.7 and 0.2 leave only the first, passed on as 1 if asOne is set.
void QALGaussianProcessRegression::predit(std::vector<fpoint2d> samples, mat2d_fp32* map, float sigma, float f,
                                          float threshold, bool asOne)
{
    std::vector<fpoint2d> kept;
    kept.reserve(samples.size());
    for (fpoint2d s : samples) {
        // Negated so that a NaN value is dropped too.
        if (!(s.value >= threshold))
            continue;
        if (asOne)
            s.value = 1.0f;
        kept.push_back(s);
    }
    ::QALGaussianProcessRegression::predit(std::move(kept), map, sigma, f);
}

} // namespace qaldoahandle
