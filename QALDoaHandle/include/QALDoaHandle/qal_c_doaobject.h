#pragma once

// The energy-map renderer family of the flat C interface. Booleans are ints
// of which only 1 counts as true.

#include "QALDoaHandle/qal_doa_handle_export.h"

#include <QALDoa5/qalmat.h>

struct EngMapResult;

#ifdef __cplusplus
extern "C" {
#endif

// A renderer with its defaults (picture 640 x 480 until DoaObjectInit); null only when memory runs out.
QALDOAHANDLE_EXPORT void* CreateDoaObject(void);
QALDOAHANDLE_EXPORT void ReleaseDoaObject(void* handle);
QALDOAHANDLE_EXPORT int DoaObjectInit(void* handle, int mapRows, int mapCols, int pictureWidth, int pictureHeight);
QALDOAHANDLE_EXPORT void DoaObjectSetDynamic(void* handle, float dB);
QALDOAHANDLE_EXPORT float DoaObjectGetDynamic(void* handle);
QALDOAHANDLE_EXPORT void DoaObjectSetMinPreSdLever(void* handle, float level);
QALDOAHANDLE_EXPORT float DoaObjectGetMinPreSdLever(void* handle);
QALDOAHANDLE_EXPORT void DoaObjectSetRadius(void* handle, int radius, int refWidth, int refHeight);
// The radius truncated toward zero; -1 when no radius is set.
QALDOAHANDLE_EXPORT int DoaObjectGetRadius(void* handle);
QALDOAHANDLE_EXPORT void DoaObjectSetPalletId(void* handle, int id);
QALDOAHANDLE_EXPORT int DoaObjectGetPalletId(void* handle);
QALDOAHANDLE_EXPORT void DoaObjectSetCursorNum(void* handle, int n);
QALDOAHANDLE_EXPORT int DoaObjectGetCursorNum(void* handle);
QALDOAHANDLE_EXPORT void DoaObjectSetMultCursorEnable(void* handle, int on);
QALDOAHANDLE_EXPORT int DoaObjectGetMultCursorEnable(void* handle);
QALDOAHANDLE_EXPORT void DoaObjectSetIsImagerOutSideRadiusShow(void* handle, int on);
QALDOAHANDLE_EXPORT int DoaObjectGetIsImagerOutSideRadiusShow(void* handle);
QALDOAHANDLE_EXPORT void DoaObjectUpdateImagerRGB(void* handle, EngMapResult* frame, mat1d_uint8* picture);
QALDOAHANDLE_EXPORT void DoaObjectSetImageScale(void* handle, float scale);
QALDOAHANDLE_EXPORT float DoaObjectGetImageScale(void* handle);

#ifdef __cplusplus
}
#endif
