#pragma once

// The .doa result-file reader family of the flat C interface.

#include "QALDoaHandle/qal_doa_handle_export.h"

struct EngMapResult;

#ifdef __cplusplus
extern "C" {
#endif

// A reader that starts reading doaFile at once on a worker thread, its frame
// values in scratch files in cacheDir (both UTF-8; null or empty cacheDir
// means "./cache/"). Frames may be used only once getIsOpenFileComplete is 1.
QALDOAHANDLE_EXPORT void* createResultSerializeHandle(const char* doaFile, const char* cacheDir);
// 1 once reading has finished (also when the file could not be read), else 0.
QALDOAHANDLE_EXPORT int getIsOpenFileComplete(void* handle);
// Stops a running read, then frees the reader, its frames and scratch files; null is ignored.
QALDOAHANDLE_EXPORT void destoryResultSerializeHandle(void* handle);
QALDOAHANDLE_EXPORT int getResultFrame(void* handle);
QALDOAHANDLE_EXPORT int getResRows(void* handle);
QALDOAHANDLE_EXPORT int getResCols(void* handle);
QALDOAHANDLE_EXPORT int getImgRows(void* handle);
QALDOAHANDLE_EXPORT int getImgCols(void* handle);
QALDOAHANDLE_EXPORT int getFFTLen(void* handle);
// The reader's frame index, or null when out of range; it stays the reader's.
QALDOAHANDLE_EXPORT EngMapResult* getResultHandleFromIndex(void* handle, int index);
// The VERSION text, at most 31 bytes, in a buffer that the next call (on this thread) overwrites.
QALDOAHANDLE_EXPORT const char* getResultFileVersion(void* handle);

#ifdef __cplusplus
}
#endif
