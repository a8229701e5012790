/*
 * Wraps a C++ imaging object in C functions that work on an opaque handle. CreateDoaObject yields
 * the handle, the other calls cast it back and forward to one method, and ReleaseDoaObject ends
 * its life. The guard around each call turns an exception into a log line and a neutral value. No
 * locking happens at this level.
 */
#include "QALDoaHandle/qal_c_doaobject.h"

#include "QALDoaHandle/qalofflinedoaobject.h"
#include "qal_c_guard.h"

using qalc::guarded;
using qalc::guardedVoid;

namespace {

// The cast is unchecked, so the handle must come from CreateDoaObject and must not have been
// released.
QALOFFLineDoaObject* obj(void* handle)
{
    return static_cast<QALOFFLineDoaObject*>(handle);
}

} // namespace

extern "C" {

void* CreateDoaObject(void)
{
    return guarded<void*>("CreateDoaObject", nullptr, [] { return new QALOFFLineDoaObject; });
}

// Deleting a null handle does nothing, so a failed creation may be released as well.
void ReleaseDoaObject(void* handle)
{
    guardedVoid("ReleaseDoaObject", [&] { delete obj(handle); });
}

// An exception gives 0, on top of whatever init itself returns.
int DoaObjectInit(void* handle, int mapRows, int mapCols, int pictureWidth, int pictureHeight)
{
    return guarded("DoaObjectInit", 0, [&] { return obj(handle)->init(mapRows, mapCols, pictureWidth, pictureHeight); });
}

void DoaObjectSetDynamic(void* handle, float dB)
{
    guardedVoid("DoaObjectSetDynamic", [&] { obj(handle)->setDynamic(dB); });
}

float DoaObjectGetDynamic(void* handle)
{
    return guarded("DoaObjectGetDynamic", 0.0f, [&] { return obj(handle)->getDynamic(); });
}

void DoaObjectSetMinPreSdLever(void* handle, float level)
{
    guardedVoid("DoaObjectSetMinPreSdLever", [&] { obj(handle)->setMinPreSdLever(level); });
}

float DoaObjectGetMinPreSdLever(void* handle)
{
    return guarded("DoaObjectGetMinPreSdLever", 0.0f, [&] { return obj(handle)->getMinPreSdLever(); });
}

// The radius crosses the interface as a whole number and is widened to float for the object.
void DoaObjectSetRadius(void* handle, int radius, int refWidth, int refHeight)
{
    guardedVoid("DoaObjectSetRadius", [&] { obj(handle)->setRadius(static_cast<float>(radius), refWidth, refHeight); });
}

// The fraction is cut off, so 12.7 is reported as 12. Failure gives -1 here rather than 0, which
// could be a real radius.
int DoaObjectGetRadius(void* handle)
{
    return guarded("DoaObjectGetRadius", -1, [&] { return static_cast<int>(obj(handle)->getRadius()); });
}

// The number is cast to the enumeration without a range check.
void DoaObjectSetPalletId(void* handle, int id)
{
    guardedVoid("DoaObjectSetPalletId", [&] { obj(handle)->setPalletId(static_cast<DOA_PALLET_ID>(id)); });
}

int DoaObjectGetPalletId(void* handle)
{
    return guarded("DoaObjectGetPalletId", 0, [&] { return static_cast<int>(obj(handle)->getPalletId()); });
}

void DoaObjectSetCursorNum(void* handle, int n)
{
    guardedVoid("DoaObjectSetCursorNum", [&] { obj(handle)->setCursorNum(n); });
}

int DoaObjectGetCursorNum(void* handle)
{
    return guarded("DoaObjectGetCursorNum", 0, [&] { return obj(handle)->getCursorNum(); });
}

// Only 1 switches the option on; other values, such as 2 or -1, switch it off.
void DoaObjectSetMultCursorEnable(void* handle, int on)
{
    guardedVoid("DoaObjectSetMultCursorEnable", [&] { obj(handle)->setMultCursorEnable(on == 1); });
}

int DoaObjectGetMultCursorEnable(void* handle)
{
    return guarded("DoaObjectGetMultCursorEnable", 0, [&] { return obj(handle)->getMultCursorEnable() ? 1 : 0; });
}

// As with the multi-cursor switch, any value but 1 means off.
void DoaObjectSetIsImagerOutSideRadiusShow(void* handle, int on)
{
    guardedVoid("DoaObjectSetIsImagerOutSideRadiusShow", [&] { obj(handle)->setIsImagerOutSideRadiusShow(on == 1); });
}

int DoaObjectGetIsImagerOutSideRadiusShow(void* handle)
{
    return guarded("DoaObjectGetIsImagerOutSideRadiusShow", 0,
                   [&] { return obj(handle)->getIsImagerOutSideRadiusShow() ? 1 : 0; });
}

void DoaObjectUpdateImagerRGB(void* handle, EngMapResult* frame, mat1d_uint8* picture)
{
    guardedVoid("DoaObjectUpdateImagerRGB", [&] { obj(handle)->updateImagerRGB(frame, picture); });
}

void DoaObjectSetImageScale(void* handle, float scale)
{
    guardedVoid("DoaObjectSetImageScale", [&] { obj(handle)->setImageScale(scale); });
}

float DoaObjectGetImageScale(void* handle)
{
    return guarded("DoaObjectGetImageScale", 0.0f, [&] { return obj(handle)->getImageScale(); });
}

} // extern "C"
