/*
 * Exercises the reader of DOA result files end to end, mostly through its C handle functions and
 * in places through the class itself. A typical test builds a file from a spec, creates a reader
 * on it, waits for the background load, compares the frames with the spec, then destroys the
 * reader and counts the scratch files in the cache folder. Spare scratch chunks outlive a reader
 * and are shared by the whole process, so tests that expect an exact number of new files release
 * the spares first. Loading also leaves thread objects that need this thread's event loop for
 * their deletion.
 */
#include "QALDoaHandle/qal_doa_handle.h"
#include "QALDoaHandle/qalmemorymap.h"
#include "QALDoaHandle/qaldoaresultserialize.h"
#include "QALDoaHandle/qalengmapresult.h"
#include "qaldoaresultserialize_p.h"

#include "testsupport/doa_fixture.h"
#include "testsupport/temp_dir.h"

#include "testsupport/qt_wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <atomic>
#include <chrono>
#include <memory>

#include <pthread.h>
#include <sys/resource.h>
#include <cmath>
#include <csignal>
#include <cstring>
#include <thread>

using testsupport::DoaFileSpec;

namespace {

// The state is read afresh after the poll, so a poll that gives up yields false, as does a final
// state other than 1.
bool waitComplete(void* reader)
{
    (void)testsupport::pollFor([reader] { return getIsOpenFileComplete(reader) != 0; });
    // The worker thread objects delete themselves through this thread's event loop.
    QCoreApplication::processEvents();
    // processEvents() does not deliver deferred deletions when no event loop is running, so they
    // are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return getIsOpenFileComplete(reader) == 1;
}

// A folder that does not exist also counts as 0, and subfolders are not counted.
int filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files).size();
}

// Frames with a blob that wanders over 40 positions.
DoaFileSpec framesSpec(int count)
{
    // The 40 frames are built on the first call and copied into each spec, so a test may alter its
    // own frames without affecting later tests. Frame k equals frame k % 40: frame 40 repeats
    // frame 0, and frame 1999 repeats frame 39.
    static std::vector<testsupport::DoaFrameSpec> cycle;
    DoaFileSpec spec;
    if (cycle.empty())
        for (int k = 0; k < 40; ++k)
            cycle.push_back(testsupport::doaFrame(spec, {{1e-3f, 10.0f + k, 20.0f, 3.0f}}));
    for (int k = 0; k < count; ++k)
        spec.frames.push_back(cycle[k % 40]);
    return spec;
}

TEST(DoaReader, MissingFileCompletesEmpty)
{
    testsupport::TempDir dir;
    // The temporary byte arrays live until the end of this statement, so the path pointers are
    // valid during the call and no longer.
    void* reader = createResultSerializeHandle(dir.file("none.doa").toUtf8().constData(), dir.file("cache").toUtf8().constData());
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(waitComplete(reader));
    EXPECT_EQ(getResultFrame(reader), 0);
    // Without a file the sizes still have usable defaults, while the frame count and the version
    // stay empty.
    EXPECT_EQ(getImgRows(reader), 480);
    EXPECT_EQ(getImgCols(reader), 640);
    EXPECT_EQ(getResRows(reader), 64);
    EXPECT_EQ(getResCols(reader), 48);
    EXPECT_EQ(getFFTLen(reader), 1024);
    EXPECT_EQ(getResultHandleFromIndex(reader, 0), nullptr);
    EXPECT_STREQ(getResultFileVersion(reader), "");
    destoryResultSerializeHandle(reader);
    // A null handle must be accepted.
    destoryResultSerializeHandle(nullptr);
}

