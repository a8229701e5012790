/*
 * Lets C callers read a stored result file through an opaque handle. Creating the handle also
 * starts opening the file, getIsOpenFileComplete reports on that, and the size and frame getters
 * forward to the reader behind the handle. An exception in a getter ends as 0 or null.
 */
#include "QALDoaHandle/qal_c_serialize.h"

#include "QALDoaHandle/qaldoaresultserialize.h"
#include "qal_c_guard.h"

#include <cstring>

using qalc::guarded;
using qalc::guardedVoid;

namespace {

QALDoaResultSerialize* reader(void* handle)
{
    return static_cast<QALDoaResultSerialize*>(handle);
}

} // namespace

extern "C" {

// The handle is returned whatever the outcome of opening, so a non-null handle does not prove that
// the file is readable. Null paths are passed on as null strings.
void* createResultSerializeHandle(const char* doaFile, const char* cacheDir)
{
    return guarded<void*>("createResultSerializeHandle", nullptr, [&] {
        auto* r = new QALDoaResultSerialize(cacheDir ? QString::fromUtf8(cacheDir) : QString());
        r->openResultFile(doaFile ? QString::fromUtf8(doaFile) : QString());
        return r;
    });
}

int getIsOpenFileComplete(void* handle)
{
    return guarded("getIsOpenFileComplete", 0, [&] { return reader(handle)->IsOpenFileComplete() ? 1 : 0; });
}

void destoryResultSerializeHandle(void* handle)
{
    guardedVoid("destoryResultSerializeHandle", [&] { delete reader(handle); });
}

int getResultFrame(void* handle)
{
    return guarded("getResultFrame", 0, [&] { return reader(handle)->getResultFrame(); });
}

int getResRows(void* handle)
{
    return guarded("getResRows", 0, [&] { return reader(handle)->getResRows(); });
}

int getResCols(void* handle)
{
    return guarded("getResCols", 0, [&] { return reader(handle)->getResCols(); });
}

int getImgRows(void* handle)
{
    return guarded("getImgRows", 0, [&] { return reader(handle)->getImgRows(); });
}

int getImgCols(void* handle)
{
    return guarded("getImgCols", 0, [&] { return reader(handle)->getImgCols(); });
}

int getFFTLen(void* handle)
{
    return guarded("getFFTLen", 0, [&] { return reader(handle)->getFFTLen(); });
}

EngMapResult* getResultHandleFromIndex(void* handle, int index)
{
    return guarded<EngMapResult*>("getResultHandleFromIndex", nullptr,
                                  [&] { return reader(handle)->getResultFromIndex(index); });
}

// The text stays valid until the same thread calls this again, for whichever handle.
const char* getResultFileVersion(void* handle)
{
    // One buffer per thread: on the application's one thread it behaves as a
    // single shared buffer, and readers on other threads cannot tear it.
    thread_local char buffer[32];
    return guarded<const char*>("getResultFileVersion", buffer, [&] {
        // Clearing first means that a failure while reading the version leaves an empty string,
        // not the previous text. With at most 31 of 32 bytes copied, the last byte remains the
        // terminator.
        std::memset(buffer, 0, sizeof buffer);
        const QByteArray text = reader(handle)->getFileVersion().toUtf8();
        std::memcpy(buffer, text.constData(), static_cast<size_t>(qMin(text.size(), 31)));
        return static_cast<const char*>(buffer);
    });
}

} // extern "C"
