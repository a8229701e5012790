#pragma once

// Heterodyne listener: shifts the ultrasonic band above a base frequency
// down into the audible range and hands out 16-bit audio at half the input
// rate. One thread feeds while another reads.

#include "QALDoaHandle/qal_doa_handle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

QALDOAHANDLE_EXPORT void* createSuperHeterodyneHandle(void);
// Stops, then destroys; null is ignored.
QALDOAHANDLE_EXPORT void releaseSuperHeterodyne(void* handle);
// Sampling rate 192000.
QALDOAHANDLE_EXPORT void SuperHeterodyneInit(void* handle);
QALDOAHANDLE_EXPORT void SuperHeterodyneInit2(void* handle, int fs);
QALDOAHANDLE_EXPORT void SuperHeterodyneStart(void* handle);
QALDOAHANDLE_EXPORT void SuperHeterodyneStop(void* handle);
QALDOAHANDLE_EXPORT int SuperHeterodyneIsStart(void* handle);
// Processes everything waiting; *n is the number of output samples, -1 with
// a null result when stopped and nothing waits. The block stays the
// listener's and is reused after five further reads.
QALDOAHANDLE_EXPORT short* SuperHeterodyneReadAll(void* handle, int* n);
// Rounded to 100 Hz.
QALDOAHANDLE_EXPORT void SuperHeterodyneSetBaseFrequency(void* handle, float hz);
QALDOAHANDLE_EXPORT float SuperHeterodyneGetBaseFrequency(void* handle);
QALDOAHANDLE_EXPORT void SuperHeterodyneSetVolume(void* handle, float db);
QALDOAHANDLE_EXPORT float SuperHeterodyneGetVolume(void* handle);
QALDOAHANDLE_EXPORT void SuperHeterodyneFeedSignal(void* handle, short* samples, int n);
QALDOAHANDLE_EXPORT void SuperHeterodyneFeedSignal2(void* handle, float* samples, int n);
QALDOAHANDLE_EXPORT void SuperHeterodyneFeedSignal3(void* handle, float* samples, int n, float scale);
// Only the lowest byte counts: a non-zero low byte switches the level limit on.
QALDOAHANDLE_EXPORT void SuperHeterodyneSetAvaliveScaleEnable(void* handle, int enable);

#ifdef __cplusplus
}
#endif
