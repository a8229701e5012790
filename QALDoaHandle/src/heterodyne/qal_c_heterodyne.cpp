/*
 * Exposes QALSuperHeterodyne as C functions over an opaque handle, which is the object's own
 * pointer. A caller creates the handle, initialises and starts it, feeds samples, fetches audio
 * with SuperHeterodyneReadAll and finally releases it. Calls run inside guarded or guardedVoid,
 * with a fallback such as null or 0 where a value is returned.
 */
#include "QALDoaHandle/qal_c_heterodyne.h"

#include "QALDoaHandle/qalsuperheterodyne.h"
#include "qal_c_guard.h"

namespace {

using qalc::guarded;
using qalc::guardedVoid;

QALSuperHeterodyne* listener(void* handle)
{
    // Unchecked cast: a handle from another create function would be misread.
    return static_cast<QALSuperHeterodyne*>(handle);
}

} // namespace

void* createSuperHeterodyneHandle(void)
{
    return guarded<void*>(__func__, nullptr, [] { return static_cast<void*>(new QALSuperHeterodyne); });
}

void releaseSuperHeterodyne(void* handle)
{
    guardedVoid(__func__, [&] {
        // Deleting null would be harmless, but stop() must not be called on it.
        if (!handle)
            return;
        listener(handle)->stop();
        delete listener(handle);
    });
}

void SuperHeterodyneInit(void* handle)
{
    guardedVoid(__func__, [&] { listener(handle)->init(); });
}

void SuperHeterodyneInit2(void* handle, int fs)
{
    guardedVoid(__func__, [&] { listener(handle)->init(fs); });
}

void SuperHeterodyneStart(void* handle)
{
    guardedVoid(__func__, [&] { listener(handle)->start(); });
}

void SuperHeterodyneStop(void* handle)
{
    guardedVoid(__func__, [&] { listener(handle)->stop(); });
}

int SuperHeterodyneIsStart(void* handle)
{
    return guarded<int>(__func__, 0, [&] { return listener(handle)->isStart() ? 1 : 0; });
}

short* SuperHeterodyneReadAll(void* handle, int* n)
{
    return guarded<short*>(__func__, nullptr, [&] {
        // Starts at -1, so the caller gets a defined count even if readAll leaves it alone.
        int count = -1;
        short* block = listener(handle)->readAll(count);
        // The count is optional, and is written only after readAll has returned.
        if (n)
            *n = count;
        // The block is handed on as readAll gave it, without a copy.
        return block;
    });
}

void SuperHeterodyneSetBaseFrequency(void* handle, float hz)
{
    guardedVoid(__func__, [&] { listener(handle)->setBaseFrequency(hz); });
}

float SuperHeterodyneGetBaseFrequency(void* handle)
{
    return guarded<float>(__func__, 0.0f, [&] { return listener(handle)->baseFrequency(); });
}

void SuperHeterodyneSetVolume(void* handle, float db)
{
    guardedVoid(__func__, [&] { listener(handle)->setVolume(db); });
}

float SuperHeterodyneGetVolume(void* handle)
{
    return guarded<float>(__func__, 0.0f, [&] { return listener(handle)->getVolume(); });
}

void SuperHeterodyneFeedSignal(void* handle, short* samples, int n)
{
    guardedVoid(__func__, [&] { listener(handle)->feedSignal(samples, n); });
}

void SuperHeterodyneFeedSignal2(void* handle, float* samples, int n)
{
    guardedVoid(__func__, [&] { listener(handle)->feedSignal(samples, n); });
}

void SuperHeterodyneFeedSignal3(void* handle, float* samples, int n, float scale)
{
    guardedVoid(__func__, [&] { listener(handle)->feedSignal(samples, n, scale); });
}

void SuperHeterodyneSetAvaliveScaleEnable(void* handle, int enable)
{
    // Only the low byte decides: 1 enables, while 256 has a zero low byte and disables.
    guardedVoid(__func__, [&] { listener(handle)->setAvaliveScaleEnable((enable & 0xff) != 0); });
}
