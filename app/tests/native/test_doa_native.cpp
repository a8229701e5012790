/*
 * Checks the binding QALDoaNativeLibrary, which finds the exports of a native library by name and
 * calls them with converted arguments. In the first tests a table of fake functions stands in for
 * the library: the binding asks the table's lookup for an address, calls it, and the fake notes
 * its arguments in the global record calls, which the test reads back. Other tests open the real
 * library or a name that cannot be found. The binding held by QALConfig is shared by the whole
 * process, so the tests that replace it put the previous one back.
 */
#include "cfg/qal_config.h"
#include "devices/imager/data/qal_data_tools.h"
#include "native/qal_doa_native.h"

#include "../cfg/log_capture.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// A fake library: a handful of exports that record what reached them.
struct FakeCalls {
    // Slot 0 is set to 1 when the call arrives, and slots 1 to 4 hold the four numbers in the
    // order received.
    int initArgs[5] = {};
    int matRows = 0, matCols = 0;
    float dynamic = 0.0f;
    // Starts at -1, so a call that never arrived cannot pass for either off (0) or on (1).
    int multCursor = -1;
    QByteArray modelDir;
} calls;

int fakeMarker = 0;

extern "C" {
void* fakeCreateDoaObject() { return &fakeMarker; }
int fakeDoaObjectInit(void*, int a, int b, int c, int d)
{
    calls.initArgs[0] = 1;
    calls.initArgs[1] = a;
    calls.initArgs[2] = b;
    calls.initArgs[3] = c;
    calls.initArgs[4] = d;
    return 1;
}
mat1d_uint8* fakeCreateMat1dUint8(int rows, int cols)
{
    calls.matRows = rows;
    calls.matCols = cols;
    return nullptr;
}
void fakeSetDynamic(void*, float dB) { calls.dynamic = dB; }
void fakeSetMultCursor(void*, int on) { calls.multCursor = on; }
// Gives the three fields different values derived from the index, so a swapped or lost field
// shows: index 2 gives 0.5, 5 and -7. Multiples of 0.25 are exact in a float, which allows plain
// equality.
fpoint2d fakeGetPeaksValue(void*, int index) { return {0.25f * static_cast<float>(index), index + 3, -7}; }
void* fakeCreatePRPD(const char* dir)
{
    // The assignment copies the text, so the path can be compared after the caller's buffer is
    // gone.
    calls.modelDir = dir;
    return &fakeMarker;
}
float fakeGetLeak(void*) { return 12.5f; }
}

struct FakeTable {
    std::map<std::string, void*> exports{
        {"CreateDoaObject", reinterpret_cast<void*>(&fakeCreateDoaObject)},
        {"DoaObjectInit", reinterpret_cast<void*>(&fakeDoaObjectInit)},
        {"createMat1dUint8", reinterpret_cast<void*>(&fakeCreateMat1dUint8)},
        {"DoaObjectSetDynamic", reinterpret_cast<void*>(&fakeSetDynamic)},
        {"DoaObjectSetMultCursorEnable", reinterpret_cast<void*>(&fakeSetMultCursor)},
        {"getPeaksValue", reinterpret_cast<void*>(&fakeGetPeaksValue)},
        {"CreatePRPDHandle", reinterpret_cast<void*>(&fakeCreatePRPD)},
        {"GasLeakGetGetLeak", reinterpret_cast<void*>(&fakeGetLeak)},
    };
    // Counts requests before the table is searched, so names without an export are counted too.
    std::map<std::string, int> lookups;

    QALDoaNativeLibrary::SymbolLookup lookup()
    {
        // The function keeps a pointer to this table, so the table must outlive the binding; the
        // tests declare it first for that reason.
        return [this](const char* name) -> void* {
            ++lookups[name];
            auto it = exports.find(name);
            return it == exports.end() ? nullptr : it->second;
        };
    }
};

TEST(DoaNative, LooksEachExportUpOnceOnFirstUse)
{
    FakeTable table;
    QALDoaNativeLibrary lib(table.lookup());
    EXPECT_TRUE(table.lookups.empty());
    EXPECT_EQ(lib.CreateDoaObject(), &fakeMarker);
    EXPECT_EQ(lib.CreateDoaObject(), &fakeMarker);
    EXPECT_EQ(table.lookups, (std::map<std::string, int>{{"CreateDoaObject", 1}}));
}

TEST(DoaNative, ConvertsArgumentsAndFillsConstants)
{
    FakeTable table;
    QALDoaNativeLibrary lib(table.lookup());
    calls = {};
    EXPECT_EQ(lib.DoaObjectInit(&fakeMarker), 1);
    // The caller passes only the handle; 64, 48, 960 and 600 come from the binding.
    EXPECT_EQ(std::vector<int>(calls.initArgs, calls.initArgs + 5), (std::vector<int>{1, 64, 48, 960, 600}));
    lib.createMat1dUint8(2880);
    EXPECT_EQ(calls.matRows, 600);
    // A row of 2880 bytes holds 960 pixels of three bytes.
    EXPECT_EQ(calls.matCols, 2880);
    lib.DoaObjectSetDynamic(&fakeMarker, 0.1);
    EXPECT_EQ(calls.dynamic, 0.1f);
    lib.DoaObjectSetMultCursorEnable(&fakeMarker, true);
    EXPECT_EQ(calls.multCursor, 1);
    lib.DoaObjectSetMultCursorEnable(&fakeMarker, false);
    EXPECT_EQ(calls.multCursor, 0);
    lib.CreatePRPDHandle(QString::fromUtf8("/tmp/模型 dir"));
    EXPECT_EQ(calls.modelDir, QByteArray("/tmp/模型 dir"));
    EXPECT_DOUBLE_EQ(lib.GasLeakGetGetLeak(&fakeMarker), 12.5);

    // The 12-byte record comes back by value, whole.
    const fpoint2d p = lib.getPeaksValue(&fakeMarker, 2);
    EXPECT_EQ(p.value, 0.5f);
    EXPECT_EQ(p.row, 5);
    EXPECT_EQ(p.col, -7);
}

