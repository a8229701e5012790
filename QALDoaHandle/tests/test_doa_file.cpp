/*
 * Builds measurement files in memory with the test fixture, sometimes damages them, and checks
 * what QALDoaFileParser makes of them. Most tests go through Parsed, which reads the bytes, keeps
 * the frames and gives them back to its store at the end. The table tests read each file a second
 * time through small windows and compare both readings byte for byte. The hostile tests add bad
 * sizes, memory budgets and very long lines.
 */
#include "qaldoafileparser.h"

#include "testsupport/doa_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <functional>
#include <utility>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::DoaFileSpec;
using testsupport::DoaFrameSpec;
using testsupport::DoaPeak;

namespace {

// Holds one finished reading. The frames belong to the store, so they are valid only while this
// object lives, and the destructor drops each of them once. Copying it would drop the same frames
// twice.
struct Parsed {
    QALDoaFileHeader header;
    std::vector<EngMapResult*> frames;
    QALDoaHeapFrameStore store;

    explicit Parsed(const QByteArray& bytes)
    {
        QALDoaFileParser::parse(bytes.constData(), bytes.size(), header, store, frames);
    }
    // Read as a file through a window of `window` bytes, at most `perRead` bytes a read.
    Parsed(const QByteArray& bytes, qint64 window, qint64 perRead)
    {
        qint64 at = 0;
        const auto source = [&](char* dst, qint64 max) {
            // Gives the least of what is asked for, the read limit and what is left, so short
            // reads are normal and the end of the file shows as 0 bytes.
            const qint64 n = std::min({max, perRead, qint64(bytes.size()) - at});
            std::memcpy(dst, bytes.constData() + at, size_t(n));
            at += n;
            return n;
        };
        QALDoaFileParser::parse(source, bytes.size(), header, store, frames, nullptr, window);
    }
    ~Parsed()
    {
        for (EngMapResult* f : frames)
            store.dropFrame(f);
    }

    // Everything read, to compare two readings of one file.
    QByteArray dump() const
    {
        // Values go in as raw bytes, so two NaN with the same bits compare equal, which == on
        // floats would deny.
        QByteArray out = header.version.toUtf8();
        const auto put = [&out](const auto& v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); };
        for (int v : {header.resRows, header.resCols, header.imgRows, header.imgCols, header.fftLen})
            put(v);
        for (const EngMapResult* f : frames) {
            for (float v : {f->PowerBandsFFTSpec, f->median, f->distance})
                put(v);
            for (const fpoint2d& c : {f->maxSpl, f->minSpl, f->maxSplExtern, f->minSplExtern, f->maxSplView,
                                      f->minSplView, f->maxSplExternView, f->minSplExternView}) {
                put(c.value);
                put(c.row);
                put(c.col);
            }
            put(f->firstPointInRadius);
            put(f->fileVersion);
            // Peaks are written field by field: copying the whole struct would take in its padding
            // bytes, whose contents can differ between two equal readings.
            for (const TargetPoint& t : f->peaks) {
                put(t.value);
                for (int v : {t.row, t.col, t.id, t.trackCount, int(t.trackFlag)})
                    put(v);
            }
            for (int r = 0; r < f->ResEngMap->rows; ++r)
                out.append(reinterpret_cast<const char*>(f->ResEngMap->data[r]), f->ResEngMap->cols * 4);
            out.append(reinterpret_cast<const char*>(f->PowerSpec->data), f->PowerSpec->len * 4);
        }
        return out;
    }
};

// A file read through windows that cut its lines and blocks anywhere gives
// what the same bytes give in memory.
void expectSameThroughWindows(const QByteArray& bytes, const Parsed& whole)
{
    // The pairs are window size and bytes per read. With 64 by 48 cells a map takes 12288 bytes,
    // so none of the windows holds it whole, while the 2052 bytes of a spectrum fit only in the
    // last. One-byte windows cut at each possible place, line ends included.
    for (const auto& [window, perRead] : {std::pair<qint64, qint64>{1, 1}, {7, 3}, {200, 4096}, {5000, 333}}) {
        const Parsed windowed(bytes, window, perRead);
        EXPECT_EQ(windowed.frames.size(), whole.frames.size()) << "window " << window;
        EXPECT_TRUE(windowed.dump() == whole.dump()) << "window " << window;
    }
}