TEST(DoaReader, ReadsAGeneratedFile)
{
    testsupport::TempDir dir;
    QALMemoryMap::releaseSpareChunks(); // its scratch file made anew
    DoaFileSpec spec = framesSpec(5);
    spec.version = "0123456789012345678901234567890123456789"; // 40 characters
    spec.imgRows = 600;
    spec.imgCols = 960;
    // Gives one frame a peak list of its own, to be read back below. The third number is the
    // column, 12.
    spec.frames[3].peaks = {{2e-3f, 11, 12, 1, 2, 1}};
    const QString path = dir.file("m.doa");
    ASSERT_TRUE(testsupport::writeDoaFile(path, spec));
    void* reader = createResultSerializeHandle(path.toUtf8().constData(), dir.file("cache").toUtf8().constData());
    ASSERT_TRUE(waitComplete(reader));
    ASSERT_EQ(getResultFrame(reader), 5);
    EXPECT_EQ(getImgRows(reader), 600);
    EXPECT_EQ(getImgCols(reader), 960);
    // The 40 characters come back cut to the first 31.
    EXPECT_STREQ(getResultFileVersion(reader), "0123456789012345678901234567890");
    // With 5 frames the valid indices are 0 to 4; the nearest index on either side must give null.
    EXPECT_EQ(getResultHandleFromIndex(reader, -1), nullptr);
    EXPECT_EQ(getResultHandleFromIndex(reader, 5), nullptr);
    for (int k = 0; k < 5; ++k) {
        EngMapResult* f = getResultHandleFromIndex(reader, k);
        ASSERT_NE(f, nullptr);
        // The spec keeps the map as one flat array, row after row, while the result has a pointer
        // per row. Row r therefore starts at r * 48, and 48 * 4 is its size in bytes.
        for (int r = 0; r < 64; ++r)
            ASSERT_EQ(std::memcmp(f->ResEngMap->data[r], spec.frames[k].map.data() + r * 48, 48 * 4), 0);
        // An FFT length of 1024 gives 1024 / 2 + 1 = 513 spectrum values.
        ASSERT_EQ(std::memcmp(f->PowerSpec->data, spec.frames[k].spectrum.data(), 513 * 4), 0);
    }
    EngMapResult* f = getResultHandleFromIndex(reader, 3);
    ASSERT_EQ(getPeaksNum(f), 1);
    EXPECT_EQ(getPeaksValue(f, 0).col, 12);
    EXPECT_EQ(filesIn(dir.file("cache")), 1);
    destoryResultSerializeHandle(reader);
    EXPECT_EQ(filesIn(dir.file("cache")), 0);
    EXPECT_TRUE(QDir(dir.file("cache")).exists()); // the folder itself stays
}

TEST(DoaReader, WriterRoundTrip)
{
    testsupport::TempDir dir;
    const QString path = dir.file("w.doa");
    std::vector<EngMapResult*> written;
    QALDoaResultSerialize writer(dir.file("cache"));
    // An FFT length of 16 means 16 / 2 + 1 = 9 spectrum values, the count filled and compared
    // below.
    writer.startSave(path, 8, 6, 480, 640, 16);
    for (int k = 0; k < 3; ++k) {
        EngMapResult* f = createResultHandle(8, 6, 480, 640, 16);
        // The values depend on row, column and frame number, so swapped rows or frames would show
        // up in the comparison.
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 6; ++c)
                f->ResEngMap->data[r][c] = std::sin(0.37f * (r * 6 + c + k)) * 1e-3f;
        for (int i = 0; i < 9; ++i)
            f->PowerSpec->data[i] = 1.0f / (i + 1 + k);
        f->maxSpl = {0.123456789f, 3, 4};
        f->median = 1.0f / 3.0f;
        f->firstPointInRadius = k == 1;
        f->peaks = {{7.5e-4f, 1, 2, 3, 4, true}};
        writer.Save(f);
        // The frames stay owned by the test: they are compared with what was read, then released
        // at the end.
        written.push_back(f);
    }
    // The writer still exists at this point, so the saved frames have to be readable from the file
    // without its destructor having run.
    QALDoaResultSerialize reader(dir.file("cache"));
    reader.openResultFile(path);
    // The C functions accept the address of the class object as their handle.
    void* handle = &reader;
    ASSERT_TRUE(waitComplete(handle));
    ASSERT_EQ(reader.getResultFrame(), 3);
    // Opening this missing file would give 0 frames, so the unchanged count of 3 shows that the
    // call had no effect.
    reader.openResultFile(dir.file("other.doa")); // one file per reader: ignored
    EXPECT_TRUE(reader.IsOpenFileComplete());
    EXPECT_EQ(reader.getResultFrame(), 3);
    EXPECT_EQ(reader.getFileVersion(), QString("0015"));
    EXPECT_EQ(reader.getFFTLen(), 16);
    for (int k = 0; k < 3; ++k) {
        const EngMapResult* in = written[k];
        const EngMapResult* out = reader.getResultFromIndex(k);
        // Map and spectrum must survive bit for bit, unlike the fields stored as text, which are
        // compared at their shortened precision.
        for (int r = 0; r < 8; ++r)
            ASSERT_EQ(std::memcmp(in->ResEngMap->data[r], out->ResEngMap->data[r], 6 * 4), 0);
        ASSERT_EQ(std::memcmp(in->PowerSpec->data, out->PowerSpec->data, 9 * 4), 0);
        EXPECT_FLOAT_EQ(out->maxSpl.value, 0.123457f); // text keeps 6 significant digits
        EXPECT_EQ(out->maxSpl.col, 4);
        EXPECT_FLOAT_EQ(out->median, 0.333333f);
        EXPECT_EQ(out->firstPointInRadius, k == 1);
        ASSERT_EQ(out->peaks.size(), 1u);
        EXPECT_TRUE(out->peaks[0].trackFlag);
        EXPECT_EQ(out->peaks[0].trackCount, 4);
    }
    for (EngMapResult* f : written)
        releaseResultHandle(f);
}

