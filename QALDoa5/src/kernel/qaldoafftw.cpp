#include "kernel/qaldoafftw.h"

#include <mutex>

#include "QALDoa5/qalfft.h"

fftwf_plan qalDoaPlanR2C(int n, float* in, fftwf_complex* out)
{
    std::lock_guard<std::mutex> guard(qal_fftw_planner_lock());
    return fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
}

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