DoaFileSpec fileWith(int frameCount, int resRows = 64, int resCols = 48, int fftLen = 1024)
{
    DoaFileSpec spec;
    spec.resRows = resRows;
    spec.resCols = resCols;
    spec.fftLen = fftLen;
    // Each frame gets its own value and row, so frames that are swapped or read twice do not pass
    // for the right ones. The sizes are set above because doaFrame is handed the spec.
    for (int k = 0; k < frameCount; ++k)
        spec.frames.push_back(testsupport::doaFrame(spec, {{1e-3f * (k + 1), 20.0f + k, 30.0f, 3.0f}}));
    return spec;
}

TEST(DoaFile, ReadsFramesAsWritten)
{
    DoaFileSpec spec = fileWith(3);
    spec.version = "9088";
    spec.imgRows = 600;
    spec.imgCols = 960;
    // Two peaks with different ids, counts and flags, in the middle frame: a field read from the
    // wrong column or a peak left in a neighbouring frame would show.
    spec.frames[1].peaks = {{1.5e-3f, 20, 30, 7, 2, 1}, {5e-4f, 40, 12, 1, 0, 0}};
    spec.frames[1].firstPointInRadius = "true";
    const Parsed p(testsupport::makeDoaFile(spec));

    EXPECT_EQ(p.header.version, QString("9088"));
    EXPECT_EQ(p.header.imgRows, 600);
    EXPECT_EQ(p.header.imgCols, 960);
    ASSERT_EQ(p.frames.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        const EngMapResult* f = p.frames[k];
        EXPECT_EQ(f->fileVersion, 9088);
        ASSERT_EQ(f->ResEngMap->rows, 64);
        ASSERT_EQ(f->ResEngMap->cols, 48);
        ASSERT_EQ(f->PowerSpec->len, 513);
        // Raw blocks come back bit for bit.
        for (int r = 0; r < 64; ++r)
            ASSERT_EQ(std::memcmp(f->ResEngMap->data[r], spec.frames[k].map.data() + r * 48, 48 * 4), 0) << r;
        ASSERT_EQ(std::memcmp(f->PowerSpec->data, spec.frames[k].spectrum.data(), 513 * 4), 0);
    }
    const EngMapResult* f = p.frames[1];
    EXPECT_FLOAT_EQ(f->PowerBandsFFTSpec, 61.2345f);
    EXPECT_FLOAT_EQ(f->maxSpl.value, 1e-3f);
    EXPECT_EQ(f->maxSpl.row, 20);
    EXPECT_EQ(f->maxSpl.col, 30);
    EXPECT_EQ(f->minSplExtern.row, 63);
    EXPECT_FLOAT_EQ(f->maxSplExternView.value, 4e-4f);
    EXPECT_EQ(f->minSplView.col, 4);
    EXPECT_TRUE(f->firstPointInRadius);
    EXPECT_FALSE(p.frames[0]->firstPointInRadius);
    EXPECT_FLOAT_EQ(f->median, 3.5e-6f);
    EXPECT_FLOAT_EQ(f->distance, 2.5f);
    ASSERT_EQ(f->peaks.size(), 2u);
    EXPECT_FLOAT_EQ(f->peaks[0].value, 1.5e-3f);
    EXPECT_EQ(f->peaks[0].id, 7);
    EXPECT_EQ(f->peaks[0].trackCount, 2);
    EXPECT_TRUE(f->peaks[0].trackFlag);
    EXPECT_EQ(f->peaks[1].col, 12);
}

// What the format's rules make of damaged or unusual files.
struct FormatCase {
    // One row of a table test: how to alter a good file, how many frames must still come out, and
    // a further check that may be null. The check runs only when the count is right, so it may
    // index the frames it expects.
    const char* name;
    std::function<void(DoaFileSpec&)> mutate;
    size_t frames;
    std::function<void(const Parsed&)> check;
};

