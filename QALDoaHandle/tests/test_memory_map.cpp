#include "QALDoaHandle/qalmemorymap.h"

#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <vector>

#include <sys/resource.h>

namespace {

int filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files).size();
}

// A lower file-size limit for the life of the object; past it a write fails
// with EFBIG instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        struct rlimit lower = m_old;
        lower.rlim_cur = bytes;
        m_ok = m_ok && ::setrlimit(RLIMIT_FSIZE, &lower) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return m_ok; }

private:
    struct rlimit m_old {};
    void (*m_signal)(int) = SIG_DFL;
    bool m_ok = false;
};

// Without spare chunks at hand every chunk is a file of its own.
class MemoryMap : public ::testing::Test {
protected:
    void SetUp() override { QALMemoryMap::releaseSpareChunks(); }
    void TearDown() override { QALMemoryMap::releaseSpareChunks(); }
};

TEST_F(MemoryMap, ChunksAreCutBackToBack)
{
    testsupport::TempDir dir;
    const QString cache = dir.file("cache/a/b");
    QALMemoryMap map(cache);
    EXPECT_TRUE(QDir(cache).exists());

    // The reader's frame blocks in turn: 1,169 frames fit, the 1,170th map block
    // too, and its spectrum opens the second chunk.
    std::vector<void*> blocks;
    for (int frame = 0; frame < 1170; ++frame) {
        blocks.push_back(map.MapMalloc(12288));
        blocks.push_back(map.MapMalloc(2052));
    }
    for (void* b : blocks)
        ASSERT_NE(b, nullptr);
    EXPECT_EQ(static_cast<char*>(blocks[2 * 1169]) - static_cast<char*>(blocks[0]), 1169 * 14340);
    // The last spectrum block starts the second chunk, outside the first one's 16 MiB.
    const char* first = static_cast<char*>(blocks[0]);
    const char* spectrum = static_cast<char*>(blocks[2 * 1169 + 1]);
    EXPECT_TRUE(spectrum < first || spectrum >= first + QALMemoryMap::kChunkSize);
    EXPECT_EQ(filesIn(cache), 2);
    const QStringList names = QDir(cache).entryList(QDir::Files);
    EXPECT_EQ(names[0].size(), 32);
    EXPECT_EQ(QFileInfo(cache + "/" + names[0]).size(), qint64(QALMemoryMap::kChunkSize));

    // Blocks are writable memory; all blocks of the first chunk freed delete its file at once.
    std::memset(blocks[0], 0x5a, 12288);
    for (size_t i = 0; i < 2 * 1169 + 1; ++i)
        map.MapFree(blocks[i]);
    EXPECT_EQ(filesIn(cache), 1);
    map.MapFree(blocks[0]); // twice: ignored
    map.MapFree(nullptr);
    int local = 0;
    map.MapFree(&local);
    map.MapFree(blocks.back());
    EXPECT_EQ(filesIn(cache), 0);
}

TEST_F(MemoryMap, EmptiedChunksAreKeptForTheNextMapUpToTheCap)
{
    testsupport::TempDir dir;
    std::vector<char*> views;
    {
        QALMemoryMap first(dir.file("a"));
        for (int i = 0; i < QALMemoryMap::kSpareChunks + 1; ++i)
            views.push_back(static_cast<char*>(first.MapMalloc(QALMemoryMap::kChunkSize)));
        for (char* v : views) {
            ASSERT_NE(v, nullptr);
            std::memset(v, 0x5a, 4096);
        }
        first.MapFree(views[0]);
        EXPECT_EQ(QALMemoryMap::spareChunks(), 1);
    }
    // Every file is gone; only the cap's worth of mappings stays.
    EXPECT_EQ(filesIn(dir.file("a")), 0);
    EXPECT_EQ(QALMemoryMap::spareChunks(), QALMemoryMap::kSpareChunks);

    QALMemoryMap second(dir.file("b"));
    char* block = static_cast<char*>(second.MapMalloc(100));
    ASSERT_NE(block, nullptr);
    EXPECT_NE(std::find(views.begin(), views.end(), block), views.end());
    EXPECT_EQ(block[4095], 0x5a); // as the last user left it
    EXPECT_EQ(filesIn(dir.file("b")), 0);
    EXPECT_EQ(QALMemoryMap::spareChunks(), QALMemoryMap::kSpareChunks - 1);
    EXPECT_TRUE(second.MapWrite(block, "x", 1));
    second.MapFree(block);
    EXPECT_EQ(QALMemoryMap::spareChunks(), QALMemoryMap::kSpareChunks);

    QALMemoryMap::releaseSpareChunks();
    EXPECT_EQ(QALMemoryMap::spareChunks(), 0);
    EXPECT_NE(second.MapMalloc(100), nullptr);
    EXPECT_EQ(filesIn(dir.file("b")), 1);
}

