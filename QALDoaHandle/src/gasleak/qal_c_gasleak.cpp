/*
 * Exposes the leak estimator as C functions over an opaque handle, which is the QALGasleakProcess
 * pointer itself. Calls run inside guarded or guardedVoid, with a fallback value where a result is
 * returned.
 */
#include "QALDoaHandle/qal_c_gasleak.h"

#include "QALDoaHandle/qalgasleakprocess.h"
#include "qal_c_guard.h"

namespace {

using qalc::guarded;
using qalc::guardedVoid;

QALGasleakProcess* process(void* handle)
{
    // The cast checks nothing, so the handle must come from CreateGasLeakHandle and not be
    // released yet.
    return static_cast<QALGasleakProcess*>(handle);
}

} // namespace

void* CreateGasLeakHandle(const char* tableFile)
{
    return guarded<void*>(__func__, nullptr, [&] { return static_cast<void*>(new QALGasleakProcess(tableFile)); });
}

void ReleaseGasLeakHandle(void* handle)
{
    guardedVoid(__func__, [&] { delete process(handle); });
}

void GasLeakFeedData(void* handle, float distance, float pressure, float level)
{
    guardedVoid(__func__, [&] { process(handle)->FeedData(distance, pressure, level); });
}

float GasLeakGetLRQ(void* handle)
{
    return guarded<float>(__func__, 0.0f, [&] { return process(handle)->getLRQ(); });
}

float GasLeakGetGetLeak(void* handle)
{
    return guarded<float>(__func__, 0.0f, [&] { return process(handle)->getLeak(); });
}

int GasLeakGetGasLeakMode(void* handle)
{
    return guarded<int>(__func__, 0, [&] { return process(handle)->getGasLeakMode(); });
}

void GasLeakSetGasLeakMode(void* handle, int mode)
{
    // The number is not range-checked here; qalGasleakCoefficient treats unknown kinds as
    // connections.
    guardedVoid(__func__, [&] { process(handle)->setGasLeakMode(static_cast<GASLEAK_MODE>(mode)); });
}

int GasLeakGetTableEntryCount(void*)
{
    // Needs no handle because the table is shared; -1 also means not loaded yet.
    return guarded<int>(__func__, -1, [&] { return QALGasleakProcess::tableEntryCount(); });
}