TEST(DoaReader, EmptyCacheFolderIsTheCurrentDirectorysCache)
{
    testsupport::TempDir dir;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    void* reader = createResultSerializeHandle("missing.doa", "");
    // Checked before waiting for the load, so the folder must exist as soon as the create call
    // returns.
    EXPECT_TRUE(QDir(dir.file("cache")).exists());
    ASSERT_TRUE(waitComplete(reader));
    destoryResultSerializeHandle(reader);
    QDir::setCurrent(before);
}

// The map and spectrum of one frame take 64 * 48 * 4 + 513 * 4 = 14340 bytes. 2000 frames need
// about 28.7 million bytes, more than one 16 MiB chunk and less than two.
TEST(DoaReader, TwoThousandFramesSpanTwoScratchFiles)
{
    testsupport::TempDir dir;
    QALMemoryMap::releaseSpareChunks();
    const QString path = dir.file("long.doa");
    ASSERT_TRUE(testsupport::writeDoaFile(path, framesSpec(2000)));
    const QString cache = dir.file("cache");
    void* reader = createResultSerializeHandle(path.toUtf8().constData(), cache.toUtf8().constData());
    ASSERT_TRUE(waitComplete(reader));
    EXPECT_EQ(getResultFrame(reader), 2000);
    EXPECT_EQ(filesIn(cache), 2);
    // Row 10, column 20 lies at 10 * 48 + 20 = 500 in the flat map. A spec of 40 frames is enough,
    // as the frames repeat after that.
    EXPECT_EQ(getResultHandleFromIndex(reader, 1999)->ResEngMap->data[10][20],
              framesSpec(40).frames[1999 % 40].map[10 * 48 + 20]);
    destoryResultSerializeHandle(reader);
    EXPECT_EQ(filesIn(cache), 0);
}

// Under a file-size limit below one scratch chunk (16 MiB) the frames still
// load: the scratch files are cut to the limit.
TEST(DoaReader, FramesLoadUnderALowerFileSizeLimit)
{
    testsupport::TempDir dir;
    const QString path = dir.file("m.doa");
    // Written before the limit is lowered, because the limit would apply to this file as well.
    ASSERT_TRUE(testsupport::writeDoaFile(path, framesSpec(400)));
    const QString cache = dir.file("cache");
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error instead.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit lower = old;
    // Lowering just the soft limit allows it to be raised again afterwards without privileges.
    lower.rlim_cur = 2 * 1024 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lower), 0);
    void* reader = createResultSerializeHandle(path.toUtf8().constData(), cache.toUtf8().constData());
    // Results are kept in variables and checked after the limit and signal handler are restored. A
    // failing ASSERT returns at once and would leave later tests running under the low limit.
    const bool complete = waitComplete(reader);
    const int frames = getResultFrame(reader);
    const int files = filesIn(cache);
    destoryResultSerializeHandle(reader);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    // Chunks cut to the low limit must not be handed to later tests.
    QALMemoryMap::releaseSpareChunks();
    ASSERT_TRUE(complete);
    EXPECT_EQ(frames, 400);
    // 400 frames of 14340 bytes are 5,736,000 bytes; at 2,097,152 bytes per file that takes at
    // least three.
    EXPECT_GE(files, 3);
}