TEST(DoaNative, MissingExportIsNamedOnceAndGivesTheNeutralResult)
{
    LogCapture log;
    FakeTable table;
    QALDoaNativeLibrary lib(table.lookup());
    // The fake table has no such name. Two calls but one lookup and one log line show that the
    // failed lookup is remembered as well.
    EXPECT_EQ(lib.getResultFrame(&fakeMarker), 0);
    EXPECT_EQ(lib.getResultFrame(&fakeMarker), 0);
    const fpoint2d p = lib.getPeaksValue(&fakeMarker, 1); // still works
    EXPECT_EQ(p.row, 4);
    EXPECT_EQ(log.count("getResultFrame"), 1);
    EXPECT_EQ(table.lookups["getResultFrame"], 1);
    EXPECT_FALSE(lib.has("getImgRows"));
    EXPECT_TRUE(lib.has("GasLeakGetGetLeak"));
}

TEST(DoaNative, MissingLibraryAnswersNeutrallyEverywhere)
{
    LogCapture log;
    // A binding object comes back even though loading fails, so callers can use it without
    // checking the pointer.
    auto lib = QALDoaNativeLibrary::open(QStringLiteral("QALDoaHandleThatIsNotThere"));
    EXPECT_FALSE(lib->isLoaded());
    EXPECT_FALSE(lib->errorString().isEmpty());
    EXPECT_TRUE(log.contains("QALDoaHandleThatIsNotThere"));
    EXPECT_EQ(lib->Version(), QString());
    EXPECT_EQ(lib->CreateDoaObject(), nullptr);
    EXPECT_EQ(lib->createMat1dUint8(2880), nullptr);
    const fpoint2d p = lib->getPeaksValue(nullptr, 0);
    EXPECT_EQ(p.value, 0.0f);
    EXPECT_EQ(p.row, 0);
    EXPECT_EQ(lib->PRPDResultGetF1(nullptr), 0.0);
    lib->DoaObjectSetDynamic(nullptr, 20.0); // no call, no crash
}

TEST(DoaNative, RealLibraryAnswersThroughTheBinding)
{
    auto lib = QALDoaNativeLibrary::open();
    ASSERT_TRUE(lib->isLoaded()) << lib->errorString().toStdString();
    EXPECT_EQ(lib->Version(), "0019");
    void* m = lib->createMat1dUint8(2880);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(lib->getMat1dUint8Rows(m), 600);
    EXPECT_EQ(lib->getMat1dUint8Cols(m), 2880);
    EXPECT_NE(lib->getMat1dUint8Data(m), nullptr);
    lib->destroyMat1dUint8(m);
}

TEST(DoaNative, ConfigHoldsOneBindingThatTestsCanReplace)
{
    QALDoaNativeLibrary* first = &QALConfig::doa();
    EXPECT_EQ(&QALConfig::doa(), first);

    FakeTable table;
    auto previous = QALConfig::replaceDoa(std::make_unique<QALDoaNativeLibrary>(table.lookup()));
    EXPECT_EQ(previous.get(), first);
    EXPECT_EQ(QALConfig::doaHandle(), &fakeMarker); // the renderer of the fake
    // The fake binding is returned here and destroyed at once, while the table it looks names up
    // in still exists.
    QALConfig::replaceDoa(std::move(previous));
    EXPECT_EQ(&QALConfig::doa(), first);
}

} // namespace

namespace {

TEST(DoaStartUp, OpensTheLibraryAndMakesTheSharedRendererAndEstimator)
{
    QALConfig::loadDoaLibrary();
    EXPECT_EQ(QALConfig::doaVersion(), "0019");
    EXPECT_NE(QALConfig::doaHandle(), nullptr);
    EXPECT_NE(QALConfig::gasLeakHandle(), nullptr);
}

TEST(DoaStartUp, WithoutTheLibraryTheToolsAnswerEmpty)
{
    LogCapture log;
    auto previous = QALConfig::replaceDoa(QALDoaNativeLibrary::open(QStringLiteral("QALDoaHandleThatIsNotThere")));
    // Has to keep the binding installed above: opening the real library here would make the handle
    // below non-null.
    QALConfig::loadDoaLibrary(); // logs and carries on
    EXPECT_TRUE(log.contains("算法库不可用"));
    EXPECT_EQ(QALConfig::doaHandle(), nullptr);
    EXPECT_TRUE(updateDoaImage(nullptr).isEmpty());
    // A non-null analyser and a full second of samples leave the missing library as the reason for
    // the empty result.
    int analyser = 0;
    EXPECT_EQ(convertPRPDwithData(QALAcquisitionCardSamplesType::k96000, QALScenarioScenePowerFrequencyType::f50,
                                  &analyser, QVector<float>(96000, 0.1f)),
              QALPRPDDataType());
    QALConfig::replaceDoa(std::move(previous));
}

} // namespace
