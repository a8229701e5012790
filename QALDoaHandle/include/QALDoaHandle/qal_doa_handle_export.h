/*
 * Sets symbol visibility and C linkage for exported declarations.
 */
#pragma once

#if defined(QALDOAHANDLE_BUILDING)
#define QALDOAHANDLE_EXPORT __attribute__((visibility("default")))
#else
#define QALDOAHANDLE_EXPORT
#endif

#ifdef __cplusplus
/* Unmangled, so lookup by plain name works. */
#define QALDOAHANDLE_C_API extern "C" QALDOAHANDLE_EXPORT
#else
#define QALDOAHANDLE_C_API QALDOAHANDLE_EXPORT
#endif
