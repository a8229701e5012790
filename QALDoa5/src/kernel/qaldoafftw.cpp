/*
 * Creates and destroys single-precision FFTW plans under the shared planner lock and allocates the
 * sample rows they run on. A plan is bound to the arrays given at creation, so destroy it before
 * freeing them. Executing a plan needs no lock.
 */
#include "kernel/qaldoafftw.h"

#include <algorithm>
#include <mutex>

#include "QALDoa5/qalfft.h"

fftwf_plan qalDoaPlanR2C(int n, float* in, fftwf_complex* out)
{
    std::lock_guard<std::mutex> guard(qal_fftw_planner_lock());
    return fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
}

// FFTW's complex-to-real transform overwrites its input by default, so the spectrum must not be
// reused after execution.
fftwf_plan qalDoaPlanC2R(int n, fftwf_complex* in, float* out)
{
    std::lock_guard<std::mutex> guard(qal_fftw_planner_lock());
    return fftwf_plan_dft_c2r_1d(n, in, out, FFTW_ESTIMATE);
}

fftwf_plan qalDoaPlan2D(int n0, int n1, fftwf_complex* in, fftwf_complex* out)
{
    std::lock_guard<std::mutex> guard(qal_fftw_planner_lock());
    return fftwf_plan_dft_2d(n0, n1, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
}

void qalDoaDestroyPlan(fftwf_plan plan)
{
    if (!plan)
        return;
    std::lock_guard<std::mutex> guard(qal_fftw_planner_lock());
    fftwf_destroy_plan(plan);
}

mat2d_fp32* qalDoaCreateAlignedRows(int rows, int cols)
{
    if (rows < 1 || cols < 1)
        return nullptr;
    // The trailing parentheses null the row pointers, which lets the cleanup below run on a partly
    // filled matrix.
    auto* m = new mat2d_fp32{rows, cols, new float*[size_t(rows)]()};
    for (int r = 0; r < rows; ++r) {
        m->data[r] = fftwf_alloc_real(size_t(cols));
        if (!m->data[r]) {
            qalDoaDestroyAlignedRows(m);
            return nullptr;
        }
        std::fill(m->data[r], m->data[r] + cols, 0.0f);
    }
    return m;
}

void qalDoaDestroyAlignedRows(mat2d_fp32* m)
{
    if (!m)
        return;
    for (int r = 0; r < m->rows; ++r)
        fftwf_free(m->data[r]);
    delete[] m->data;
    delete m;
}
