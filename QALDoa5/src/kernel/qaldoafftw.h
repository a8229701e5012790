#pragma once

#include <fftw3.h>

// FFTW plans of the kernel, made and destroyed under the library's planner
// lock (the planner is not thread safe). All use FFTW_ESTIMATE.
fftwf_plan qalDoaPlanR2C(int n, float* in, fftwf_complex* out);
fftwf_plan qalDoaPlanC2R(int n, fftwf_complex* in, float* out);
fftwf_plan qalDoaPlan2D(int n0, int n1, fftwf_complex* in, fftwf_complex* out);
void qalDoaDestroyPlan(fftwf_plan plan);
