#pragma once

#include <fftw3.h>

// FFTW plans of the kernel, made and destroyed under the library's planner
// lock (the planner is not thread safe). All use FFTW_ESTIMATE.
fftwf_plan qalDoaPlanR2C(int n, float* in, fftwf_complex* out);
fftwf_plan qalDoaPlanC2R(int n, fftwf_complex* in, float* out);
fftwf_plan qalDoaPlan2D(int n0, int n1, fftwf_complex* in, fftwf_complex* out);
void qalDoaDestroyPlan(fftwf_plan plan);

#include "QALDoa5/qalmat.h"

// Zeroed rows from FFTW's aligned allocator, so that plans over them may use
// the widest SIMD codelets (rows from malloc are only 16-byte aligned).
mat2d_fp32* qalDoaCreateAlignedRows(int rows, int cols);
void qalDoaDestroyAlignedRows(mat2d_fp32* m);