TEST(DoaFile, FormatRules)
{
    // Each case starts from a fresh file of three frames, so the expected count tells where
    // reading stopped. 0 means the damage lies before the first frame or hits each of them, 2 that
    // the frames before the damage survive, 3 that it is tolerated.
    const std::vector<FormatCase> cases = {
        {"no header: defaults, and the structure block is misread", [](DoaFileSpec& s) { s.dropHeader = true; }, 0,
         [](const Parsed& p) {
             EXPECT_EQ(p.header.resRows, 64);
             EXPECT_EQ(p.header.resCols, 48);
             EXPECT_EQ(p.header.imgRows, 480);
             EXPECT_EQ(p.header.imgCols, 640);
             EXPECT_EQ(p.header.fftLen, 1024);
             EXPECT_TRUE(p.header.version.isEmpty());
         }},
        {"no structure block", [](DoaFileSpec& s) { s.dropStructure = true; }, 0, nullptr},
        {"empty line between frames ends the reading", [](DoaFileSpec& s) { s.blankLineAfterFrame = 1; }, 2, nullptr},
        {"LF line ends", [](DoaFileSpec& s) { s.lfOnly = true; }, 0, nullptr},
        {"version that is no number", [](DoaFileSpec& s) { s.version = "abc"; }, 3,
         [](const Parsed& p) {
             EXPECT_EQ(p.header.version, QString("abc"));
             EXPECT_EQ(p.frames[0]->fileVersion, 0);
         }},
        {"TRUE in capitals is false", [](DoaFileSpec& s) { s.frames[0].firstPointInRadius = "TRUE"; }, 3,
         [](const Parsed& p) { EXPECT_FALSE(p.frames[0]->firstPointInRadius); }},
        {"announced spectrum length is not read", [](DoaFileSpec& s) { s.frames[0].powerSpecAnnounce = "600"; }, 3,
         [](const Parsed& p) { EXPECT_EQ(p.frames[0]->PowerSpec->len, 513); }},
        {"two peaks lines append", [](DoaFileSpec& s) {
             s.frames[0].peaks = {{3, 1, 1}, {2, 2, 2}};
             s.frames[0].secondPeaks = {{1, 3, 3}, {0.5f, 4, 4}, {0.25f, 5, 5}};
         }, 3, [](const Parsed& p) { EXPECT_EQ(p.frames[0]->peaks.size(), 5u); }},
        {"a key twice: the later line wins", [](DoaFileSpec& s) { s.frames[2].duplicateMedian = "7.5"; }, 3,
         [](const Parsed& p) { EXPECT_FLOAT_EQ(p.frames[2]->median, 7.5f); }},
        {"a frame without its end marker is dropped", [](DoaFileSpec& s) { s.missingEndOfFrame = 2; }, 2, nullptr},
        {"peaks announced but missing keep the frame's key lines", [](DoaFileSpec& s) {
             // Five peaks are announced and one line is given. The parser must notice that the
             // next line is a key and not a peak, or it would eat the spectrum and map that
             // follow.
             s.frames[0].peaks = {{3, 1, 1}};
             s.frames[0].peaksAnnounced = 5;
         }, 3, [](const Parsed& p) {
             EXPECT_EQ(p.frames[0]->peaks.size(), 1u);
             // The spectrum and map that follow the peaks were still read.
             EXPECT_GT(p.frames[0]->ResEngMap->data[20][30], 1e-4f);
             EXPECT_GT(p.frames[0]->PowerSpec->data[1], 0.0f);
         }},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        DoaFileSpec spec = fileWith(3);
        c.mutate(spec);
        const QByteArray bytes = testsupport::makeDoaFile(spec);
        const Parsed p(bytes);
        EXPECT_EQ(p.frames.size(), c.frames);
        if (c.check && p.frames.size() == c.frames)
            c.check(p);
        // Damaged files go through the windows too, since a line cut by a window edge must not be
        // taken for a missing or broken one.
        expectSameThroughWindows(bytes, p);
    }
}