TEST_F(MemoryMap, ExactFitAndLimits)
{
    testsupport::TempDir dir;
    QALMemoryMap map(dir.path());
    void* first = map.MapMalloc(1000);
    void* rest = map.MapMalloc(QALMemoryMap::kChunkSize - 1000); // exactly the room left
    EXPECT_EQ(static_cast<char*>(rest) - static_cast<char*>(first), 1000);
    EXPECT_EQ(filesIn(dir.path()), 1);
    void* next = map.MapMalloc(1); // one byte more opens a new chunk
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(filesIn(dir.path()), 2);

    EXPECT_EQ(map.MapMalloc(QALMemoryMap::kChunkSize + 1), nullptr);
    EXPECT_EQ(map.MapMalloc(0), nullptr);
    EXPECT_EQ(filesIn(dir.path()), 2);
}

TEST_F(MemoryMap, DestructorReleasesWhatIsLeft)
{
    testsupport::TempDir dir;
    {
        QALMemoryMap map(dir.path());
        ASSERT_NE(map.MapMalloc(100), nullptr);
        ASSERT_NE(map.MapMalloc(QALMemoryMap::kChunkSize), nullptr);
        EXPECT_EQ(filesIn(dir.path()), 2);
    }
    EXPECT_EQ(filesIn(dir.path()), 0);
}

int openDescriptors()
{
    return static_cast<int>(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

TEST_F(MemoryMap, ChunksKeepNoDescriptorOpen)
{
    testsupport::TempDir dir;
    QALMemoryMap map(dir.path());
    const int before = openDescriptors();
    void* a = map.MapMalloc(QALMemoryMap::kChunkSize);
    void* b = map.MapMalloc(64);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(filesIn(dir.path()), 2);
    EXPECT_EQ(openDescriptors(), before);
    // Writes still reach the blocks; outside them they are refused.
    const char text[] = "written";
    EXPECT_TRUE(map.MapWrite(static_cast<char*>(b) + 8, text, sizeof text));
    EXPECT_STREQ(static_cast<char*>(b) + 8, text);
    int local = 0;
    EXPECT_FALSE(map.MapWrite(&local, text, 4));
}

// Each chunk is a file: under a file-size limit below a chunk the chunks fit
// the limit, so a file's frames still load (and a block larger than the
// limit is refused, not a fault).
TEST_F(MemoryMap, ChunksFitALowerFileSizeLimit)
{
    testsupport::TempDir dir;
    const QString cache = dir.file("cache");
    constexpr rlim_t kLimit = 3 * 1024 * 1024 + 100;
    std::vector<void*> blocks;
    {
        FileSizeLimit limit(kLimit);
        ASSERT_TRUE(limit.ok());
        QALMemoryMap map(cache);
        for (int frame = 0; frame < 600; ++frame) // 8.2 MiB of frame blocks
            blocks.push_back(map.MapMalloc(14340));
        for (void* b : blocks) {
            ASSERT_NE(b, nullptr);
            std::memset(b, 0x5a, 14340);
        }
        EXPECT_GE(filesIn(cache), 3);
        for (const QFileInfo& f : QDir(cache).entryInfoList(QDir::Files))
            EXPECT_LE(f.size(), qint64(kLimit)) << f.fileName().toStdString();
        EXPECT_EQ(map.MapMalloc(kLimit), nullptr);
        for (void* b : blocks)
            map.MapFree(b);
        EXPECT_EQ(filesIn(cache), 0);
    }
    // Spares cut to the limit serve only maps of that size.
    QALMemoryMap after(cache);
    void* b = after.MapMalloc(100);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(QFileInfo(cache + "/" + QDir(cache).entryList(QDir::Files).value(0)).size(),
              qint64(QALMemoryMap::kChunkSize));
    after.MapFree(b);
}

TEST_F(MemoryMap, FolderThatCannotHoldFilesGivesNull)
{
    testsupport::TempDir dir;
    // A path below a plain file can never be created.
    ASSERT_TRUE(testsupport::writeFile(dir.file("plain"), "x"));
    QALMemoryMap map(dir.file("plain/cache"));
    EXPECT_EQ(map.MapMalloc(100), nullptr);
    EXPECT_EQ(map.MapMalloc(100), nullptr);
}

} // namespace
