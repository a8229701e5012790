#pragma once

// The flat C interface of the signal-processing library. The application
// binds these functions by name at run time and includes this header for
// their signatures, so the two sides cannot drift apart. Every family lives in
// its own header, included here.

#include "QALDoaHandle/qal_doa_handle_export.h"
#include "QALDoaHandle/qal_c_prpd.h"
#include "QALDoaHandle/qal_c_gasleak.h"
#include "QALDoaHandle/qal_c_resample.h"
#include "QALDoaHandle/qal_c_pulse.h"
#include "QALDoaHandle/qal_c_heterodyne.h"

#ifdef __cplusplus
extern "C" {
#endif

// The library's constant version text; never null, not to be freed.
QALDOAHANDLE_EXPORT const char* Version(void);
// Starts the library's log: creates the log folder and installs the handlers.
QALDOAHANDLE_EXPORT void initLogging(void);
// Sets the folder of the library's daily log files (UTF-8; null or empty
// restores the default "./log/"). Takes effect for the next line.
QALDOAHANDLE_EXPORT void setLogFolder(const char* folder);

#ifdef __cplusplus
}
#endif

#include "QALDoaHandle/qal_c_containers.h"
#include "QALDoaHandle/qal_c_result.h"
#include "QALDoaHandle/qal_c_doaobject.h"
#include "QALDoaHandle/qal_c_serialize.h"
