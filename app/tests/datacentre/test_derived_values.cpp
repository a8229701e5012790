// What a record computes from its files (leak rates and their total, cost,
// the chosen point kept among the points found) is no edit: a gas record that
// is only imported and looked at stays unmodified, whether its acoustic map
// ends loading before the import's merge or after it. An edit still marks.

#include "dc_fixture.h"

#include "devices/imager/data/qal_derived_writes.h"
#include "devices/imager/painter/qal_doa_render_queue.h"
#include "native/qal_doa_native.h"

#include "../cfg/log_capture.h"

#include "../../../tools/sample_gen/v0_exports.h"
#include "samplegen/sample_gen.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>

namespace {

// The map's reader of the real library, held back (never complete) while
// the flag is set: the test decides when a load ends. Likewise the leak
// table, told as still loading while its flag is set.
std::atomic<bool> g_holdMaps{false};
std::atomic<bool> g_holdTable{false};
QALDoaNativeLibrary* g_real = nullptr;

int heldOpenComplete(void* reader)
{
    if (g_holdMaps)
        return 0;
    using Fn = int(void*);
    auto* fn = reinterpret_cast<Fn*>(g_real->resolve("getIsOpenFileComplete"));
    return fn ? fn(reader) : 0;
}

int heldTableEntries(void* estimator)
{
    if (g_holdTable)
        return -1;
    using Fn = int(void*);
    auto* fn = reinterpret_cast<Fn*>(g_real->resolve("GasLeakGetTableEntryCount"));
    return fn ? fn(estimator) : 0;
}

void* heldLookup(const char* name)
{
    if (std::strcmp(name, "getIsOpenFileComplete") == 0)
        return reinterpret_cast<void*>(&heldOpenComplete);
    if (std::strcmp(name, "GasLeakGetTableEntryCount") == 0)
        return reinterpret_cast<void*>(&heldTableEntries);
    return g_real->resolve(name);
}

enum class MapEnds { beforeMerge, afterMerge };

struct Case {
    bool batch;
    MapEnds ends;
};

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return std::string(info.param.batch ? "Batch" : "Alone")
           + (info.param.ends == MapEnds::beforeMerge ? "MapBeforeMerge" : "MapAfterMerge");
}

const Case kCases[] = {{false, MapEnds::beforeMerge},
                       {false, MapEnds::afterMerge},
                       {true, MapEnds::beforeMerge},
                       {true, MapEnds::afterMerge}};

template <class Controller>
std::string modifiedKeys(Controller& c)
{
    QStringList keys;
    for (const auto& r : c.importedDataMap.get().records())
        if (r->isModified)
            keys << QALDataList::keyOf(*r);
    for (const auto& r : c.newDataMap.records())
        if (r->isModified)
            keys << QALDataList::keyOf(*r);
    return keys.join(' ').toStdString();
}

} // namespace

// The real reader, renderer and leak table over a work directory.
class DerivedValuesV1Base : public DataCentreTest {
protected:
    void SetUp() override
    {
        DataCentreTest::SetUp();
        // The real reader, renderer and leak table, as start-up loads them.
        ASSERT_TRUE(QALConfig::doa().isLoaded()) << QALConfig::doa().errorString().toStdString();
        m_real = QALConfig::replaceDoa(std::make_unique<QALDoaNativeLibrary>(&heldLookup));
        g_real = m_real.get();
        m_gasHandle = QALConfig::gasLeakHandle();
        QALConfig::loadDoaLibrary();
        using Count = int(void*);
        auto* entries = reinterpret_cast<Count*>(QALConfig::doa().resolve("GasLeakGetTableEntryCount"));
        ASSERT_TRUE(entries && QALConfig::gasLeakHandle());
        ASSERT_TRUE(waitFor([&] { return entries(QALConfig::gasLeakHandle()) > 0; }))
            << "no leak table";
        v1->onUnreadableMaps = [this](const QList<QALImportResult>& maps) { m_unreadable += maps; };
    }
    void TearDown() override
    {
        g_holdMaps = false;
        g_holdTable = false;
        DataCentreTest::TearDown();
        QALConfig::gasLeakHandle() = m_gasHandle;
        if (m_real)
            QALConfig::replaceDoa(std::move(m_real));
        g_real = nullptr;
    }