TEST(DoaFile, FrameWithoutValueLinesIsZero)
{
    // The fixture writes just the header and structure here; the single frame is added by hand,
    // with a first peak line of two items and an empty second one.
    const QByteArray bytes = testsupport::makeDoaFile(fileWith(0))
                             + "--start--1\r\n**distance:4\r\n**peaks:2\r\n1 2\r\n\r\n--end--\r\n";
    const Parsed p(bytes);
    ASSERT_EQ(p.frames.size(), 1u);
    const EngMapResult* f = p.frames[0];
    EXPECT_FLOAT_EQ(f->distance, 4.0f);
    EXPECT_FLOAT_EQ(f->median, 0.0f);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 48; ++c)
            ASSERT_EQ(f->ResEngMap->data[r][c], 0.0f);
    ASSERT_EQ(f->peaks.size(), 2u);
    // Items missing from a short peak line read as 0.
    EXPECT_FLOAT_EQ(f->peaks[0].value, 1.0f);
    EXPECT_EQ(f->peaks[0].row, 2);
    EXPECT_EQ(f->peaks[0].col, 0);
    EXPECT_EQ(f->peaks[1].value, 0.0f);
}

// Values as a reused scratch chunk hands them out: an earlier file's.
struct DirtyStore : QALDoaHeapFrameStore {
    EngMapResult* makeFrame(int rows, int cols, int specLen) override
    {
        EngMapResult* f = QALDoaHeapFrameStore::makeFrame(rows, cols, specLen);
        for (int r = 0; f && r < rows; ++r)
            std::fill_n(f->ResEngMap->data[r], cols, 9.0f);
        if (f)
            std::fill_n(f->PowerSpec->data, specLen, 9.0f);
        return f;
    }
};

TEST(DoaFile, ValuesTheFileDoesNotGiveAreCleared)
{
    DoaFileSpec spec = fileWith(2);
    QByteArray bytes = testsupport::makeDoaFile(spec);
    // A frame with its spectrum only, then one with no values at all.
    const int specAt = bytes.lastIndexOf("**PowerSpec:");
    const int mapAt = bytes.lastIndexOf("**ResEngMap:");
    bytes += "--start--3\r\n" + bytes.mid(specAt, mapAt - specAt) + "--end--\r\n";
    bytes += "--start--4\r\n**median:1\r\n--end--\r\n";
    DirtyStore store;
    QALDoaFileHeader header;
    std::vector<EngMapResult*> frames;
    QALDoaFileParser::parse(bytes.constData(), bytes.size(), header, store, frames);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(std::memcmp(frames[1]->ResEngMap->data[0], spec.frames[1].map.data(), 48 * 4), 0);
    // The third frame must carry the spectrum copied from the second, while its map, which no line
    // gives, must read as zero instead of 9.
    EXPECT_EQ(std::memcmp(frames[2]->PowerSpec->data, spec.frames[1].spectrum.data(), 513 * 4), 0);
    for (int k : {2, 3})
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 48; ++c)
                ASSERT_EQ(frames[k]->ResEngMap->data[r][c], 0.0f) << k;
    for (int i = 0; i < 513; ++i)
        ASSERT_EQ(frames[3]->PowerSpec->data[i], 0.0f);
    // No Parsed is used here, so the frames are handed back by hand, while the store still exists.
    for (EngMapResult* f : frames)
        store.dropFrame(f);
}

TEST(DoaFile, LineReaderStopsAtTheEndOfTheData)
{
    // The length of 13 is given explicitly, because without it the text would end at the NUL
    // inside the second line.
    const QByteArray bytes("ab\r\ncd\0ef\r\ngh", 13);
    QALDoaFileParser parser(bytes.constData(), bytes.size());
    EXPECT_EQ(parser.getLine(), QByteArray("ab"));
    EXPECT_EQ(parser.getLine(), QByteArray("cd")); // text ends at a NUL byte
    // The "ef" behind the NUL is gone: getLine moves on past the line end, not just past the text
    // it returned. This last line has no line end and is still returned.
    EXPECT_EQ(parser.getLine(), QByteArray("gh"));
    EXPECT_TRUE(parser.atEnd());
    EXPECT_EQ(parser.getLine(), QByteArray());
    char block[4];
    // A block read with too few bytes left reports failure instead of filling part of the buffer.
    EXPECT_FALSE(parser.getLine(block, 4));
}

