#pragma once

// Coefficients of the second-order low-pass with which the pulse detector
// measures the low-frequency share of a pulse segment.

#include "QALDoaHandle/qal_doa_handle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

QALDOAHANDLE_EXPORT extern const float BCoef[3]; // numerator
QALDOAHANDLE_EXPORT extern const float ACoef[3]; // denominator

#ifdef __cplusplus
}
#endif
