#pragma once

#include "QALDoaHandle/qal_doa_handle_export.h"

#include <QALDoa5/qalmat.h>

// Mixes the channels (rows) of in down to the one row of out, scaled down
// when the sum would exceed 1. 16-bit samples count as value / 32767.
QALDOAHANDLE_EXPORT void mixSources(mat2d_fp32* in, mat1d_fp32* out);
QALDOAHANDLE_EXPORT void mixSources(mat2d_fp32* in, mat1d_short* out);
QALDOAHANDLE_EXPORT void mixSources(mat2d_short* in, mat1d_fp32* out);
QALDOAHANDLE_EXPORT void mixSources(mat2d_short* in, mat1d_short* out);