// The next reader takes the scratch memory the last one left: no new file,
// and none of the last file's values in frames whose own file gives none.
TEST(DoaReader, ASecondLoadReusesTheScratchMemory)
{
    testsupport::TempDir dir;
    QALMemoryMap::releaseSpareChunks();
    const QString first = dir.file("first.doa"), second = dir.file("second.doa");
    ASSERT_TRUE(testsupport::writeDoaFile(first, framesSpec(200)));
    const DoaFileSpec secondSpec = framesSpec(3);
    // Appends a fourth frame that has a median but no map or spectrum, to show what such a frame
    // holds in reused memory.
    ASSERT_TRUE(testsupport::writeFile(second, testsupport::makeDoaFile(secondSpec)
                                                   + "--start--4\r\n**median:1\r\n--end--\r\n"));
    void* reader = createResultSerializeHandle(first.toUtf8().constData(), dir.file("c1").toUtf8().constData());
    ASSERT_TRUE(waitComplete(reader));
    ASSERT_EQ(getResultFrame(reader), 200);
    destoryResultSerializeHandle(reader);
    EXPECT_EQ(filesIn(dir.file("c1")), 0);
    // The chunk is kept for reuse although its file is already gone from the folder.
    EXPECT_EQ(QALMemoryMap::spareChunks(), 1);

    reader = createResultSerializeHandle(second.toUtf8().constData(), dir.file("c2").toUtf8().constData());
    ASSERT_TRUE(waitComplete(reader));
    ASSERT_EQ(getResultFrame(reader), 4);
    // No file appears here because the second load fits in the spare chunk.
    EXPECT_EQ(filesIn(dir.file("c2")), 0);
    for (int k = 0; k < 3; ++k) {
        const EngMapResult* f = getResultHandleFromIndex(reader, k);
        for (int r = 0; r < 64; ++r)
            ASSERT_EQ(std::memcmp(f->ResEngMap->data[r], secondSpec.frames[k].map.data() + r * 48, 48 * 4), 0);
    }
    const EngMapResult* empty = getResultHandleFromIndex(reader, 3);
    // The first load filled this memory with its own values, so zeros here prove that a frame's
    // memory is cleared before use.
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 48; ++c)
            ASSERT_EQ(empty->ResEngMap->data[r][c], 0.0f);
    for (int i = 0; i < 513; ++i)
        ASSERT_EQ(empty->PowerSpec->data[i], 0.0f);
    destoryResultSerializeHandle(reader);
    QALMemoryMap::releaseSpareChunks();
}