// Files made to hurt: each must give zero or some frames and never read or
// write outside its data. This table runs under AddressSanitizer in CI.
TEST(DoaHostileFile, EndsCleanly)
{
    const auto header = [](const char* key, const char* value) {
        // The inner lambda copies the two pointers. They must point to string literals, since the
        // lambda runs later, when the table is walked.
        return [=](DoaFileSpec& s) { s.headerOverride[key] = value; };
    };
    // Sizes come from the file and drive both allocation and raw reads, so they are tried
    // negative, zero, tiny and huge. A RESROW of 1000 asks for 1000 * 48 * 4 = 192000 bytes, more
    // than the whole file of about 45 KB holds. A RESCOL of 4 reads 1024 bytes of each map and
    // must still find the next frame.
    const std::vector<FormatCase> cases = {
        {"RESROW -1", header("RESROW", "-1"), 0, nullptr},
        {"RESROW 0", header("RESROW", "0"), 0, nullptr},
        {"RESROW 1", header("RESROW", "1"), 0, nullptr},
        {"RESROW 100000", header("RESROW", "100000"), 0, nullptr},
        {"RESCOL 2147483647", header("RESCOL", "2147483647"), 0, nullptr},
        {"FFTLEN -4", header("FFTLEN", "-4"), 0, nullptr},
        {"FFTLEN 0", header("FFTLEN", "0"), 0, nullptr},
        {"FFTLEN huge", header("FFTLEN", "2000000000"), 0, nullptr},
        // Larger than the written blocks: the raw reads swallow the next lines and run out.
        {"RESROW larger than written", header("RESROW", "1000"), 0, nullptr},
        {"RESCOL smaller than written", header("RESCOL", "4"), 3, nullptr},
        {"peaks one million", [](DoaFileSpec& s) { s.frames[1].peaksAnnounced = 1000000; }, 3, nullptr},
        {"peaks negative", [](DoaFileSpec& s) { s.frames[1].peaksAnnounced = -5; }, 3, nullptr},
        {"cut inside the map", [](DoaFileSpec& s) { s.truncateAt = 429 + 14900 * 2 + 600; }, 2, nullptr},
        {"cut inside the header", [](DoaFileSpec& s) { s.truncateAt = 40; }, 0, nullptr},
        {"cut after a start line", [](DoaFileSpec& s) { s.truncateAt = 440; }, 0, nullptr},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        DoaFileSpec spec = fileWith(3);
        c.mutate(spec);
        const QByteArray bytes = testsupport::makeDoaFile(spec);
        const Parsed p(bytes);
        EXPECT_EQ(p.frames.size(), c.frames);
        for (const EngMapResult* f : p.frames) {
            // A frame that is accepted must have the sizes of the header, even when that differs
            // from what was written, since users of the frame loop by these sizes.
            ASSERT_EQ(f->ResEngMap->rows, p.header.resRows);
            ASSERT_EQ(f->PowerSpec->len, (p.header.fftLen >> 1) + 1);
        }
        expectSameThroughWindows(bytes, p);
    }
}

TEST(DoaHostileFile, EmptyFramesCannotAskForUnboundedMemory)
{
    // A map of 1024 * 1024 floats takes 4 MiB and a spectrum of 2^21 + 1 floats about 8 MiB, while
    // each frame adds just 21 bytes to the file.
    DoaFileSpec spec = fileWith(0, 1024, 1024, 1 << 22);
    QByteArray bytes = testsupport::makeDoaFile(spec);
    for (int k = 0; k < 2000; ++k)
        bytes += "--start--1\r\n--end--\r\n";
    const Parsed p(bytes);
    // Each frame would take 12 MiB; the budget follows the file's size.
    EXPECT_EQ(p.frames.size(), 1u);
}

// A frame without value blocks whose peak lists announce `perList` peaks
// each, given as empty lines.
QByteArray framesWithPeakLists(int frames, int lists, int perList)
{
    QByteArray bytes = testsupport::makeDoaFile(fileWith(0));
    QByteArray frame = "--start--1\r\n";
    for (int l = 0; l < lists; ++l)
        frame += "**peaks:" + QByteArray::number(perList) + "\r\n" + QByteArray("\r\n").repeated(perList);
    frame += "--end--\r\n";
    for (int k = 0; k < frames; ++k)
        bytes += frame;
    return bytes;
}

