// Import of second-generation archives: a hostile archive for every code,
// identity and duplicates, and what a failed import leaves behind.

#include "dc_fixture.h"
#include "../files/held_sync.h"

#include "native/qal_doa_native.h"
#include "samplegen/sample_gen.h"
#include "testsupport/loop_gap.h"
#include "utils/qal_import_result.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>

using Code = QALQdatFileImportErrorCode;
using S = QALScenarioSceneModeType;

namespace {

samplegen::SecondGenerationSpec spec(const QString& name, samplegen::Media media = samplegen::Media::image)
{
    samplegen::SecondGenerationSpec s;
    s.fileName = name;
    s.media = media;
    s.seconds = 0.2;
    s.frames = 2;
    return s;
}

// Every file below `folder`, relative.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

class ImportTest : public DataCentreTest {
protected:
    Code import(const QString& path)
    {
        std::optional<Code> result;
        v1->importData(path, [&](Code c) { result = c; });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
        return result.value_or(Code::unknown);
    }
    // An archive at `name` holding the members of `s`, changed by `edit`.
    QString archive(const QString& fileName, const samplegen::SecondGenerationSpec& s,
                    const std::function<void(samplegen::Members&)>& edit = {})
    {
        samplegen::Members m = samplegen::secondGenerationMembers(s);
        if (edit)
            edit(m);
        const QString path = dir.file("in/" + fileName);
        QDir().mkpath(dir.file("in"));
        EXPECT_TRUE(samplegen::writeZip(path, m));
        return path;
    }
    // Nothing of failed imports is left in the work directory.
    void expectNothingLeft(const QStringList& keep = {})
    {
        QStringList records = QDir(QALDataController::recordsDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        records.sort();
        EXPECT_EQ(records, keep);
        EXPECT_TRUE(filesBelow(QALDataController::stagingDir()).isEmpty());
    }
};

TEST_F(ImportTest, CodeTable)
{
    using M = samplegen::Members;
    struct Case {
        const char* name;
        QString file;
        samplegen::SecondGenerationSpec s;
        std::function<void(M&)> edit;
        Code code;
    };
    const auto drop = [](const QString& member) { return [member](M& m) { m.erase(member); }; };
    const std::vector<Case> cases = {
        {"capital extension", "E1.QDAT", spec("E1"), {}, Code::formatError},
        {"no extension", "E2", spec("E2"), {}, Code::formatError},
        {"no info.json", "E3.qdat", spec("E3"), drop("info.json"), Code::infoJsonNotFound},
        {"info.json not JSON", "E4.qdat", spec("E4"), [](M& m) { m["info.json"] = "{nope"; }, Code::unknown},
        {"fileName leaves the folder", "E5.qdat", spec("E5"),
         [](M& m) { m["info.json"] = R"({"fileName":"../../escape"})"; }, Code::unknown},
        {"fileName with a separator", "E6.qdat", spec("E6"), [](M& m) { m["info.json"] = R"({"fileName":"a/b"})"; },
         Code::unknown},
        {"no thumbnail", "E7.qdat", spec("E7"), drop(".thumbnail.jpg"), Code::thumbnailNotFound},
        {"no wav", "E8.qdat", spec("E8"), drop("E8.wav"), Code::wavNotFound},
        {"no doa", "E9.qdat", spec("E9"), drop("E9.doa"), Code::doaDataNotFound},
        {"thumbnail checked first", "E10.qdat", spec("E10"),
         [](M& m) {
             m.erase(".thumbnail.jpg");
             m.erase("E10.doa");
         },
         Code::thumbnailNotFound},
        {"video without camera video", "E11.qdat", spec("E11", samplegen::Media::video), drop("E11_ccd.mp4"),
         Code::cameraVideoNotFound},
        {"image without cloud picture", "E12.qdat", spec("E12"),
         [](M& m) {
             m.erase("E12_0.jpg");
             m.erase("E12_1.jpg");
         },
         Code::doaImgNotFound},
        {"image without camera picture", "E13.qdat", spec("E13"), drop("E13_1.jpg"), Code::cameraImgNotFound},
        {"entry leaving the archive's folder", "E14.qdat", spec("E14"),
         [](M& m) {
             m["../outside.txt"] = "x";
             m.erase("E14.wav");
         },
         Code::wavNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = archive(c.file, c.s, c.edit);
        EXPECT_EQ(import(path), c.code);
        expectNothingLeft();
    }
    EXPECT_FALSE(QFileInfo::exists(dir.file("escape")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("outside.txt")));
    EXPECT_FALSE(QFileInfo::exists(work() + "/outside.txt"));

    // Not an archive at all, and a missing file: told as missing, not as an
    // archive that fails to unpack.
    QFile junk(dir.file("in/J.qdat"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is not a zip archive");
    junk.close();
    EXPECT_EQ(import(junk.fileName()), Code::decompressionFailed);
    EXPECT_EQ(import(dir.file("in/missing.qdat")), Code::notFound);
    expectNothingLeft();
    EXPECT_TRUE(v1->newDataMap.isEmpty());
}

TEST_F(ImportTest, ImagesAndVideosOfEveryScene)
{
    const QString set = dir.file("set");
    const QStringList archives = testsupport::aside([&] { return samplegen::generateSecondGenerationSet(set); });
    ASSERT_EQ(archives.size(), 12);
    std::optional<QList<QALImportResult>> failures;
    ASSERT_TRUE(v1->importBatch(archives, [&](QList<QALImportResult> f) { failures = f; }));
    EXPECT_FALSE(v1->importBatch(archives, {})) << "a second batch is refused while one runs";
    ASSERT_TRUE(waitFor([&] { return failures.has_value(); }));
    EXPECT_TRUE(failures->isEmpty());
    EXPECT_EQ(v1->importedLength(), 12);
    EXPECT_EQ(v1->importedImgDataNums(), 6);
    EXPECT_EQ(v1->importedVideoDataNums(), 6);
    EXPECT_FALSE(v1->isImporting.get());
    for (const auto& r : v1->importedDataMap.get().records()) {
        EXPECT_EQ(r->dataDir, QALDataController::recordsDir() + "/" + r->fileName);
        EXPECT_TRUE(r->isSelected.get());
    }
    EXPECT_EQ(v1->selectedDataList.gasList.get().size(), 2);
    // The second batch, once the first is over: every file repeated.
    std::optional<QList<QALImportResult>> again;
    ASSERT_TRUE(v1->importBatch(archives.mid(0, 2), [&](QList<QALImportResult> f) { again = f; }));
    ASSERT_TRUE(waitFor([&] { return again.has_value(); }));
    ASSERT_EQ(again->size(), 2);
    EXPECT_EQ(again->at(0), (QALImportResult{archives[0], Code::repetitious}));
    QStringList keys = v1->importedDataMap.get().keys();
    keys.sort();
    expectNothingLeft(keys);
}

TEST_F(ImportTest, IdentityIsTheMeasurementsFileName)
{
    // An archive renamed by the user: the folder and key come from info.json.
    const QString renamed = archive("copy of F1.qdat", spec("F1"));
    EXPECT_EQ(import(renamed), Code::ok);
    ASSERT_TRUE(v1->newDataMap.contains("F1"));
    const QString folder = QALDataController::recordsDir() + "/F1";
    EXPECT_EQ(v1->newDataMap.value("F1")->dataDir, folder);
    v1->refresh();
    const QStringList before = filesBelow(folder);
    ASSERT_FALSE(before.isEmpty());

    // The original beside the copy, and the copy once more: both repeated,
    // and the live record's folder is untouched.
    EXPECT_EQ(import(archive("F1.qdat", spec("F1"))), Code::repetitious);
    EXPECT_EQ(import(renamed), Code::repetitious);
    EXPECT_EQ(filesBelow(folder), before);

    // Two archives of one batch naming the same measurement.
    EXPECT_EQ(import(archive("F2.qdat", spec("F2"))), Code::ok);
    EXPECT_EQ(import(archive("other F2.qdat", spec("F2"))), Code::repetitious);

    // A name with two dots keeps the part before the last; a measurement
    // without a name is refused by the record's reader.
    EXPECT_EQ(import(archive("a.b.qdat", spec("a.b"))), Code::ok);
    EXPECT_TRUE(v1->newDataMap.contains("a.b"));
    EXPECT_EQ(import(archive("G.qdat", spec("G"), [](samplegen::Members& m) {
                  QByteArray json = m["info.json"];
                  json.replace("\"fileName\":\"G\"", "\"fileName\":\"\"");
                  m["info.json"] = json;
              })),
              Code::unknown);
    EXPECT_FALSE(v1->newDataMap.contains("G"));
    // A blank may open a name; one at its end is refused (Windows drops it).
    EXPECT_EQ(import(archive(" lead.qdat", spec(" lead"))), Code::ok);
    EXPECT_TRUE(v1->newDataMap.contains(" lead"));
    EXPECT_EQ(import(archive("trail .qdat", spec("trail "))), Code::unknown);
    v1->refresh();
    expectNothingLeft({" lead", "F1", "F2", "a.b"});
    EXPECT_TRUE(QFileInfo::exists(renamed)) << "the user's archive stays";
}

// A map that cannot be read does not fail the import, but the user is told
// which records have none once the batch's maps are read.
TEST_F(ImportTest, RecordsWithoutAReadableMapAreNamedOnceTheMapsAreRead)
{
    using M = samplegen::Members;
    QList<QALImportResult> told;
    int calls = 0;
    v1->onUnreadableMaps = [&](const QList<QALImportResult>& records) {
        told = records;
        ++calls;
    };
    const auto halve = [](const QString& member) {
        return [member](M& m) { m[member] = m[member].left(m[member].size() / 2); };
    };
    const QStringList paths = {
        archive("Good.qdat", spec("Good")),
        archive("CutDoa.qdat", spec("CutDoa"), halve("CutDoa.doa")),
        archive("JunkDoa.qdat", spec("JunkDoa"), [](M& m) { m["JunkDoa.doa"] = QByteArray(4096, 'j'); }),
        archive("CutWav.qdat", spec("CutWav"), halve("CutWav.wav")),
    };
    std::optional<QList<QALImportResult>> failures;
    ASSERT_TRUE(v1->importBatch(paths, [&](QList<QALImportResult> f) { failures = f; }));
    ASSERT_TRUE(waitFor([&] { return failures.has_value() && v1->pendingDoaLoads.get() == 0; }));
    EXPECT_TRUE(failures->isEmpty());
    EXPECT_EQ(v1->importedLength(), 4);
    ASSERT_EQ(calls, 1);
    QStringList named;
    for (const QALImportResult& r : told) {
        named << r.filePath;
        EXPECT_EQ(r.code, Code::doaDataNotFound);
    }
    named.sort();
    // The map comes from the .doa alone: a cut .wav leaves it readable.
    EXPECT_EQ(named, (QStringList{paths[1], paths[2]}));
    for (const char* readable : {"Good", "CutWav"})
        EXPECT_FALSE(v1->importedDataMap.get().value(readable)->doaImage.get().isNull()) << readable;
}

// Without the signal-processing library no map can be read: the user is
// told once that the analysis is not there, and no file of theirs is blamed,
// however many records and batches come.
TEST_F(ImportTest, WithoutTheAnalysisLibraryTheUserIsToldOnceAndNoFileIsBlamed)
{
    struct Restore {
        std::unique_ptr<QALDoaNativeLibrary> real;
        ~Restore() { QALConfig::replaceDoa(std::move(real)); }
    } restore{QALConfig::replaceDoa(std::make_unique<QALDoaNativeLibrary>(nullptr))};
    QList<QALImportResult> blamed;
    int told = 0;
    v1->onUnreadableMaps = [&](const QList<QALImportResult>& records) { blamed += records; };
    v1->onAnalysisUnavailable = [&] { ++told; };
    const QList<QStringList> batches = {{archive("NoLibA.qdat", spec("NoLibA")), archive("NoLibB.qdat", spec("NoLibB"))},
                                        {archive("NoLibC.qdat", spec("NoLibC"))}};
    for (const QStringList& batch : batches) {
        std::optional<QList<QALImportResult>> failures;
        ASSERT_TRUE(v1->importBatch(batch, [&](QList<QALImportResult> f) { failures = f; }));
        ASSERT_TRUE(waitFor([&] { return failures.has_value() && v1->pendingDoaLoads.get() == 0; }));
        EXPECT_TRUE(failures->isEmpty());
    }
    EXPECT_EQ(v1->importedLength(), 3);
    EXPECT_TRUE(blamed.isEmpty()) << blamed.size() << " records listed as missing their algorithm data";
    EXPECT_EQ(told, 1);
}

TEST(DoaLoadLimit, FollowsTheCoresAndTheMemoryOfTheFrameStores)
{
    const qint64 MiB = qint64(1) << 20;
    struct Case {
        int cores;
        qint64 freeBytes, perRead;
        int limit;
    } cases[] = {
        {8, 16384 * MiB, 1 * MiB, 64},   // small maps: the cores decide
        {8, 1024 * MiB, 100 * MiB, 2},   // large maps: a quarter of the memory decides
        {2, 16384 * MiB, 1 * MiB, 16},
        {8, 10 * MiB, 100 * MiB, 1},     // never none
        {0, 16384 * MiB, 1 * MiB, 8},    // an unknown core count counts as one
        {8, -1, 1 * MiB, 64},            // unknown memory: the cores decide
        // A small map's reader still holds a whole scratch file.
        {8, 1024 * MiB, QALDataController::doaReadCost(200 * 1024), 15},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QALDataController::doaLoadLimit(c.cores, c.freeBytes, c.perRead), c.limit)
            << c.cores << " " << c.freeBytes << " " << c.perRead;
}

TEST(DoaLoadLimit, AReadCostsItsFileAndItsScratchFiles)
{
    const qint64 MiB = qint64(1) << 20;
    const struct {
        qint64 file, cost;
    } cases[] = {
        {0, 16 * MiB},                        // unreadable: the reader still makes its store
        {200 * 1024, 200 * 1024 + 16 * MiB},
        {16 * MiB, 32 * MiB},
        {16 * MiB + 1, 16 * MiB + 1 + 32 * MiB}, // one byte more: a second scratch file
        {-1, 16 * MiB},                       // size unknown
    };
    for (const auto& c : cases)
        EXPECT_EQ(QALDataController::doaReadCost(c.file), c.cost) << c.file;
}

TEST_F(ImportTest, LimitsAndDiskSpace)
{
    for (int i = 0; i < QALDataController::kMaxImages; ++i)
        addV1(QString("img%1").arg(i), S::base);
    EXPECT_EQ(import(archive("I.qdat", spec("I"))), Code::imgDataExceeded);
    for (int i = 0; i < QALDataController::kMaxVideos; ++i) {
        auto r = std::make_shared<QALDataImageV1>(QString("v%1").arg(i), "", dir.file("v"), QALDataFileType::video);
        v1->newDataMap.insert(r->fileName, r);
    }
    EXPECT_EQ(import(archive("V.qdat", spec("V", samplegen::Media::video))), Code::videoDataExceeded);
    expectNothingLeft();

    disk->bytes = (qint64(1) << 30) - 1;
    EXPECT_EQ(import(archive("D.qdat", spec("D"))), Code::workDiskSpaceNotEnough);
    EXPECT_TRUE(filesBelow(QALDataController::stagingDir()).isEmpty());
    disk->bytes = qint64(1) << 30;
    v1->newDataMap.clear();
    EXPECT_EQ(import(archive("D.qdat", spec("D"))), Code::ok);
}

TEST_F(ImportTest, ImportsNeverOverlapAndBatchesAreGuarded)
{
    const QString a = archive("A1.qdat", spec("A1"));
    const QString b = archive("B1.qdat", spec("B1"));
    QStringList order;
    v1->importData(a, [&](Code c) { order << "A1:" + qalEnumName(c); });
    v1->importData(b, [&](Code c) { order << "B1:" + qalEnumName(c); });
    EXPECT_TRUE(v1->isImporting.get());
    ASSERT_TRUE(waitFor([&] { return order.size() == 2; }));
    EXPECT_EQ(order, QStringList({"A1:ok", "B1:ok"}));
    EXPECT_FALSE(v1->isImporting.get());

    QALImportBatchGuard held = v1->tryBeginImportBatch();
    ASSERT_TRUE(held);
    EXPECT_FALSE(v1->tryBeginImportBatch());
    EXPECT_FALSE(v1->importBatch({a}, {}));
    held.reset();
    EXPECT_TRUE(v1->tryBeginImportBatch());
}

// The copy the player plays is synced off the window's thread, and the
// record joins the data centre only once that copy has landed.
TEST_F(ImportTest, ThePlaybackCopyLandsOffTheWindowsThread)
{
    const QString path = archive("P1.qdat", spec("P1"));
    HeldSync drive(QStringLiteral("P1_new.wav"), 0);
    std::optional<Code> result;
    v1->importData(path, [&](Code c) { result = c; });
    ASSERT_TRUE(waitFor([&] { return drive.syncs() > 0; }));
    EXPECT_NE(drive.syncedOn(), QThread::currentThread()) << "the copy was synced on the window's thread";
    // Time for an answer that must not come while the copy is held.
    stillAfter(std::chrono::milliseconds(100));
    EXPECT_FALSE(result.has_value()) << "the import ended before its copy landed";
    EXPECT_TRUE(v1->newDataMap.isEmpty());
    drive.release();
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(*result, Code::ok);
    const auto records = v1->newDataMap.records();
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(QFileInfo(records.first()->newWavFullName()).isFile());
}
