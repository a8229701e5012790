/*
 * Exposes the partial-discharge analyser to C callers as an opaque handle and plain functions.
 * Calls that reach the analyser run inside guarded or guardedVoid. A caller creates a handle,
 * feeds audio, asks for an update, then fetches the frame data and passes the returned block to
 * the PRPDResultGet functions; releasing the handle comes last.
 */
#include "QALDoaHandle/qal_c_prpd.h"

#include "QALDoaHandle/qalprpdprocess.h"
#include "qal_c_guard.h"

static_assert(sizeof(PrpdFrameResult) == 40, "the result block crosses the C interface as 40 bytes");

namespace {

using qalc::guarded;
using qalc::guardedVoid;

// The cast is unchecked: the handle must come from CreatePRPDHandle and must not have been
// released.
QALPrpdProcess* process(void* handle)
{
    return static_cast<QALPrpdProcess*>(handle);
}

// One block for all analysers, as callers expect; one per thread, so that
// analysers on different threads do not race on it.
thread_local PrpdFrameResult g_result{};

} // namespace

void* CreatePRPDHandle(const char* modelFolder)
{
    return guarded<void*>(__func__, nullptr, [&] { return static_cast<void*>(new QALPrpdProcess(modelFolder)); });
}

void ReleasePRPDHandle(void* handle)
{
    guardedVoid(__func__, [&] { delete process(handle); });
}

void PRPDSetPddMode(void* handle, int mode)
{
    // Any value but the 60 Hz one selects 50 Hz.
    guardedVoid(__func__, [&] { process(handle)->setPddMode(mode == PddMode60Hz ? PddMode60Hz : PddMode50Hz); });
}

int PRPDGetPddMode(void* handle)
{
    return guarded<int>(__func__, 0, [&] { return static_cast<int>(process(handle)->getPddMode()); });
}

void PRPDFeedAudio(void* handle, float* samples, int n)
{
    guardedVoid(__func__, [&] { process(handle)->FeedAudio(samples, n); });
}

int PRPDUpdatePdd(void* handle)
{
    // 1 means a frame was made, 0 that too few samples have been fed for a window.
    return guarded<int>(__func__, 0, [&] { return process(handle)->updatePdd() ? 1 : 0; });
}

void PRPDReset(void* handle)
{
    guardedVoid(__func__, [&] { process(handle)->resetResult(); });
}

int PRPDPageLength(void* handle)
{
    return guarded<int>(__func__, 240, [&] { return process(handle)->pageLength(); });
}

int PRPDPageNumber(void*)
{
    return QALPrpdProcess::kPageNumber;
}

PrpdFrameResult* PRPDFrameData(void* handle, float* dst, int dstLen)
{
    return guarded<PrpdFrameResult*>(__func__, &g_result, [&] {
        // The next call on the same thread overwrites this block, whichever handle it names, so
        // callers copy what must last.
        g_result = process(handle)->getPddFrameData(dst, dstLen);
        return &g_result;
    });
}

float PRPDResultGetF1(const PrpdFrameResult* r)
{
    return r ? r->F1 : 0.0f;
}

float PRPDResultGetF2(const PrpdFrameResult* r)
{
    return r ? r->F2 : 0.0f;
}

float PRPDResultGetRMS(const PrpdFrameResult* r)
{
    return r ? r->RMS : 0.0f;
}

float PRPDResultGetPeak(const PrpdFrameResult* r)
{
    return r ? r->Peak : 0.0f;
}

float PRPDResultGetCoronaPercent(const PrpdFrameResult* r)
{
    return r ? r->coronaPercent : 0.0f;
}

float PRPDResultGetAlongSurfacePercent(const PrpdFrameResult* r)
{
    return r ? r->alongSurfacePercent : 0.0f;
}

float PRPDResultGetSuspensionPercent(const PrpdFrameResult* r)
{
    return r ? r->suspensionPercent : 0.0f;
}
