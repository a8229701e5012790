#pragma once

// Gas-leak estimator: the leak rate of one source from its distance and
// level, through the process-wide leak table and the coefficient of the leak
// kind. The first estimator of the process starts loading the table.

#include "QALDoaHandle/qal_doa_handle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

// Distance coefficients by leak kind; entry i belongs to a distance of i m.
QALDOAHANDLE_EXPORT extern const float GASLEAK_MODE_INTERNAL_BUF[11];
QALDOAHANDLE_EXPORT extern const float GASLEAK_MODE_OPEN_BUF[31];
QALDOAHANDLE_EXPORT extern const float GASLEAK_MODE_OPEN_MIN_BUF[11];
QALDOAHANDLE_EXPORT extern const float GASLEAK_MODE_CONNECT_BUF[11];
QALDOAHANDLE_EXPORT extern const float GASLEAK_MODE_SCREW_BUF[31];

// A new estimator; the first one of the process keeps tableFile (UTF-8) and
// loads it once in the background. Null only when memory runs out.
QALDOAHANDLE_EXPORT void* CreateGasLeakHandle(const char* tableFile);
// Null is ignored; the shared table stays.
QALDOAHANDLE_EXPORT void ReleaseGasLeakHandle(void* handle);
// Distance in m, pressure (not used), level in dB SPL. Does nothing until the
// table is loaded. A pair the table cannot answer, or a distance that is not
// positive, gives leak 0 and LRQ 0.
QALDOAHANDLE_EXPORT void GasLeakFeedData(void* handle, float distance, float pressure, float level);
QALDOAHANDLE_EXPORT float GasLeakGetLRQ(void* handle);
// The leak of the last fed pair, in mL/s.
QALDOAHANDLE_EXPORT float GasLeakGetGetLeak(void* handle);
QALDOAHANDLE_EXPORT int GasLeakGetGasLeakMode(void* handle);
QALDOAHANDLE_EXPORT void GasLeakSetGasLeakMode(void* handle, int mode);
// -1 while the table is still loading (or before any estimator exists), else
// the number of table entries: 0 when the file was missing or unusable.
QALDOAHANDLE_EXPORT int GasLeakGetTableEntryCount(void* handle);

#ifdef __cplusplus
}
#endif