    // A gas photo and a gas video stored with a rate of 0 and a chosen point
    // past the points the map has; a base photo last.
    QStringList archives()
    {
        QStringList out;
        for (auto media : {samplegen::Media::image, samplegen::Media::video}) {
            samplegen::SecondGenerationSpec s;
            s.fileName = media == samplegen::Media::image ? QStringLiteral("GAS_IMG") : QStringLiteral("GAS_VID");
            s.scene = samplegen::Scene::gas;
            s.media = media;
            s.infoOverride = {{"gasLeakage", "0.0"}, {"selectedPointIndex", "5"}};
            out << samplegen::writeSecondGeneration(dir.file("in"), s);
        }
        samplegen::SecondGenerationSpec base;
        base.fileName = QStringLiteral("BASE_IMG");
        out << samplegen::writeSecondGeneration(dir.file("in"), base);
        for (const QString& a : out)
            EXPECT_FALSE(a.isEmpty());
        return out;
    }

    bool mapsEnded(const QList<std::shared_ptr<QALDataImageV1>>& records) const
    {
        for (const auto& r : records)
            if (!r->doaResultHandle || r->isDoaLoading())
                return false;
        return true;
    }

    // Every map loaded and rendered, and every retry of the rate run.
    void settle()
    {
        g_holdMaps = false;
        ASSERT_TRUE(waitFor([&] { return !v1->isImporting.get() && v1->pendingDoaLoads.get() == 0; },
                                kBatchBound));
        // Time for the rate's retries, whose marks must not come.
        stillAfter(std::chrono::milliseconds(700));
    }

    // The archives imported one by one, their maps loaded and rendered.
    void importSettled(const QStringList& paths)
    {
        for (const QString& path : paths) {
            std::optional<QALQdatFileImportErrorCode> code;
            v1->importData(path, [&](QALQdatFileImportErrorCode result) { code = result; });
            ASSERT_TRUE(waitFor([&] { return code.has_value(); }, kImportBound));
            ASSERT_EQ(*code, QALQdatFileImportErrorCode::ok) << path.toStdString();
            v1->refresh();
        }
        settle();
        ASSERT_TRUE(m_unreadable.isEmpty());
        ASSERT_EQ(modifiedKeys(*v1), "");
    }

    std::unique_ptr<QALDoaNativeLibrary> m_real;
    void* m_gasHandle = nullptr;
    QList<QALImportResult> m_unreadable;
};

class DerivedValuesV1 : public DerivedValuesV1Base, public ::testing::WithParamInterface<Case> {};

TEST_P(DerivedValuesV1, GasRecordsStayUnmodifiedWheneverTheirMapEnds)
{
    LogCapture log;
    const Case c = GetParam();
    const QStringList paths = archives();
    const bool before = c.ends == MapEnds::beforeMerge;
    g_holdMaps = !before;

    if (!c.batch) {
        for (const QString& path : paths) {
            std::optional<QALQdatFileImportErrorCode> code;
            v1->importData(path, [&](QALQdatFileImportErrorCode result) { code = result; });
            ASSERT_TRUE(waitFor([&] { return code.has_value(); }, kImportBound));
            ASSERT_EQ(*code, QALQdatFileImportErrorCode::ok) << path.toStdString();
            const auto record = v1->newDataMap.records().last();
            if (before) {
                ASSERT_TRUE(waitFor([&] { return mapsEnded({record}); }, kImportBound));
                ASSERT_TRUE(waitFor([&] { return v1->pendingDoaLoads.get() == 0; }, kImportBound))
                    << "not rendered";
            }
            v1->refresh();
        }
    } else {
        // The base photo imports last; its import waits until the gas maps
        // have ended, so that they end before the batch merges.
        const auto load = v1->recordLoader;
        v1->recordLoader = [&](QALDataImageV1& record, QString* error) {
            if (before && record.fileName == QStringLiteral("BASE_IMG")) {
                const auto gas = v1->newDataMap.records();
                EXPECT_EQ(gas.size(), 2);
                EXPECT_TRUE(waitFor([&] { return mapsEnded(gas); }, kImportBound)) << "the gas maps never ended";
            }
            return load(record, error);
        };
        std::optional<QList<QALImportResult>> failures;
        ASSERT_TRUE(v1->importBatch(paths, [&](QList<QALImportResult> f) { failures = f; }));
        ASSERT_TRUE(waitFor([&] { return failures.has_value(); }, kBatchBound));
        ASSERT_TRUE(failures->isEmpty());
        v1->recordLoader = load;
    }
    EXPECT_EQ(v1->newDataMap.size(), 0);
    ASSERT_EQ(v1->importedLength(), 3);
    if (!before) {
        for (const auto& r : v1->importedDataMap.get().records())
            EXPECT_TRUE(r->isDoaLoading()) << "the map ended before the merge";
    }
    settle();
    EXPECT_TRUE(m_unreadable.isEmpty()) << m_unreadable.first().filePath.toStdString();

    EXPECT_EQ(modifiedKeys(*v1), "");
    for (const QString& key : {QStringLiteral("GAS_IMG"), QStringLiteral("GAS_VID")}) {
        const auto r = v1->recordOf(key);
        ASSERT_TRUE(r);
        // The rate and the kept point were computed, and written quietly.
        EXPECT_GT(r->gasLeakage(), 0.0) << key.toStdString();
        EXPECT_LT(r->selectedPointIndex(), 5) << key.toStdString();
        EXPECT_FALSE(r->doaImage().isNull()) << key.toStdString();
    }

    // An edit marks its record, and the rate follows it.
    const auto gas = v1->recordOf(QStringLiteral("GAS_IMG"));
    const double rate = gas->gasLeakage();
    gas->distance.set(gas->distance() * 2.0);
    EXPECT_EQ(modifiedKeys(*v1), "GAS_IMG");
    EXPECT_NE(gas->gasLeakage(), rate);
}

