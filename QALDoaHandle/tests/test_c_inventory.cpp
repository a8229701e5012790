/*
 * Loads the built library with dlopen and looks up the flat C interface by name: functions first,
 * then data tables. The lists are the data of the test; the code only completes them with the
 * names of the matrix families, checks the count and resolves each entry. It proves that a name is
 * present, not that its signature or contents are right, since dlsym returns a bare address.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Every function and table of the flat C interface, family by family, as
// callers look them up by name in the built library.
TEST(CInventory, WholeInterfaceIsExported)
{
    // Names are matched letter by letter, so spellings such as "destoryReSampleHandle" are part of
    // the interface and must be changed neither here nor in the library alone.
    std::vector<std::string> functions = {
        "Version", "initLogging",
        "createVecFp32", "destroyVecFp32", "getVecFp32Len", "getVecFp32Data", "getVecFp32Value", "setVecFp32Value",
        "createResultHandle", "releaseResultHandle", "getResEngMap", "getPowerSpec", "getMaxSpl", "getMinSpl",
        "getMedian", "getMaxSplExtern", "getMinSplExtern", "getDistance", "getPeaksNum", "getPeaksValue",
        "createResultSerializeHandle", "getIsOpenFileComplete", "destoryResultSerializeHandle", "getResultFrame",
        "getResRows", "getResCols", "getImgRows", "getImgCols", "getFFTLen", "getResultHandleFromIndex",
        "getResultFileVersion",
        "CreateDoaObject", "ReleaseDoaObject", "DoaObjectInit", "DoaObjectSetDynamic", "DoaObjectGetDynamic",
        "DoaObjectSetMinPreSdLever", "DoaObjectGetMinPreSdLever", "DoaObjectSetRadius", "DoaObjectGetRadius",
        "DoaObjectSetPalletId", "DoaObjectGetPalletId", "DoaObjectSetCursorNum", "DoaObjectGetCursorNum",
        "DoaObjectSetMultCursorEnable", "DoaObjectGetMultCursorEnable", "DoaObjectSetIsImagerOutSideRadiusShow",
        "DoaObjectGetIsImagerOutSideRadiusShow", "DoaObjectUpdateImagerRGB", "DoaObjectSetImageScale",
        "DoaObjectGetImageScale",
        "CreatePRPDHandle", "ReleasePRPDHandle", "PRPDSetPddMode", "PRPDGetPddMode", "PRPDFeedAudio",
        "PRPDUpdatePdd", "PRPDReset", "PRPDPageLength", "PRPDPageNumber", "PRPDFrameData", "PRPDResultGetF1",
        "PRPDResultGetF2", "PRPDResultGetRMS", "PRPDResultGetPeak", "PRPDResultGetCoronaPercent",
        "PRPDResultGetAlongSurfacePercent", "PRPDResultGetSuspensionPercent",
        "CreateGasLeakHandle", "ReleaseGasLeakHandle", "GasLeakFeedData", "GasLeakGetLRQ", "GasLeakGetGetLeak",
        "GasLeakGetGasLeakMode", "GasLeakSetGasLeakMode",
        "AudioFastReSample", "createReSampleHandle", "destoryReSampleHandle", "AudioReSampleGetGain",
        "AudioReSampleSetGain", "AudioReSampleGetRmAliasingEnable", "AudioReSampleSetRmAliasingEnable",
        "AudioReSampleGetRmDCEnable", "AudioReSampleSetRmDCEnable", "AudioReSampleResetFilter",
        "AudioReSampleDoReSample",
        "createSuperHeterodyneHandle", "releaseSuperHeterodyne", "SuperHeterodyneInit", "SuperHeterodyneInit2",
        "SuperHeterodyneStart", "SuperHeterodyneStop", "SuperHeterodyneIsStart", "SuperHeterodyneReadAll",
        "SuperHeterodyneSetBaseFrequency", "SuperHeterodyneGetBaseFrequency", "SuperHeterodyneSetVolume",
        "SuperHeterodyneGetVolume", "SuperHeterodyneFeedSignal", "SuperHeterodyneFeedSignal2",
        "SuperHeterodyneFeedSignal3", "SuperHeterodyneSetAvaliveScaleEnable",
    };
    // The six matrix families share seven name patterns. Adding a family or a pattern here raises
    // the total checked below by 7 or by 6.
    for (const char* family : {"Mat2dFp32", "Mat2dInt32", "Mat1dUint8", "Mat1dFp32", "Mat1dInt16", "Mat2dInt16"}) {
        for (const char* pattern :
             {"create%s", "destroy%s", "get%sRows", "get%sCols", "get%sData", "get%sValue", "set%sValue"}) {
            char name[64];
            std::snprintf(name, sizeof name, pattern, family);
            functions.push_back(name);
        }
    }
    // 102 names are spelled out and 42 are built. The fixed total catches an entry lost while
    // editing; it is a check on this list and does not notice a library that exports more.
    EXPECT_EQ(functions.size(), 144u);
    // Tables are kept apart so that the count above covers functions alone. dlsym finds data by
    // the same lookup, but a const object at namespace scope is local to its source file in C++
    // unless declared extern, so a table can vanish from the library while the code that uses it
    // still builds.
    const std::vector<std::string> tables = {"GASLEAK_MODE_INTERNAL_BUF", "GASLEAK_MODE_OPEN_BUF",
                                             "GASLEAK_MODE_OPEN_MIN_BUF", "GASLEAK_MODE_CONNECT_BUF",
                                             "GASLEAK_MODE_SCREW_BUF", "BCoef", "ACoef"};

    void* lib = dlopen(QALDOAHANDLE_LIBRARY_FILE, RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    // EXPECT keeps going after a miss, so one run lists each missing name.
    for (const std::string& name : functions)
        EXPECT_NE(dlsym(lib, name.c_str()), nullptr) << name;
    for (const std::string& name : tables)
        EXPECT_NE(dlsym(lib, name.c_str()), nullptr) << name;
    dlclose(lib);
}

} // namespace
