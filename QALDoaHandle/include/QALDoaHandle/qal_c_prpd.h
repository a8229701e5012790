#pragma once

// Partial-discharge analysis: phase-resolved (PRPD) frames of 10 grid cycles
// from 96 kHz mono audio, with F1, F2, RMS, Peak and the shares of three
// discharge types.

#include "QALDoaHandle/qal_doa_handle_export.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The result block of PRPDFrameData, 40 bytes.
typedef struct PrpdFrameResult
{
    float F1;                  // amplitude once per grid cycle
    float F2;                  // amplitude twice per grid cycle
    float RMS;                 // smoothed RMS of the window start
    float Peak;                // largest absolute sample of the window start, at most 1
    float coronaPercent;
    int32_t coronaType;        // 1
    float alongSurfacePercent;
    int32_t alongSurfaceType;  // 2
    float suspensionPercent;
    int32_t suspensionType;    // 3
} PrpdFrameResult;

// modelFolder (UTF-8) holds "SVM1.txt" and "SVM2.txt"; a missing model leaves
// the classification to its default. Null only when memory runs out.
QALDOAHANDLE_EXPORT void* CreatePRPDHandle(const char* modelFolder);
// Null is ignored.
QALDOAHANDLE_EXPORT void ReleasePRPDHandle(void* handle);
// 0 = 50 Hz grid, 1 = 60 Hz grid; any other value selects 50 Hz.
QALDOAHANDLE_EXPORT void PRPDSetPddMode(void* handle, int mode);
QALDOAHANDLE_EXPORT int PRPDGetPddMode(void* handle);
// High-pass filters n samples at 96 kHz and buffers them; null or n <= 0 does nothing.
QALDOAHANDLE_EXPORT void PRPDFeedAudio(void* handle, float* samples, int n);
// 1 when a new frame was made from the latest audio, else 0.
QALDOAHANDLE_EXPORT int PRPDUpdatePdd(void* handle);
// Empties the ring, clears tallies, results, phase tracking and filter states.
QALDOAHANDLE_EXPORT void PRPDReset(void* handle);
// Points per grid cycle: 240 at 50 Hz, 200 at 60 Hz.
QALDOAHANDLE_EXPORT int PRPDPageLength(void* handle);
// Cycles per frame, always 10; the handle is not read.
QALDOAHANDLE_EXPORT int PRPDPageNumber(void* handle);
// Copies the frame (page length x 10 floats) to dst when dst is not null and
// dstLen is large enough, and returns the library's result block, which the
// next call on the same thread overwrites.
QALDOAHANDLE_EXPORT PrpdFrameResult* PRPDFrameData(void* handle, float* dst, int dstLen);
QALDOAHANDLE_EXPORT float PRPDResultGetF1(const PrpdFrameResult* result);
QALDOAHANDLE_EXPORT float PRPDResultGetF2(const PrpdFrameResult* result);
QALDOAHANDLE_EXPORT float PRPDResultGetRMS(const PrpdFrameResult* result);
QALDOAHANDLE_EXPORT float PRPDResultGetPeak(const PrpdFrameResult* result);
QALDOAHANDLE_EXPORT float PRPDResultGetCoronaPercent(const PrpdFrameResult* result);
QALDOAHANDLE_EXPORT float PRPDResultGetAlongSurfacePercent(const PrpdFrameResult* result);
QALDOAHANDLE_EXPORT float PRPDResultGetSuspensionPercent(const PrpdFrameResult* result);

#ifdef __cplusplus
}
#endif