INSTANTIATE_TEST_SUITE_P(Orders, DerivedValuesV1, ::testing::ValuesIn(kCases), caseName);

// The first generation has no map file to wait for: what follows the import
// is the video's frame on screen, which picks the detection point (rate,
// level, distance). Shown before and after the merge, it marks nothing.
class DerivedValuesV0 : public DataCentreTest, public ::testing::WithParamInterface<Case> {
protected:
    template <class F>
    void importAll(const QStringList& folders, bool batch, F&& beforeMerge)
    {
        if (batch) {
            // Before the last folder imports, the others wait for the merge.
            QALSubscription progress = v0->importProgress.watch([&](const double& share) {
                if (share > 0.0 && share == double(folders.size() - 1) / double(folders.size()))
                    beforeMerge();
            });
            std::optional<QList<QALImportResult>> failures;
            ASSERT_TRUE(v0->importBatch(folders, [&](QList<QALImportResult> f) { failures = f; }));
            ASSERT_TRUE(waitFor([&] { return failures.has_value(); }, kImportBound));
            ASSERT_TRUE(failures->isEmpty());
            return;
        }
        for (const QString& folder : folders) {
            std::optional<QALQdatFileImportErrorCode> code;
            v0->importData(folder, [&](QALQdatFileImportErrorCode result) { code = result; });
            ASSERT_TRUE(waitFor([&] { return code.has_value(); }, kImportBound));
            ASSERT_EQ(*code, QALQdatFileImportErrorCode::ok) << folder.toStdString();
            beforeMerge();
            v0->refresh();
        }
    }
};

