#pragma once

// Resampling of one channel of float audio by picking the nearest earlier
// sample, with a gain in dB and two optional biquad filters.

#include "QALDoaHandle/qal_doa_handle_export.h"

#include <QALDoa5/qalmat.h>

#ifdef __cplusplus
extern "C" {
#endif

// Picks src into dst (as many values as both lengths allow), unfiltered.
QALDOAHANDLE_EXPORT void AudioFastReSample(vec_fp32* src, int srcRate, vec_fp32* dst, int dstRate);
// The switches are on only when their int is exactly 1.
QALDOAHANDLE_EXPORT void* createReSampleHandle(int inRate, int outRate, float gainDb, int rmAliasing, int rmDC);
// Null is ignored.
QALDOAHANDLE_EXPORT void destoryReSampleHandle(void* handle);
QALDOAHANDLE_EXPORT float AudioReSampleGetGain(void* handle);
QALDOAHANDLE_EXPORT void AudioReSampleSetGain(void* handle, float gainDb);
QALDOAHANDLE_EXPORT int AudioReSampleGetRmAliasingEnable(void* handle);
// Any non-zero value switches it on.
QALDOAHANDLE_EXPORT void AudioReSampleSetRmAliasingEnable(void* handle, int enable);
QALDOAHANDLE_EXPORT int AudioReSampleGetRmDCEnable(void* handle);
// Any non-zero value switches it on.
QALDOAHANDLE_EXPORT void AudioReSampleSetRmDCEnable(void* handle, int enable);
QALDOAHANDLE_EXPORT void AudioReSampleResetFilter(void* handle);
// Filters, picks and scales in into out (as many values as both lengths allow).
QALDOAHANDLE_EXPORT void AudioReSampleDoReSample(void* handle, vec_fp32* in, vec_fp32* out);

#ifdef __cplusplus
}
#endif