// Destroying a reader while its worker still reads must neither crash nor
// leave scratch files. Also run under AddressSanitizer.
TEST(DoaReader, DoaHostileDestroyWhileReading)
{
    testsupport::TempDir dir;
    const QString path = dir.file("long.doa");
    ASSERT_TRUE(testsupport::writeDoaFile(path, framesSpec(1500)));
    const QString cache = dir.file("cache");
    for (int i = 0; i < 5; ++i) {
        void* reader = createResultSerializeHandle(path.toUtf8().constData(), cache.toUtf8().constData());
        // The delay grows from 0 to 2000 microseconds, so that destruction meets the worker at
        // different stages, including right at its start.
        testsupport::slowWork(std::chrono::microseconds(500 * i));
        destoryResultSerializeHandle(reader);
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(filesIn(cache), 0);
}

// Whatever the file, the reader completes.
TEST(DoaReader, DoaHostileFilesComplete)
{
    testsupport::TempDir dir;
    std::vector<QByteArray> files;
    DoaFileSpec huge = framesSpec(2);
    // The header claims 100000 rows while the frames are built with far fewer.
    huge.headerOverride["RESROW"] = "100000";
    files.push_back(testsupport::makeDoaFile(huge));
    DoaFileSpec cut = framesSpec(3);
    // Two frames need at least 28680 bytes, so the file breaks off before the second one is whole.
    cut.truncateAt = 20000;
    files.push_back(testsupport::makeDoaFile(cut));
    DoaFileSpec peaks = framesSpec(2);
    peaks.frames[0].peaksAnnounced = 1000000;
    files.push_back(testsupport::makeDoaFile(peaks));
    files.push_back(QByteArray());
    // The length is given because the data starts with zero bytes, at which a plain C string would
    // end.
    files.push_back(QByteArray("\0\0\0\r\n--start--\r\n", 16));
    for (size_t i = 0; i < files.size(); ++i) {
        const QString path = dir.file(QString("h%1.doa").arg(i));
        ASSERT_TRUE(testsupport::writeFile(path, files[i]));
        void* reader = createResultSerializeHandle(path.toUtf8().constData(), dir.file("cache").toUtf8().constData());
        ASSERT_TRUE(waitComplete(reader)) << i;
        // How many frames a damaged file yields is left open; it may not exceed the 3 of the
        // largest spec.
        EXPECT_LE(getResultFrame(reader), 3) << i;
        destoryResultSerializeHandle(reader);
    }
    EXPECT_EQ(filesIn(dir.file("cache")), 0);
}

TEST(DoaReader, AThreadThatCannotStartDoesNotHoldTheOwner)
{
    testsupport::TempDir dir;
    auto* reader = new QALDoaResultSerialize(dir.file("cache"));
    // A default stack no system can give makes every new thread fail.
    pthread_attr_t usual, huge;
    // One copy is kept to restore the process-wide default, the other is changed.
    ASSERT_EQ(pthread_getattr_default_np(&usual), 0);
    ASSERT_EQ(pthread_getattr_default_np(&huge), 0);
    pthread_attr_setstacksize(&huge, size_t(1) << 60);
    ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
    reader->openResultFile(dir.file("missing.doa"));
    // Restored before the thread below is started, which would otherwise fail to start too.
    pthread_setattr_default_np(&usual);
    pthread_attr_destroy(&usual);
    pthread_attr_destroy(&huge);
    // No worker runs, so the open call itself must have marked the load as complete.
    EXPECT_TRUE(reader->IsOpenFileComplete());
    EXPECT_EQ(reader->getResultFrame(), 0);

    // Shared ownership keeps the flag alive for a detached thread that outlasts this function.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The reader is deleted on another thread so that a destructor that hangs fails the test
    // instead of blocking it.
    std::thread owner([reader, done] {
        delete reader;
        *done = true;
    });
    if (!testsupport::pollFor([&done] { return done->load(); })) {
        // Destroying a std::thread that is still joinable ends the process, so it is detached
        // before FAIL returns.
        owner.detach();
        FAIL() << "the reader waits for a thread that never started";
    }
    owner.join();
}

TEST(DoaReader, FileAboveTheSizeCapIsRefused)
{
    testsupport::TempDir dir;
    const QString path = dir.file("big.doa");
    ASSERT_TRUE(testsupport::writeDoaFile(path, framesSpec(1)));
    QFile file(path);
    // The file still begins with a valid frame, so 0 frames means it was refused as a whole, not
    // read in part.
    ASSERT_TRUE(file.resize(QALDoaResultSerialize::kMaxFileSize + 1)); // sparse: no disk used
    void* reader = createResultSerializeHandle(path.toUtf8().constData(), dir.file("cache").toUtf8().constData());
    ASSERT_TRUE(waitComplete(reader));
    EXPECT_EQ(getResultFrame(reader), 0);
    destoryResultSerializeHandle(reader);
}

} // namespace

namespace {

// The reader's own window, however small, gives the frames a whole read gives.
TEST(DoaReader, ASmallReadWindowReadsTheSameFrames)
{
    testsupport::TempDir dir;
    const QString path = dir.file("w.doa");
    ASSERT_TRUE(testsupport::writeDoaFile(path, framesSpec(5)));
    const auto read = [&](qint64 window) {
        QALDoaResultSerialize reader(dir.file("cache"));
        // A window of 0 leaves the reader's own default in place; another size has to be set
        // before the file is opened.
        if (window > 0)
            qalSetDoaReadWindow(reader, window);
        reader.openResultFile(path);
        (void)testsupport::pollFor([&reader] { return reader.IsOpenFileComplete(); });
        // The values are copied out because the reader, and its frames with it, is gone when the
        // lambda returns.
        std::vector<float> values;
        for (int i = 0; i < reader.getResultFrame(); ++i) {
            const EngMapResult* f = reader.getResultFromIndex(i);
            for (int r = 0; r < f->ResEngMap->rows; ++r)
                values.insert(values.end(), f->ResEngMap->data[r], f->ResEngMap->data[r] + f->ResEngMap->cols);
            values.insert(values.end(), f->PowerSpec->data, f->PowerSpec->data + f->PowerSpec->len);
        }
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return std::make_pair(reader.getResultFrame(), values);
    };
    const auto whole = read(0);
    // Without this check, reads that all came back empty would compare as equal.
    ASSERT_EQ(whole.first, 5);
    // None of these sizes is a multiple of 4, the size of a float, so values and markers get split
    // across window edges.
    for (qint64 window : {1, 7, 333}) {
        SCOPED_TRACE(window);
        EXPECT_EQ(read(window), whole);
    }
}

} // namespace