TEST_P(DerivedValuesV0, GasRecordsStayUnmodifiedWheneverTheirFramesShow)
{
    LogCapture log;
    const Case c = GetParam();
    QALConfig::analysisType().set(QALAnalysisType::v0);
    QString error;
    QStringList folders;
    const QString exportDir = dir.file("export");
    for (const QString& f :
         testsupport::aside([&] { return samplegen::writeFirstGenerationExports(exportDir, &error); }))
        if (QFileInfo(f).fileName().contains(QStringLiteral("_GAS")))
            folders << f;
    ASSERT_EQ(folders.size(), 2) << error.toStdString();
    // The video first: in a batch it is filed before the last import starts.
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) {
        return a.contains(QStringLiteral("_VID")) > b.contains(QStringLiteral("_VID"));
    });
    // Saved once at a play position inside the video, so that a frame picks
    // a point; then opened again.
    importAll(folders, false, [] {});
    for (const auto& r : v0->importedDataMap.get().records())
        r->playProgressValue.set(0.37);
    std::optional<QList<QALSaveFailure>> saved;
    v0->saveImportedModified([&](QList<QALSaveFailure> f) { saved = f; });
    ASSERT_TRUE(waitFor([&] { return saved.has_value(); }) && saved->isEmpty());
    v0->clearImported();

    const auto showFrames = [&](bool merged) {
        const auto records = merged ? v0->importedDataMap.get().records() : v0->newDataMap.records();
        for (const auto& r : records)
            if (r->dataFileType == QALDataFileType::video)
                for (int frame : {3, 17, 5})
                    r->currentFrameIndex.set(frame);
    };
    const bool before = c.ends == MapEnds::beforeMerge;
    importAll(folders, c.batch, [&] {
        if (before)
            showFrames(false);
    });
    ASSERT_EQ(v0->importedLength(), 2);
    if (!before)
        showFrames(true);
    // Time for marks that must not come.
    stillAfter(std::chrono::milliseconds(100));
    EXPECT_EQ(modifiedKeys(*v0), "");
    std::shared_ptr<QALDataImageV0> video;
    for (const auto& r : v0->importedDataMap.get().records())
        if (r->dataFileType == QALDataFileType::video)
            video = r;
    ASSERT_TRUE(video);
    EXPECT_NE(video->gasLeakage(), 0.0) << "no frame picked a point";

    const QString key = QALDataList::keyOf(*video);
    video->weather.set(QStringLiteral("rain"));
    EXPECT_EQ(modifiedKeys(*v0), key.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Orders, DerivedValuesV0, ::testing::ValuesIn(kCases), caseName);

// Each way a derived value is written, on its own: a rate computed again, the
// kept point clamped to the points found, a render applied by the queue, a
// rate computed once the leak table has loaded.
class DerivedScopesV1 : public DerivedValuesV1Base {};

TEST_F(DerivedScopesV1, RateComputedAgainMarksNothing)
{
    importSettled(archives());
    const auto gas = v1->recordOf(QStringLiteral("GAS_IMG"));
    {
        const QALDerivedWrites stale = gas->derivedWrites();
        gas->gasLeakage.set(0.0);
    }
    gas->recalculateGasLeak();
    EXPECT_GT(gas->gasLeakage(), 0.0);
    EXPECT_EQ(modifiedKeys(*v1), "");
}

TEST_F(DerivedScopesV1, KeptPointClampedToThePointsFoundMarksNothing)
{
    importSettled(archives());
    const auto gas = v1->recordOf(QStringLiteral("GAS_IMG"));
    {
        const QALDerivedWrites stale = gas->derivedWrites();
        gas->selectedPointIndex.set(99);
    }
    gas->checkSelectedPointIndex();
    EXPECT_LT(gas->selectedPointIndex(), 99);
    EXPECT_EQ(modifiedKeys(*v1), "");
}

TEST_F(DerivedScopesV1, RenderAppliedByTheQueueMarksNothing)
{
    importSettled(archives());
    // No gas record: the queue's own write, the clamp of the kept point, is
    // the only one.
    const auto base = v1->recordOf(QStringLiteral("BASE_IMG"));
    {
        const QALDerivedWrites stale = base->derivedWrites();
        base->selectedPointIndex.set(99);
    }
    const quint64 id = QALDoaRenderQueue::instance().request(base.get());
    QALDoaRenderQueue::instance().waitIdle();
    ASSERT_TRUE(waitFor([&] { return QALDoaRenderQueue::instance().lastApplied(base.get()) >= id; }));
    EXPECT_LT(base->selectedPointIndex(), 99);
    EXPECT_EQ(modifiedKeys(*v1), "");
}

TEST_F(DerivedScopesV1, RateComputedWhenTheLeakTableLoadsMarksNothing)
{
    LogCapture log;
    g_holdTable = true;
    importSettled({archives().first()});
    const auto gas = v1->recordOf(QStringLiteral("GAS_IMG"));
    ASSERT_GT(log.count(QStringLiteral("气体泄漏表尚未加载完成")), 0);
    EXPECT_DOUBLE_EQ(gas->gasLeakage(), 0.0) << "a rate before the table";
    g_holdTable = false;
    ASSERT_TRUE(waitFor([&] { return gas->gasLeakage() > 0.0; })) << "the retry never computed the rate";
    EXPECT_EQ(modifiedKeys(*v1), "");
}
