/*
 * Offers the resampler as plain functions around an opaque handle, which is a QALAudioReSample
 * pointer. A handle comes from createReSampleHandle() and goes back once to
 * destoryReSampleHandle(); the other handle calls are valid in between. Each function passes its
 * work as a lambda to a guard helper, along with its name and, where it returns something, a
 * fallback value.
 */
#include "QALDoaHandle/qal_c_resample.h"

#include "qal_c_guard.h"
#include "QALDoaHandle/qalaudioresample.h"

namespace {

using qalc::guarded;
using qalc::guardedVoid;

// The cast checks nothing, so the pointer must come from createReSampleHandle().
QALAudioReSample* resampler(void* handle)
{
    return static_cast<QALAudioReSample*>(handle);
}

} // namespace

void AudioFastReSample(vec_fp32* src, int srcRate, vec_fp32* dst, int dstRate)
{
    guardedVoid(__func__, [&] {
        // Needs no handle, as this conversion keeps no filter state.
        if (src && dst)
            QALAudioReSample::FastAudioReSample(src->data, srcRate, src->len, dst->data, dstRate, dst->len);
    });
}

void* createReSampleHandle(int inRate, int outRate, float gainDb, int rmAliasing, int rmDC)
{
    return guarded<void*>(__func__, nullptr, [&] {
        // Only the value 1 switches a filter on here.
        return static_cast<void*>(new QALAudioReSample(inRate, outRate, gainDb, rmAliasing == 1, rmDC == 1));
    });
}

void destoryReSampleHandle(void* handle)
{
    guardedVoid(__func__, [&] { delete resampler(handle); });
}

float AudioReSampleGetGain(void* handle)
{
    return guarded<float>(__func__, 0.0f, [&] { return resampler(handle)->getGain(); });
}

void AudioReSampleSetGain(void* handle, float gainDb)
{
    guardedVoid(__func__, [&] { resampler(handle)->setGain(gainDb); });
}

int AudioReSampleGetRmAliasingEnable(void* handle)
{
    return guarded<int>(__func__, 0, [&] { return resampler(handle)->getRmAliasingEnable() ? 1 : 0; });
}

void AudioReSampleSetRmAliasingEnable(void* handle, int enable)
{
    // Any nonzero value switches the filter on.
    guardedVoid(__func__, [&] { resampler(handle)->setRmAliasingEnable(enable != 0); });
}

int AudioReSampleGetRmDCEnable(void* handle)
{
    return guarded<int>(__func__, 0, [&] { return resampler(handle)->getRmDCEnable() ? 1 : 0; });
}

void AudioReSampleSetRmDCEnable(void* handle, int enable)
{
    guardedVoid(__func__, [&] { resampler(handle)->setRmDCEnable(enable != 0); });
}

void AudioReSampleResetFilter(void* handle)
{
    guardedVoid(__func__, [&] { resampler(handle)->resetFilter(); });
}

void AudioReSampleDoReSample(void* handle, vec_fp32* in, vec_fp32* out)
{
    guardedVoid(__func__, [&] {
        // The length of out limits how many samples are written; the filters continue from the
        // previous call.
        if (in && out)
            resampler(handle)->doReSample(in->data, in->len, out->data, out->len);
    });
}