TEST(DoaHostileFile, PeaksAreCappedPerFrameAndCountInTheBudget)
{
    {
        // Three lists announce 12288 peaks for each frame. The cap holds for their sum, not list
        // by list, and starts anew with the next frame.
        const Parsed p(framesWithPeakLists(2, 3, 4096));
        ASSERT_EQ(p.frames.size(), 2u);
        EXPECT_EQ(p.frames[0]->peaks.size(), size_t(QALDoaFileParser::kMaxPeaksPerFrame));
        EXPECT_EQ(p.frames[1]->peaks.size(), size_t(QALDoaFileParser::kMaxPeaksPerFrame));
    }
    // 8 KiB of file per frame ask for 14 KiB of map and 96 KiB of peaks:
    // the budget (twice the file and 16 MiB) stops the frames early.
    const Parsed p(framesWithPeakLists(400, 1, 4096));
    // A frame costs 14340 bytes of map and spectrum and 4096 * 24 of peaks, 112644 in all. The
    // file of about 3.29 million bytes gives a budget of about 23.36 million, which is 207.4
    // frames; the expected 208 includes the frame that crosses the limit. A change in the size of
    // TargetPoint or in the budget moves this number.
    EXPECT_EQ(p.frames.size(), 208u);
}

TEST(DoaHostileFile, NonFiniteValuesAreKept)
{
    DoaFileSpec spec = fileWith(1);
    spec.frames[0].map[5] = std::nanf("");
    spec.frames[0].map[6] = INFINITY;
    const Parsed p(testsupport::makeDoaFile(spec));
    ASSERT_EQ(p.frames.size(), 1u);
    // NaN and infinity come through the raw block unchanged, so code that works on the map has to
    // cope with them.
    EXPECT_TRUE(std::isnan(p.frames[0]->ResEngMap->data[0][5]));
    EXPECT_TRUE(std::isinf(p.frames[0]->ResEngMap->data[0][6]));
}

// Resident memory of this process in bytes.
long residentBytes()
{
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        // The second number is the resident size in pages, hence the factor below. If the file
        // cannot be read the result is 0.
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

TEST(DoaHostileFile, LongValueLinesAreNotSplitInFull)
{
    // 4 MiB value lines of two million items each.
    const QByteArray filler = QByteArray("7 ").repeated(2 << 20);
    const QByteArray frame = "--start--1\r\n**maxSpl:0.5 2 3 " + filler + "\r\n**peaks:1\r\n0.25 4 5 6 7 1 " + filler
                             + "\r\n--end--\r\n";
    // The peak memory is measured in a child of its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const long before = residentBytes();
        QALDoaHeapFrameStore store;
        QALDoaFileParser parser(frame.constData(), frame.size());
        EngMapResult* f = nullptr;
        // Calls the frame reader directly with a default header, since the bytes hold one frame
        // and no header lines.
        const bool read = parser.unpackResult(QALDoaFileHeader(), store, f) == QALDoaFileParser::FrameStatus::Frame;
        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        // ru_maxrss is the peak, in KiB on Linux, so memory that was taken and freed again during
        // the read still counts. Reading the resident size a second time would miss it.
        const long grown = usage.ru_maxrss * 1024 - before;
        // The frame pointer is used only after the read succeeded. The filler behind the wanted
        // items must not change them: three items count for maxSpl and six for the peak.
        const bool right = read && f->maxSpl.value == 0.5f && f->maxSpl.row == 2 && f->maxSpl.col == 3
                           && f->peaks.size() == 1 && f->peaks[0].col == 5 && f->peaks[0].trackFlag;
        // The line itself and a few copies of it; splitting it in full takes ten times that.
        _exit(!right ? 1 : grown > (64L << 20) ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so a crash fails here and not as a misleading
    // number below.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: values read wrongly, 2: memory grew too much";
}

} // namespace
