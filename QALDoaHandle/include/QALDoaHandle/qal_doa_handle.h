#pragma once

// The flat C interface of the signal-processing library. The application
// binds these functions by name at run time and includes this header for
// their signatures, so the two sides cannot drift apart.

#include "QALDoaHandle/qal_doa_handle_export.h"
#include "QALDoaHandle/qal_c_prpd.h"
#include "QALDoaHandle/qal_c_gasleak.h"

#ifdef __cplusplus
extern "C" {
#endif

// The library's constant version text; never null, not to be freed.
QALDOAHANDLE_EXPORT const char* Version(void);

#ifdef __cplusplus
}
#endif
