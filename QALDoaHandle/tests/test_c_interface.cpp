/*
 * Exercises the flat C functions as a caller would: create a handle, write and read through the
 * accessors, release it. The matrix tests pin the memory layout, because callers may use the raw
 * data pointers as well as the getters. The last test loads the built library at run time and
 * looks up each name, which linking this test against the headers would not prove for a caller
 * that resolves names itself.
 */
#include "QALDoaHandle/qal_doa_handle.h"
#include "QALDoaHandle/qalengmapresult.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(CInterface, VersionIsConstant)
{
    EXPECT_STREQ(Version(), "0019");
    // Compares the pointers, not the text: repeated calls return the same string, so a caller has
    // nothing to free.
    EXPECT_EQ(Version(), Version());
}

TEST(CInterface, ReleaseAcceptsNull)
{
    // Each release function must take null, so a caller can clean up after a failed create without
    // checking first.
    destroyVecFp32(nullptr);
    destroyMat2dFp32(nullptr);
    destroyMat2dInt32(nullptr);
    destroyMat1dUint8(nullptr);
    destroyMat1dFp32(nullptr);
    destroyMat1dInt16(nullptr);
    destroyMat2dInt16(nullptr);
    releaseResultHandle(nullptr);
}

TEST(CInterface, PictureBufferAddressing)
{
    mat1d_uint8* m = createMat1dUint8(600, 2880);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(getMat1dUint8Rows(m), 600);
    EXPECT_EQ(getMat1dUint8Cols(m), 2880);
    unsigned char* data = getMat1dUint8Data(m);
    // A new picture starts out all zero. ASSERT stops at the first bad byte instead of printing up
    // to 1.7 million failures.
    for (int i = 0; i < 600 * 2880; ++i)
        ASSERT_EQ(data[i], 0) << i;
    setMat1dUint8Value(m, 1, 2, 0x1FF); // only the low 8 bits
    // The rows lie one after another in a single block: row 1, column 2 is at 1 * 2880 + 2 = 2882.
    EXPECT_EQ(data[2882], 0xFF);
    EXPECT_EQ(getMat1dUint8Value(m, 1, 2), 0xFF);
    destroyMat1dUint8(m);
}

TEST(CInterface, RowPointerAndContiguousKinds)
{
    mat2d_fp32* f = createMat2dFp32(5, 7);
    setMat2dFp32Value(f, 3, 5, 2.5f);
    // The 2d kinds hold a pointer for each row, so the data getter takes a row number; the 1d
    // kinds return one block for the whole matrix.
    EXPECT_EQ(getMat2dFp32Data(f, 3), f->data[3]);
    EXPECT_EQ(getMat2dFp32Data(f, 3)[5], 2.5f);
    EXPECT_EQ(getMat2dFp32Value(f, 3, 5), 2.5f);
    EXPECT_EQ(getMat2dFp32Rows(f), 5);
    EXPECT_EQ(getMat2dFp32Cols(f), 7);
    destroyMat2dFp32(f);

    mat2d_int32* i32 = createMat2dInt32(2, 3);
    // A value beyond 16 bits shows that this kind keeps the full int, unlike the 16-bit kinds
    // below.
    setMat2dInt32Value(i32, 1, 2, -70000);
    EXPECT_EQ(getMat2dInt32Value(i32, 1, 2), -70000);
    EXPECT_EQ(getMat2dInt32Data(i32, 1)[2], -70000);
    destroyMat2dInt32(i32);

    mat1d_short* s1 = createMat1dInt16(2, 3);
    setMat1dInt16Value(s1, 0, 0, 70000);
    // The setter takes an int and keeps 70000 - 65536 = 4464 without reporting an error.
    EXPECT_EQ(getMat1dInt16Value(s1, 0, 0), 4464); // low 16 bits of 70000
    setMat1dInt16Value(s1, 1, 1, -2);
    EXPECT_EQ(getMat1dInt16Data(s1)[4], -2);
    destroyMat1dInt16(s1);

    mat2d_short* s2 = createMat2dInt16(2, 3);
    setMat2dInt16Value(s2, 1, 2, 70000);
    EXPECT_EQ(getMat2dInt16Value(s2, 1, 2), 4464);
    destroyMat2dInt16(s2);

    // A matrix without rows still gets a handle that keeps its sizes, but its data pointer is
    // null. Check the rows before using the data.
    mat1d_fp32* z = createMat1dFp32(0, 10);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(getMat1dFp32Rows(z), 0);
    EXPECT_EQ(getMat1dFp32Cols(z), 10);
    EXPECT_EQ(getMat1dFp32Data(z), nullptr);
    destroyMat1dFp32(z);

    mat1d_fp32* g = createMat1dFp32(2, 3);
    setMat1dFp32Value(g, 1, 1, 4.0f);
    EXPECT_EQ(getMat1dFp32Data(g)[4], 4.0f);
    destroyMat1dFp32(g);

    vec_fp32* v = createVecFp32(4);
    EXPECT_EQ(getVecFp32Len(v), 4);
    setVecFp32Value(v, 3, 1.5f);
    EXPECT_EQ(getVecFp32Data(v)[3], 1.5f);
    EXPECT_EQ(getVecFp32Value(v, 3), 1.5f);
    destroyVecFp32(v);
}

TEST(CInterface, FrameRecordGetters)
{
    EngMapResult* frame = createResultHandle(64, 48, 480, 640, 1024);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(getResEngMap(frame)->rows, 64);
    EXPECT_EQ(getResEngMap(frame)->cols, 48);
    // The spectrum length follows from the FFT length: 1024 / 2 + 1 = 513.
    EXPECT_EQ(getPowerSpec(frame)->len, 513);
    frame->maxSpl = {2.0f, 3, 4};
    frame->minSplExtern = {-1.0f, 5, 6};
    frame->median = 0.5f;
    frame->distance = 7.0f;
    // Fields are value, row, column, id, track count and track flag. The getter below hands out
    // just the first three, as an fpoint2d.
    frame->peaks.push_back({9.0f, 1, 2, 3, 4, true});
    frame->peaks.push_back({8.0f, 5, 6, 0, 0, false});
    EXPECT_EQ(getMaxSpl(frame).row, 3);
    EXPECT_EQ(getMinSplExtern(frame).value, -1.0f);
    EXPECT_EQ(getMedian(frame), 0.5f);
    EXPECT_EQ(getDistance(frame), 7.0f);
    EXPECT_EQ(getPeaksNum(frame), 2);
    const fpoint2d p = getPeaksValue(frame, 1);
    EXPECT_EQ(p.value, 8.0f);
    EXPECT_EQ(p.row, 5);
    EXPECT_EQ(p.col, 6);
    // One below and one past the valid indexes 0 and 1: both return a zero point. A caller cannot
    // tell that from a real peak of zero at the origin, so ask getPeaksNum first.
    for (int index : {-1, 2}) {
        const fpoint2d none = getPeaksValue(frame, index);
        EXPECT_EQ(none.value, 0.0f);
        EXPECT_EQ(none.row, 0);
        EXPECT_EQ(none.col, 0);
    }
    releaseResultHandle(frame);
}

// The application looks these up by name in the built library: a name that
// drifts (even a well-meant spelling fix) breaks it at run time.
TEST(CInterface, ExportedNames)
{
    const std::vector<std::string> names = {
        "Version", "initLogging", "setLogFolder",
        "createVecFp32", "destroyVecFp32", "getVecFp32Len", "getVecFp32Data", "getVecFp32Value", "setVecFp32Value",
        "createResultHandle", "releaseResultHandle", "getResEngMap", "getPowerSpec", "getMaxSpl", "getMinSpl",
        "getMedian", "getMaxSplExtern", "getMinSplExtern", "getDistance", "getPeaksNum", "getPeaksValue",
        "CreateDoaObject", "ReleaseDoaObject", "DoaObjectInit", "DoaObjectSetDynamic", "DoaObjectGetDynamic",
        "DoaObjectSetMinPreSdLever", "DoaObjectGetMinPreSdLever", "DoaObjectSetRadius", "DoaObjectGetRadius",
        "DoaObjectSetPalletId", "DoaObjectGetPalletId", "DoaObjectSetCursorNum", "DoaObjectGetCursorNum",
        "DoaObjectSetMultCursorEnable", "DoaObjectGetMultCursorEnable", "DoaObjectSetIsImagerOutSideRadiusShow",
        "DoaObjectGetIsImagerOutSideRadiusShow", "DoaObjectUpdateImagerRGB", "DoaObjectSetImageScale",
        "DoaObjectGetImageScale",
        "createResultSerializeHandle", "getIsOpenFileComplete", "destoryResultSerializeHandle", "getResultFrame",
        "getResRows", "getResCols", "getImgRows", "getImgCols", "getFFTLen", "getResultHandleFromIndex",
        "getResultFileVersion",
    };
    std::vector<std::string> all = names;
    // Each matrix family has the same seven functions, so 6 * 7 = 42 names are built here, such as
    // getMat2dFp32Rows.
    for (const char* family : {"Mat2dFp32", "Mat2dInt32", "Mat1dUint8", "Mat1dFp32", "Mat1dInt16", "Mat2dInt16"})
        for (const char* pattern : {"create%s", "destroy%s", "get%sRows", "get%sCols", "get%sData", "get%sValue",
                                    "set%sValue"}) {
            char name[64];
            std::snprintf(name, sizeof name, pattern, family);
            all.push_back(name);
        }
    // Guards the list itself: a name dropped or added by mistake changes the total of 94. Change
    // the matching term when the interface grows.
    EXPECT_EQ(all.size(), 3u + 6u + 12u + 20u + 11u + 42u);

    void* lib = dlopen(QALDOAHANDLE_LIBRARY_FILE, RTLD_LAZY | RTLD_LOCAL);
    // Without the library each lookup would be pointless, so this one stops the test; the lookups
    // below use EXPECT and report all missing names in one run.
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const std::string& name : all)
        EXPECT_NE(dlsym(lib, name.c_str()), nullptr) << name;
    dlclose(lib);
}

} // namespace
