#include "utils/qal_picture_reader.h"

#include "utils/qal_logger.h"
#include "utils/qal_run_in_pool.h"
#include "utils/qal_tr.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QSet>
#include <QThreadPool>
#include <QWaitCondition>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace {

std::atomic<int> pictureDecodes{0};

QMutex& pictureHookLock()
{
    static QMutex lock;
    return lock;
}

std::function<void()>& pictureDecodeHook()
{
    static std::function<void()> hook;
    return hook;
}

constexpr char picPngSignature[] = "\x89PNG\r\n\x1a\n";
// libjpeg's own limit on a side.
constexpr qint64 picJpegMaxSide = 65500;
// Progressive JPEGs of ordinary encoders take about ten scans; each is a pass
// over every coefficient of the picture.
constexpr int picMaxJpegScans = 32;
// Segments of any kind: a picture has a few dozen, a large one with its
// metadata in pieces of 64 KB a few thousand.
constexpr qint64 picMaxJpegSegments = 65536;
// What a coder can write for one block (8 x 8 samples of one component) in
// one scan, at worst. A Huffman code is 16 bits at most, and the value bits
// after it as many as a coefficient of the samples' precision needs (11 for
// 8-bit samples), so a coefficient coded for the first time takes 27 bits, a
// zero amid a run no more than its share of a run code; a refinement scan of
// a progressive picture adds a bit a coefficient (its correction bit, or its
// share of a run), and a coefficient that turns non-zero there spends less
// than its first scan had; an end-of-band code with its run's bits takes 30
// bits once a block a scan. A coded byte that comes out as 0xFF is stuffed
// with a zero: about one in 256 of a photo's coded data, and one in eight is
// allowed; a restart marker (2 bytes and a byte's padding) may end each unit
// of one block or more. A sequential picture of 8-bit samples thus takes at
// most 250 bytes a block (the noisiest photo at the highest quality about
// 62), a progressive one that and about 16 bytes a refinement scan: data
// past it would only cost the decoder its walk to the next marker.
constexpr int picJpegCodeBits = 16;
constexpr int picJpegRefinementBits = 1;
constexpr int picJpegEndOfBandBits = 30;
constexpr qint64 picJpegRestartBytes = 3;
// Coded data a block, over all of a picture's scans, handed to the decoder
// unwalked. The walk of a scan costs about what the decoder's own reading of
// its codes does (most of a small decode's time), so it runs only where the
// data passes this. Below it, padding costs the decoder 0.65 ns a byte: at
// most 10 ns a block, against the 16 ns a block of a smooth photo's decode
// at a tile's size (3000x3000, 212,064 blocks: 3.5 ms; padded to this bound
// 5.1 ms). Photos of ordinary detail code 3 to 15 bytes a block and are
// handed whole; those of fine detail at a high quality (up to about 100) are
// walked in part (see JpegScanWalk::partial).
constexpr qint64 picJpegUnwalkedBytesPerBlock = 16;
constexpr qint64 picMpx = 1024 * 1024;
// Bytes outside segments and scans (fill bytes, 0xFF, before a marker, and
// stray bytes a decoder passes over), all told: encoders write none, or a few
// before a marker; a run of megabytes of them would only cost their walk.
constexpr qint64 picJpegMaxLooseBytes = 65536;
// The most a decode can hold at once for a pixel: a progressive CMYK JPEG's
// output (4 bytes), every coefficient of its four components (8) and its copy
// turned (4); or a 16-bit PNG read whole and converted once more to be scaled
// (16). A little more for blocks padded to whole units.
constexpr qint64 picWorstBytesPerPixel = 17;

quint32 picBe32(const uchar* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }
int picBe16(const uchar* p) { return p[0] << 8 | p[1]; }

QString picMegabytes(qint64 bytes) { return QString::number((bytes + picMpx - 1) / picMpx) + QStringLiteral(" MB"); }

// The pixels and the side of the announced picture against the budget.
QString picSizeRefusal(qint64 width, qint64 height, const QALPictureBudget& budget)
{
    if (width <= 0 || height <= 0)
        return QStringLiteral("图片尺寸无效");
    if (budget.maxSide > 0 && (width > budget.maxSide || height > budget.maxSide))
        return QStringLiteral("图片尺寸过大 (边长超过 %1: %2x%3)").arg(budget.maxSide).arg(width).arg(height);
    if (width * height > budget.maxPixels)
        return QStringLiteral("图片尺寸过大 (larger than %1 Mpx: %2x%3)")
            .arg(budget.maxPixels / picMpx)
            .arg(width)
            .arg(height);
    return {};
}

// A picture stood on its side by its tag covers the box turned, as stored.
bool picTurnsSideways(const QALPictureBudget& budget, int orientation) { return budget.turn && orientation >= 5; }

QSize picStoredBox(const QSize& shown, const QALPictureBudget& budget, int orientation)
{
    return picTurnsSideways(budget, orientation) ? shown.transposed() : shown;
}

// The size Qt's readers are asked for: covering `shown`, never enlarged.
QSize picScaledSize(const QSize& size, const QSize& shown)
{
    if (shown.isEmpty())
        return size;
    const QSize covering = size.scaled(shown, Qt::KeepAspectRatioByExpanding);
    if (covering.isEmpty() || covering.width() >= size.width())
        return size;
    return covering;
}

// The bytes of the rows (each with its filter byte) that the image data of
// a PNG of this shape inflates to, over the seven passes when interlaced.
// Sides are at most 2^31-1 and their product within the pixel budget.
qint64 picPngRowBytes(qint64 width, qint64 height, qint64 bitsPerPixel, bool interlaced)
{
    if (!interlaced)
        return ((width * bitsPerPixel + 7) / 8 + 1) * height;
    static constexpr int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    qint64 total = 0;
    for (const auto& p : passes) {
        const qint64 columns = (width - p[0] + p[2] - 1) / p[2], rows = (height - p[1] + p[3] - 1) / p[3];
        if (columns > 0 && rows > 0)
            total += rows * ((columns * bitsPerPixel + 7) / 8 + 1);
    }
    return total;
}

// Whether the four bytes at `p` are the chunk type `type`.
bool picIsChunk(const uchar* p, const char* type) { return std::memcmp(p, type, 4) == 0; }

// The stream a decoder reads: pieces of the input, referred to where they
// stand, and the few bytes written here (segments made anew, the end). The
// input is never copied: a picture of hundreds of megabytes costs its own
// bytes once.
class PicStream {
public:
    explicit PicStream(const QByteArray& input) : m_input(input) {}

    // The input's bytes from `from` to `to`.
    void refer(qint64 from, qint64 to)
    {
        if (to <= from)
            return;
        if (!m_pieces.empty() && !m_pieces.back().made && m_pieces.back().from + m_pieces.back().size == from) {
            m_pieces.back().size += to - from;
        } else {
            m_pieces.push_back({m_size, from, to - from, false});
        }
        m_size += to - from;
    }
    // Bytes written here, as a piece of their own.
    void add(const QByteArray& bytes)
    {
        m_pieces.push_back({m_size, m_made.size(), bytes.size(), true});
        m_made += bytes;
        m_size += bytes.size();
    }
    // Bytes written here, before the piece at `index`; once a stream, as
    // the pieces after it move.
    void insert(int index, const QByteArray& bytes)
    {
        m_pieces.insert(m_pieces.begin() + index, Piece{0, m_made.size(), bytes.size(), true});
        m_made += bytes;
        m_size += bytes.size();
        qint64 start = 0;
        for (Piece& piece : m_pieces) {
            piece.start = start;
            start += piece.size;
        }
    }
    int pieces() const { return int(m_pieces.size()); }
    void clear()
    {
        m_made.clear();
        m_pieces.clear();
        m_size = 0;
    }
    qint64 size() const { return m_size; }

    // Up to `max` bytes from `at` into `to`; the count copied.
    qint64 read(qint64 at, char* to, qint64 max) const
    {
        auto piece = std::upper_bound(m_pieces.begin(), m_pieces.end(), at,
                                      [](qint64 offset, const Piece& p) { return offset < p.start; });
        if (piece == m_pieces.begin())
            return 0;
        --piece;
        qint64 copied = 0;
        for (; piece != m_pieces.end() && copied < max; ++piece) {
            const qint64 skip = at + copied - piece->start;
            const qint64 count = qMin(max - copied, piece->size - skip);
            if (count <= 0)
                continue;
            const char* from = (piece->made ? m_made.constData() : m_input.constData()) + piece->from + skip;
            std::memcpy(to + copied, from, size_t(count));
            copied += count;
        }
        return copied;
    }

private:
    struct Piece {
        qint64 start; // in the stream
        qint64 from;  // in the input, or in the bytes made here
        qint64 size;
        bool made;
    };
    const QByteArray& m_input;
    QByteArray m_made;
    std::vector<Piece> m_pieces;
    qint64 m_size = 0;
};

// A stream as the device the image readers take.
class PicStreamDevice : public QIODevice {
public:
    explicit PicStreamDevice(const PicStream& stream) : m_stream(stream) {}
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_stream.size(); }

protected:
    // Unbuffered, as opened: pos() is where the read starts.
    qint64 readData(char* data, qint64 max) override { return m_stream.read(pos(), data, max); }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const PicStream& m_stream;
};

// Inflates the image data (the IDAT chunks' bytes, in order, from the first
// at `firstChunk`; the chunks were checked by the walk) into a small scratch
// buffer, counting, and stops one byte past what the rows need: deflate packs
// a thousand to one, so a few megabytes of it could keep a decoder busy for
// seconds on gigabytes the picture never shows. Returns the refusal, empty
// when the data ends within the rows (a stream that is broken is left to the
// decoder to report).
QString picCheckImageData(const QByteArray& bytes, qint64 firstChunk, qint64 rowBytes, qint64* inflated)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return QStringLiteral("PNG 图像数据无法检查");
    static constexpr uInt scratchSize = 64 * 1024;
    const auto scratch = std::make_unique<Bytef[]>(scratchSize);
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    qint64 out = 0;
    int result = Z_OK;
    for (qint64 pos = firstChunk; pos + 12 <= bytes.size() && !picIsChunk(b + pos + 4, "IEND");) {
        const qint64 length = picBe32(b + pos);
        if (picIsChunk(b + pos + 4, "IDAT")) {
            z.next_in = const_cast<Bytef*>(b + pos + 8);
            z.avail_in = uInt(length);
            while (z.avail_in > 0 && result == Z_OK) {
                // One byte beyond the rows is enough to know there is more.
                z.next_out = scratch.get();
                z.avail_out = uInt(qMin<qint64>(scratchSize, rowBytes + 1 - out));
                const uInt before = z.avail_out;
                result = inflate(&z, Z_NO_FLUSH);
                out += before - z.avail_out;
                if (out > rowBytes)
                    break;
                if (result == Z_BUF_ERROR && z.avail_out > 0)
                    result = Z_OK; // needs the next chunk's bytes
            }
            if (out > rowBytes || result != Z_OK)
                break;
        }
        pos += 12 + length;
    }
    inflateEnd(&z);
    *inflated = out;
    if (out > rowBytes)
        return QStringLiteral("PNG 图像数据超出其尺寸所需 (多于 %1 字节)").arg(rowBytes);
    return {};
}

struct PngImageData {
    qint64 firstChunk = 0; // where the first IDAT starts
    qint64 rowBytes = 0;
};

// A picture needs no empty chunk; an encoder that writes its image data in
// pieces of a few hundred bytes, or a row a chunk, stays far below this count.
constexpr qint64 picPngMaxEmptyChunks = 256;
qint64 picPngMaxChunks(qint64 imageDataAllowed, qint64 height)
{
    return 4096 + imageDataAllowed / 256 + 2 * height;
}

// Walks the chunks of a PNG: the header checked, the image data bounded by
// what its size needs (deflate never grows data by more than a few bytes a
// block), and the byte stream the decoder gets rebuilt of the chunks that
// make the pixels. Text, profiles and other ancillary chunks never reach
// libpng, which would inflate each of them while only the header is read.
QString picScanPng(const QByteArray& bytes, const QALPictureBudget& budget, const QSize& shown, QALPictureHeader& out,
                   PicStream* rebuilt, PngImageData& imageDataOut)
{
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 n = bytes.size();
    qint64 pos = 8, imageData = 0;
    qint64 width = 0, height = 0, needed = 0, allowed = 0;
    qint64 chunks = 0, emptyChunks = 0, maxChunks = 0;
    int depth = 0, colour = 0, channels = 0;
    bool interlaced = false, sawHeader = false, sawEnd = false;
    if (rebuilt)
        rebuilt->refer(0, 8);
    // A constant a chunk and nothing kept of it: a file of millions of
    // chunks is walked in moments, and refused by their count.
    while (pos + 12 <= n) {
        const qint64 length = picBe32(b + pos);
        const uchar* type = b + pos + 4;
        if (length > 0x7fffffff || pos + 12 + length > n)
            return QStringLiteral("PNG 数据块超出文件");
        for (int i = 0; i < 4; ++i)
            if (!((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z')))
                return QStringLiteral("PNG 数据块类型无效");
        const uchar* data = b + pos + 8;
        bool keep = true;
        if (sawHeader && ++chunks > maxChunks)
            return QStringLiteral("PNG 数据块过多 (多于 %1 个)").arg(maxChunks);
        if (sawHeader && length == 0 && !picIsChunk(type, "IEND") && ++emptyChunks > picPngMaxEmptyChunks)
            return QStringLiteral("PNG 空数据块过多 (多于 %1 个)").arg(picPngMaxEmptyChunks);
        if (!sawHeader) {
            if (!picIsChunk(type, "IHDR") || length != 13)
                return QStringLiteral("PNG 缺少文件头");
            sawHeader = true;
            width = picBe32(data);
            height = picBe32(data + 4);
            depth = data[8];
            colour = data[9];
            channels = colour == 0 ? 1 : colour == 2 ? 3 : colour == 3 ? 1 : colour == 4 ? 2 : colour == 6 ? 4 : 0;
            const bool depthOk = colour == 0   ? (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)
                                 : colour == 3 ? (depth == 1 || depth == 2 || depth == 4 || depth == 8)
                                               : (depth == 8 || depth == 16);
            if (channels == 0 || !depthOk || data[10] != 0 || data[11] != 0 || data[12] > 1)
                return QStringLiteral("PNG 文件头无效");
            interlaced = data[12] == 1;
            // Sides beyond the format's own limit, before any product of them.
            if (width > 0x7fffffff || height > 0x7fffffff)
                return QStringLiteral("PNG 文件头无效");
            if (const QString why = picSizeRefusal(width, height, budget); !why.isEmpty())
                return why;
            needed = picPngRowBytes(width, height, qint64(channels) * depth, interlaced);
            allowed = needed + needed / 16 + 4096;
            maxChunks = picPngMaxChunks(allowed, height);
        } else if (picIsChunk(type, "IDAT")) {
            if (imageDataOut.firstChunk == 0)
                imageDataOut.firstChunk = pos;
            imageData += length;
            // Deflate never grows data by more than a few bytes a block.
            if (imageData > allowed)
                return QStringLiteral("PNG 图像数据超出其尺寸所需 (多于 %1 字节)").arg(allowed);
        } else if (picIsChunk(type, "PLTE")) {
            if (length > 768)
                return QStringLiteral("PNG 调色板无效");
        } else if (picIsChunk(type, "tRNS")) {
            if (length > 256)
                return QStringLiteral("PNG 透明数据无效");
        } else if (picIsChunk(type, "IEND")) {
            sawEnd = true;
        } else if (type[0] >= 'A' && type[0] <= 'Z') {
            // A critical chunk the decoder would not know: the picture
            // cannot be shown as meant.
            return QStringLiteral("PNG 含未知的关键数据块 ") +
                   QString::fromLatin1(reinterpret_cast<const char*>(type), 4);
        } else {
            keep = false;
        }
        if (keep && rebuilt)
            rebuilt->refer(pos, pos + 12 + length);
        pos += 12 + length;
        if (sawEnd)
            break;
    }
    if (!sawHeader || imageData == 0)
        return QStringLiteral("PNG 不完整");
    out.size = QSize(int(width), int(height));
    // Qt inflates the whole picture before scaling it, everything but 16-bit
    // samples into at most 4 bytes a pixel. Those go into 8 bytes a pixel,
    // and a scaled read converts that picture whole once more before scaling.
    const bool scaled = picScaledSize(out.size, shown) != out.size;
    out.decodeBytes = width * height * (depth == 16 ? (scaled ? 16 : 8) : 4);
    imageDataOut.rowBytes = needed;
    return {};
}

// The orientation tag of an Exif segment's body (1 when it has none): the
// first directory's entry 0x0112, as cameras write it.
int picExifOrientation(const uchar* body, qint64 length)
{
    if (length < 6 + 8 || std::memcmp(body, "Exif\0\0", 6) != 0)
        return 1;
    const uchar* tiff = body + 6;
    const qint64 size = length - 6;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    const auto u16 = [&](qint64 at) { return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1]; };
    const auto u32 = [&](qint64 at) { return quint32(u16(little ? at + 2 : at)) << 16 | quint32(u16(little ? at : at + 2)); };
    const qint64 directory = u32(4);
    if (directory < 8 || directory + 2 > size)
        return 1;
    const int entries = u16(directory);
    for (int i = 0; i < entries; ++i) {
        const qint64 entry = directory + 2 + 12 * qint64(i);
        if (entry + 12 > size)
            break;
        if (u16(entry) != 0x0112)
            continue;
        const int value = u16(entry + 8);
        return u16(entry + 2) == 3 && value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

// A segment made anew: marker and body.
QByteArray picSegment(int marker, const QByteArray& body)
{
    QByteArray out;
    out += char(0xFF);
    out += char(marker);
    out += char((body.size() + 2) >> 8);
    out += char((body.size() + 2) & 0xFF);
    out += body;
    return out;
}

// Exif with the orientation tag alone.
QByteArray picOrientationExif(int orientation)
{
    QByteArray body("Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\0\0\0\0\0\0\0", 32);
    body[6 + 8 + 2 + 9] = char(orientation);
    return body;
}

bool picIsStartOfFrame(int marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The first byte from `pos` that is no fill byte (0xFF), or `n`: a run of
// them is passed over 64 bytes a step, not a byte a turn of the walk.
qint64 picPastFill(const uchar* b, qint64 pos, qint64 n)
{
    constexpr quint64 ones = ~quint64(0);
    while (n - pos >= 64) {
        quint64 all = ones;
        for (int i = 0; i < 8; ++i) {
            quint64 word;
            std::memcpy(&word, b + pos + 8 * i, 8);
            all &= word;
        }
        if (all != ones)
            break;
        pos += 64;
    }
    while (pos < n && b[pos] == 0xFF)
        ++pos;
    return pos;
}

// The tables one scan can use: the decoder's slots of each kind (4
// quantisation tables, 4 + 4 Huffman tables, 16 + 16 arithmetic conditionings,
// a restart interval and a line count). Before a scan each slot may be defined anew once, as
// edited files do; more is padding that the decoder would parse for nothing.
struct JpegTables {
    int quantisation = 0, huffman = 0, arithmetic = 0, restart = 0;

    // Counts the tables of a segment; the refusal when they are too many.
    QString add(int marker, const uchar* body, qint64 size)
    {
        const auto tooMany = [](const char* kind, int held) {
            return QString::fromUtf8("JPEG %1过多 (一次扫描前多于 %2 个)").arg(QString::fromUtf8(kind)).arg(2 * held);
        };
        if (marker == 0xDB) {
            for (qint64 at = 0; at < size; at += 1 + ((body[at] >> 4) ? 128 : 64))
                ++quantisation;
            if (quantisation > 2 * 4)
                return tooMany("量化表", 4);
        } else if (marker == 0xC4) {
            for (qint64 at = 0; at < size;) {
                ++huffman;
                if (size - at < 17)
                    break;
                int symbols = 0;
                for (int i = 1; i <= 16; ++i)
                    symbols += body[at + i];
                at += 17 + symbols;
            }
            if (huffman > 2 * 8)
                return tooMany("哈夫曼表", 8);
        } else if (marker == 0xCC) {
            arithmetic += int((size + 1) / 2);
            if (arithmetic > 2 * 32)
                return tooMany("算术编码条件", 32);
        } else if (marker == 0xDD || marker == 0xDC) {
            if (++restart > 2 * 2)
                return tooMany("重启间隔或行数数据段", 2);
        }
        return {};
    }
};

// The coded data a scan may hold at worst, from the frame's components and
// the coefficients each scan codes: a coefficient's first coding is paid
// once, every later scan over it a bit.
struct JpegCoding {
    int components = 0;
    std::array<int, 4> id{};
    std::array<int, 4> blocksPerUnit{};
    qint64 units = 0;
    // Of a coefficient's first coding: its code and value bits.
    int firstBits = 0;
    bool progressive = false;
    // Per component, whether each coefficient has had its first coding.
    std::array<std::array<bool, 64>, 4> coded{};

    // The bytes the scan of this header (the segment's body) may hold; -1
    // when the header is invalid.
    qint64 scanBytes(const uchar* body, qint64 size)
    {
        const int count = size > 0 ? body[0] : 0;
        if (count < 1 || count > 4 || size != 4 + 2 * count)
            return -1;
        // A sequential scan codes whole blocks, whatever its header says.
        const int first = progressive ? body[1 + 2 * count] : 0;
        const int last = progressive ? qMin<int>(body[2 + 2 * count], 63) : 63;
        qint64 total = 0;
        for (int i = 0; i < count; ++i) {
            int c = 0;
            while (c < components && id[c] != body[1 + 2 * i])
                ++c;
            if (c == components)
                return -1;
            qint64 bits = picJpegEndOfBandBits;
            for (int k = first; k <= last; ++k) {
                bits += coded[c][k] ? picJpegRefinementBits : firstBits;
                coded[c][k] = true;
            }
            const qint64 coded = (bits + 7) / 8;
            total += units * blocksPerUnit[c] * (coded + coded / 8 + picJpegRestartBytes);
        }
        return total;
    }
};

// A Huffman table of a scan, as the walk below reads it: codes of up to 11
// bits by one look-up of their length and symbol, longer ones by the largest
// code of each length (canonical codes, as the decoder builds them).
struct JpegHuffman {
    static constexpr int fastBits = 11;
    std::array<quint16, 1 << fastBits> fast{}; // length << 8 | symbol; 0: longer, or no code
    std::array<qint32, 17> maxCode{};          // per length, -1: none of it
    std::array<qint32, 17> offset{};           // symbol index of a code, less the code
    std::array<uchar, 256> symbols{};
    int largest = 0;
    bool defined = false;
};

// Reads one table of a DHT segment's body into its slot (DC 0-3, AC 4-7);
// the bytes it took, or -1 when it cannot be read. A table the decoder would
// refuse (a code past its length's room) is left undefined.
qint64 picHuffmanTable(const uchar* p, qint64 size, std::array<JpegHuffman, 8>& tables)
{
    if (size < 17 || (p[0] & ~0x13) != 0)
        return -1;
    int total = 0;
    for (int i = 1; i <= 16; ++i)
        total += p[i];
    if (total > 256 || 17 + total > size)
        return -1;
    JpegHuffman& t = tables[size_t((p[0] & 3) + ((p[0] & 0x10) ? 4 : 0))];
    t = {};
    qint32 code = 0;
    int k = 0;
    for (int length = 1; length <= 16; ++length) {
        const int count = p[length];
        t.offset[size_t(length)] = k - code;
        for (int i = 0; i < count; ++i, ++code, ++k) {
            if (code >= qint32(1) << length)
                return 17 + total; // more codes than the length holds
            const uchar symbol = p[17 + k];
            t.symbols[size_t(k)] = symbol;
            t.largest = qMax<int>(t.largest, symbol);
            if (length <= JpegHuffman::fastBits) {
                const int shift = JpegHuffman::fastBits - length;
                for (int j = 0; j < 1 << shift; ++j)
                    t.fast[size_t((code << shift) + j)] = quint16(length << 8 | symbol);
            }
        }
        t.maxCode[size_t(length)] = count ? code - 1 : -1;
        if (code >= qint32(1) << length)
            return 17 + total; // the all-ones code is reserved: not a table
        code <<= 1;
    }
    t.defined = true;
    return 17 + total;
}

// The bits of a scan's coded data from `from` to `end` (a restart interval
// or the rest of the scan), stuffed bytes taken as one; past the end or a
// marker zero bits, as the decoder reads them, counted.
class JpegBits {
public:
    JpegBits(const uchar* b, qint64 from, qint64 end) : m_b(b), m_start(from), m_pos(from), m_end(end) {}

    // The symbol of the next code of `t`.
    int symbol(const JpegHuffman& t)
    {
        if (m_bits < 17)
            fill();
        int length = 0;
        const int symbol = code(t, m_acc, length);
        drop(length);
        return symbol;
    }
    // A block of a sequential scan: its DC difference, then its AC codes up
    // to its end, with their value bits.
    // The bits are held in registers: this is most of a walk's time.
    bool sequentialBlock(const JpegHuffman& dc, const JpegHuffman& ac)
    {
        quint64 acc = m_acc;
        int bits = m_bits;
        bool known = true;
        for (int k = 0; k < 64; ++k) {
            if (bits < 32) {
                m_acc = acc;
                m_bits = bits;
                fill();
                acc = m_acc;
                bits = m_bits;
            }
            int length = 0;
            const int rs = code(k == 0 ? dc : ac, acc, length);
            if (rs < 0) {
                known = false;
                break;
            }
            // A DC code is its value's bit count; an AC one a run of zeros
            // and that count, or the end of the block.
            const int value = k == 0 ? rs : rs & 15;
            acc <<= length + value;
            bits -= length + value;
            if (k == 0 || value)
                k += k == 0 ? 0 : rs >> 4;
            else if (rs == 0xF0)
                k += 15;
            else
                break;
        }
        m_acc = acc;
        m_bits = bits;
        return known;
    }
    // The next `count` bits (up to 16) as a number.
    int take(int count)
    {
        if (count == 0)
            return 0;
        if (m_bits < count)
            fill();
        const int value = int(m_acc >> (64 - count));
        drop(count);
        return value;
    }
    void skip(int count)
    {
        if (m_bits < count)
            fill();
        drop(count);
    }
    // Whether bits past the data were taken.
    bool overran() const { return m_padded > m_bits; }
    // Where the data read ends: after the byte of the last bit taken.
    qint64 end() const
    {
        qint64 pos = m_pos;
        for (int unread = (m_bits - m_padded) / 8; unread > 0 && pos > m_start; --unread) {
            if (pos - 2 >= m_start && m_b[pos - 1] == 0x00 && m_b[pos - 2] == 0xFF) {
                pos -= 2;
                while (pos > m_start && m_b[pos - 1] == 0xFF)
                    --pos;
            } else {
                --pos;
            }
        }
        return pos;
    }

private:
    // The symbol of the code at the top of `acc` and its length (at least
    // 17 bits in hand). Bits that are no code of `t` the decoder reads as
    // a zero symbol of 17 bits, and so does the walk: damaged data hides no
    // padding from it.
    static int code(const JpegHuffman& t, quint64 acc, int& length)
    {
        if (const int e = t.fast[size_t(acc >> (64 - JpegHuffman::fastBits))]) {
            length = e >> 8;
            return e & 0xFF;
        }
        const auto code16 = qint32(acc >> 48);
        for (length = JpegHuffman::fastBits + 1; length <= 16; ++length) {
            const qint32 code = code16 >> (16 - length);
            if (code <= t.maxCode[size_t(length)])
                return t.symbols[size_t(t.offset[size_t(length)] + code)];
        }
        length = 17;
        return 0;
    }
    void drop(int count)
    {
        m_acc <<= count;
        m_bits -= count;
    }
    // At least 57 bits in hand: eight bytes at once where none is 0xFF.
    void fill()
    {
        constexpr quint64 ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
        while (m_bits <= 56) {
            if (!m_atMarker && m_end - m_pos >= 8) {
                quint64 word;
                std::memcpy(&word, m_b + m_pos, 8);
                word = qFromBigEndian(word);
                const quint64 inverse = ~word;
                if (((inverse - ones) & ~inverse & highs) == 0) {
                    const int bytes = (64 - m_bits) / 8;
                    m_acc |= (word >> (64 - 8 * bytes)) << (64 - 8 * bytes - m_bits);
                    m_pos += bytes;
                    m_bits += 8 * bytes;
                    continue;
                }
            }
            quint64 byte = 0;
            // A stuffed 0xFF may have fill bytes before its zero, as the
            // decoder reads it; past a marker, zeros without a look.
            const qint64 stuffed =
                !m_atMarker && m_pos < m_end && m_b[m_pos] == 0xFF ? picPastFill(m_b, m_pos + 1, m_end) : m_end;
            if (!m_atMarker && m_pos < m_end && m_b[m_pos] != 0xFF) {
                byte = m_b[m_pos++];
            } else if (stuffed < m_end && m_b[stuffed] == 0x00) {
                byte = 0xFF;
                m_pos = stuffed + 1;
            } else {
                m_atMarker = true;
                m_padded += 8;
            }
            m_acc |= byte << (56 - m_bits);
            m_bits += 8;
        }
    }

    const uchar* m_b;
    qint64 m_start, m_pos, m_end;
    quint64 m_acc = 0; // the bits in hand, first at the top
    int m_bits = 0;
    int m_padded = 0; // of those, zero bits past the data
    bool m_atMarker = false;
};

// The tables of the JPEG standard's examples (DC and AC, luminance and
// chrominance, in slots 0 and 1), as a DHT segment's body: the decoder takes
// them for a slot that no segment defines, as motion JPEG frames expect.
constexpr uchar picJpegStandardTables[] = {
    0x00, 0x00, 0x01, 0x05, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x10, 0x00, 0x02,
    0x01, 0x03, 0x03, 0x02, 0x04, 0x03, 0x05, 0x05, 0x04, 0x04, 0x00, 0x00, 0x01, 0x7D, 0x01, 0x02,
    0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0, 0x24, 0x33,
    0x62, 0x72, 0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A,
    0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53,
    0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73,
    0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92,
    0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9,
    0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7,
    0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2, 0xE3, 0xE4,
    0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA,
    0x01, 0x00, 0x03, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x11, 0x00, 0x02,
    0x01, 0x02, 0x04, 0x04, 0x03, 0x04, 0x07, 0x05, 0x04, 0x04, 0x00, 0x01, 0x02, 0x77, 0x00, 0x01,
    0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09, 0x23, 0x33, 0x52, 0xF0, 0x15, 0x62,
    0x72, 0xD1, 0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1, 0x17, 0x18, 0x19, 0x1A, 0x26, 0x27, 0x28,
    0x29, 0x2A, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A,
    0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A,
    0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
    0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
    0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5,
    0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE2, 0xE3,
    0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA,
};

// Walks the coded data of each scan as the decoder does, taking codes and
// their bits without making coefficients, to find where the scan's last
// block ends, and the last unit of each restart interval: the decoder is
// handed the data up to there and the next marker, never what lies between
// (it would walk that byte by byte to no use). Data the walk cannot read (a
// table missing, a restart out of turn, data ending early) is handed whole
// from there, as the decoder shows a damaged picture too: only bytes the
// decoder passes over are left out.
class JpegScanWalk {
public:
    std::array<JpegHuffman, 8> huffman;

    JpegScanWalk()
    {
        const qint64 size = sizeof picJpegStandardTables;
        for (qint64 at = 0, taken = 0; at < size && taken >= 0; at += taken)
            taken = picHuffmanTable(picJpegStandardTables + at, size - at, huffman);
    }
    int restartInterval = 0;
    // A scan is walked only as far as it takes to show that what is handed
    // unwalked keeps within `bound` and four times the coded data walked
    // (`proven`): padding then costs the decoder less than the codes it
    // decodes (0.65 ns a byte skipped, 5 ns and more a byte decoded).
    // `handed`: bytes handed unwalked so far.
    bool partial = false;
    qint64 bound = 0, proven = 0, handed = 0;

    // The frame; false when the walk cannot follow it (samples of other
    // than 8 bits: the decoder does not read them).
    bool setFrame(const uchar* sof, bool progressive)
    {
        m_progressive = progressive;
        m_readable = sof[0] == 8;
        const int components = sof[5];
        int hMax = 1, vMax = 1;
        for (int c = 0; c < components; ++c) {
            hMax = qMax(hMax, sof[7 + 3 * c] >> 4);
            vMax = qMax(vMax, sof[7 + 3 * c] & 15);
        }
        const qint64 height = picBe16(sof + 1), width = picBe16(sof + 3);
        m_unitsWide = (width + 8 * hMax - 1) / (8 * hMax);
        m_unitsHigh = (height + 8 * vMax - 1) / (8 * vMax);
        m_components = components;
        for (int c = 0; c < components; ++c) {
            Component& k = m_component[size_t(c)];
            k.id = sof[6 + 3 * c];
            k.h = sof[7 + 3 * c] >> 4;
            k.v = sof[7 + 3 * c] & 15;
            k.blocksWide = ((width * k.h + hMax - 1) / hMax + 7) / 8;
            k.blocksHigh = ((height * k.v + vMax - 1) / vMax + 7) / 8;
        }
        return m_readable;
    }

    // What the walk of a scan found.
    struct Walked {
        bool whole = false;    // walked to its last block, and its data's end found
        bool stopped = false;  // partial: handed whole up to `knownEnd`, its walk enough
        bool tooLoose = false; // more passed over than `maxLoose` allows
        bool outOfStep = false; // a restart out of turn: the decoder reads on out of step
        qint64 kept = 0;       // the data from here on is not handed yet
        qint64 end = 0;        // whole: where the data ends, at its next marker
    };

    // Walks the scan of this header, whose coded data starts at `data` and
    // lies within `limit`, handing `out` its data up to where its blocks end
    // and each restart marker. What lies between is passed over (fill bytes
    // before a restart too), added to `loose` and looked at no further than
    // `maxLoose` allows; `leftOut` counts what was left out of the stream.
    Walked scan(const uchar* b, qint64 data, qint64 limit, const uchar* sos, PicStream& out, qint64& leftOut,
                qint64& loose, qint64 maxLoose, qint64 knownEnd = -1)
    {
        Walked w;
        w.kept = data;
        Scan s;
        qint64 passed = 0; // of this scan's data, left out
        if (m_readable && prepare(sos, s)) {
            qint64 at = data;
            qint64 left = s.unitsWide * s.unitsHigh;
            qint64 unit = 0;
            int restart = 0;
            while (left > 0) {
                const qint64 count = restartInterval > 0 ? qMin<qint64>(restartInterval, left) : left;
                JpegBits bits(b, at, limit);
                qint64 eobRun = 0;
                bool read = true;
                for (qint64 u = 0; u < count && read; ++u, ++unit) {
                    read = this->unit(bits, s, unit, eobRun) && !bits.overran();
                    if (read && partial && knownEnd >= 0 && (unit & 63) == 63) {
                        const qint64 p = bits.end(), walked = p - data - passed;
                        if (knownEnd - p <= bound + 4 * (proven + walked) - handed) {
                            proven += walked;
                            handed += knownEnd - p;
                            w.stopped = true;
                            break;
                        }
                    }
                }
                if (!read || w.stopped)
                    break;
                const qint64 last = bits.end();
                left -= count;
                // The next marker; after the last block, the first that is
                // no restart (a restart there is passed over with the rest).
                qint64 from = last, marker = limit, code = limit;
                for (;;) {
                    const qint64 room = maxLoose - loose - (from - last);
                    const qint64 searched = room < 0 ? from : qMin(limit, from + room + 1);
                    marker = picNextMarker(b, from, searched);
                    code = marker < limit ? picPastFill(b, marker + 1, searched) : limit;
                    if (code >= searched && searched < limit) {
                        w.tooLoose = true;
                        return w;
                    }
                    // Fill bytes before a stuffed zero are data, as to the
                    // decoder.
                    const bool data = code < limit && b[code] == 0x00;
                    if (!data && (left > 0 || code >= limit || b[code] < 0xD0 || b[code] > 0xD7))
                        break;
                    from = code + 1;
                }
                if (left == 0) {
                    // Fill bytes before the marker are the segments' walk's.
                    loose += marker - last;
                    leftOut += marker - last;
                    out.refer(w.kept, last);
                    w.kept = w.end = code >= limit ? limit : marker;
                    w.whole = true;
                    proven += last - data - passed;
                    break;
                }
                if (code >= limit || b[code] != 0xD0 + restart) {
                    w.outOfStep = code < limit && b[code] >= 0xD0 && b[code] <= 0xD7;
                    break;
                }
                restart = (restart + 1) & 7;
                loose += code - 1 - last;
                leftOut += code - 1 - last;
                passed += code - 1 - last;
                out.refer(w.kept, last);
                w.kept = code - 1;
                at = code + 1;
            }
        }
        if (w.stopped) {
            out.refer(w.kept, knownEnd);
            w.kept = knownEnd;
        }
        if (!w.whole)
            forget(sos);
        return w;
    }

    // The scan of this header handed without a walk to its end: a later
    // refinement of its coefficients is not walked.
    void forget(const uchar* sos)
    {
        if (m_progressive && sos[1 + 2 * sos[0]] != 0)
            for (int i = 0; i < sos[0]; ++i)
                for (int c = 0; c < m_components; ++c)
                    if (m_component[size_t(c)].id == sos[1 + 2 * i])
                        m_component[size_t(c)].historyGood = false;
    }

private:
    enum class Kind { sequential, dcFirst, dcRefine, acFirst, acRefine };
    struct Component {
        int id = 0, h = 1, v = 1;
        qint64 blocksWide = 0, blocksHigh = 0;
        // Per block, the coefficients (in zigzag order) not zero so far: an
        // AC refinement reads a correction bit for each of them.
        std::vector<quint64> nonZero;
        bool historyGood = true;
    };
    struct Scan {
        int count = 0;
        std::array<int, 4> component{};
        std::array<const JpegHuffman*, 4> dc{}, ac{};
        Kind kind = Kind::sequential;
        int first = 0, last = 63;
        qint64 unitsWide = 0, unitsHigh = 0;
    };

    // The first FF of the next marker from `from` (stuffed bytes are data,
    // fill bytes part of the marker), or `end`.
    static qint64 picNextMarker(const uchar* b, qint64 from, qint64 end)
    {
        while (from < end) {
            const void* ff = std::memchr(b + from, 0xFF, size_t(end - from));
            if (!ff)
                return end;
            const qint64 at = static_cast<const uchar*>(ff) - b;
            if (at + 1 < end && b[at + 1] == 0x00) {
                from = at + 2;
                continue;
            }
            return at;
        }
        return end;
    }

    // The scan's kind, components, tables and units; false when the decoder
    // would refuse it or a table it needs is missing.
    bool prepare(const uchar* sos, Scan& s)
    {
        s.count = sos[0];
        const int first = sos[1 + 2 * s.count], last = sos[2 + 2 * s.count];
        const int high = sos[3 + 2 * s.count] >> 4, low = sos[3 + 2 * s.count] & 15;
        if (!m_progressive) {
            s.kind = Kind::sequential;
        } else {
            const bool dc = first == 0;
            if ((dc && last != 0) || (!dc && (first > last || last > 63 || s.count != 1)) ||
                (high != 0 && low != high - 1) || low > 13)
                return false;
            s.kind = dc ? (high ? Kind::dcRefine : Kind::dcFirst) : (high ? Kind::acRefine : Kind::acFirst);
            s.first = first;
            s.last = last;
        }
        for (int i = 0; i < s.count; ++i) {
            int c = 0;
            while (c < m_components && m_component[size_t(c)].id != sos[1 + 2 * i])
                ++c;
            if (c == m_components)
                return false;
            s.component[size_t(i)] = c;
            const int dc = sos[2 + 2 * i] >> 4, ac = sos[2 + 2 * i] & 15;
            const bool needsDc = s.kind == Kind::sequential || s.kind == Kind::dcFirst;
            const bool needsAc = s.kind == Kind::sequential || s.kind == Kind::acFirst || s.kind == Kind::acRefine;
            if (needsDc) {
                if (dc > 3 || !huffman[size_t(dc)].defined || huffman[size_t(dc)].largest > 15)
                    return false;
                s.dc[size_t(i)] = &huffman[size_t(dc)];
            }
            if (needsAc) {
                if (ac > 3 || !huffman[size_t(4 + ac)].defined)
                    return false;
                s.ac[size_t(i)] = &huffman[size_t(4 + ac)];
            }
        }
        if (s.count == 1) {
            const Component& k = m_component[size_t(s.component[0])];
            s.unitsWide = k.blocksWide;
            s.unitsHigh = k.blocksHigh;
        } else {
            s.unitsWide = m_unitsWide;
            s.unitsHigh = m_unitsHigh;
        }
        if (s.kind == Kind::acFirst || s.kind == Kind::acRefine) {
            Component& k = m_component[size_t(s.component[0])];
            if (s.kind == Kind::acRefine && (!k.historyGood || k.nonZero.empty()))
                return false;
            if (k.nonZero.empty())
                k.nonZero.assign(size_t(k.blocksWide * k.blocksHigh), 0);
        }
        return true;
    }

    // One unit of the scan: each of its blocks' codes and bits taken.
    bool unit(JpegBits& bits, const Scan& s, qint64 index, qint64& eobRun)
    {
        if (s.count == 1)
            return block(bits, s, 0, index, eobRun);
        for (int i = 0; i < s.count; ++i) {
            const Component& k = m_component[size_t(s.component[size_t(i)])];
            for (int j = k.h * k.v; j > 0; --j)
                if (!block(bits, s, i, 0, eobRun))
                    return false;
        }
        return true;
    }

    bool block(JpegBits& bits, const Scan& s, int i, qint64 index, qint64& eobRun)
    {
        switch (s.kind) {
        case Kind::sequential:
            return bits.sequentialBlock(*s.dc[size_t(i)], *s.ac[size_t(i)]);
        case Kind::dcFirst: {
            const int size = bits.symbol(*s.dc[size_t(i)]);
            if (size < 0)
                return false;
            bits.skip(size);
            return true;
        }
        case Kind::dcRefine:
            bits.skip(1);
            return true;
        case Kind::acFirst: {
            if (eobRun > 0) {
                --eobRun;
                return true;
            }
            quint64& nonZero = m_component[size_t(s.component[0])].nonZero[size_t(index)];
            const JpegHuffman& ac = *s.ac[0];
            for (int k = s.first; k <= s.last; ++k) {
                const int rs = bits.symbol(ac);
                if (rs < 0)
                    return false;
                const int run = rs >> 4;
                if (rs & 15) {
                    k += run;
                    bits.skip(rs & 15);
                    nonZero |= quint64(1) << qMin(k, 63);
                } else if (run == 15) {
                    k += 15;
                } else {
                    eobRun = (qint64(1) << run) + bits.take(run) - 1;
                    break;
                }
            }
            return true;
        }
        case Kind::acRefine: {
            quint64& nonZero = m_component[size_t(s.component[0])].nonZero[size_t(index)];
            int k = s.first;
            if (eobRun == 0) {
                const JpegHuffman& ac = *s.ac[0];
                for (; k <= s.last; ++k) {
                    const int rs = bits.symbol(ac);
                    if (rs < 0)
                        return false;
                    int run = rs >> 4;
                    const bool coded = (rs & 15) != 0;
                    if (coded) {
                        bits.skip(1);
                    } else if (run != 15) {
                        eobRun = (qint64(1) << run) + bits.take(run);
                        break;
                    }
                    // Zeros to pass over, each coefficient already coded
                    // correcting by a bit as it is passed.
                    do {
                        if (nonZero >> k & 1) {
                            bits.skip(1);
                        } else if (--run < 0) {
                            break;
                        }
                        ++k;
                    } while (k <= s.last);
                    if (coded)
                        nonZero |= quint64(1) << qMin(k, 63);
                }
            }
            if (eobRun > 0) {
                if (k <= s.last) {
                    const quint64 band = (~quint64(0) >> (63 - s.last)) & (~quint64(0) << k);
                    for (int corrections = qPopulationCount(nonZero & band); corrections > 0; corrections -= 16)
                        bits.skip(qMin(corrections, 16));
                }
                --eobRun;
            }
            return true;
        }
        }
        return false;
    }

    bool m_progressive = false;
    bool m_readable = false;
    int m_components = 0;
    qint64 m_unitsWide = 0, m_unitsHigh = 0;
    std::array<Component, 4> m_component;
};

// Walks the segments of a JPEG: the frame's size and components, and the
// scans counted, since a picture of more than one scan is decoded through a
// buffer of all of its coefficients at full size, whatever the scale. When
// rebuilding, the decoder's stream is made of the segments that make the
// pixels: tables, frame, scans with their data, restart interval; of the
// application segments only what tells colours apart (JFIF's and Adobe's
// fixed parts) and, when the use turns the picture, its orientation. Comments,
// metadata, profiles and previews are left out, whatever their size: the
// decoder would keep each of them.
QString picScanJpeg(const QByteArray& bytes, const QALPictureBudget& budget, const QSize& shownBox,
                    QALPictureHeader& out, PicStream* rebuilt, JpegScanWalk* walk = nullptr,
                    bool* worthWalking = nullptr)
{
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 n = bytes.size();
    qint64 pos = 2;
    int scans = 0;
    bool sawFrame = false, progressive = false, sawExif = false;
    qint64 width = 0, height = 0;
    double samplesPerPixel = 0; // coefficient samples per pixel, over the components
    // What the decoder is handed is bounded by what the frame can need: the
    // segments and the tables counted, the scans' coded data by its blocks,
    // the bytes passed over between them by what an encoder writes.
    qint64 segments = 0, scanBytes = 0, maxScanBytes = 0, loose = 0, frameBlocks = 0;
    JpegTables tables;
    JpegCoding coding;
    // Where the orientation goes: after the first segments (SOI, JFIF).
    int exifAt = 1;
    if (rebuilt)
        rebuilt->add(QByteArray("\xFF\xD8", 2));
    const auto keep = [&](qint64 from, qint64 to) {
        if (rebuilt)
            rebuilt->refer(from, to);
    };
    // Passed over bytes are looked at no further than their bound: a file
    // of megabytes of them is refused without reading them all.
    const auto looseEnd = [&](qint64 from) { return qMin(n, from + (picJpegMaxLooseBytes - loose) + 1); };
    const QString tooLoose = QStringLiteral("JPEG 数据段外的字节超出其尺寸所需 (多于 %1 字节)").arg(picJpegMaxLooseBytes);
    while (pos + 1 < n) {
        if (b[pos] != 0xFF) { // stray bytes between segments, as decoders allow
            const qint64 end = looseEnd(pos);
            const void* ff = std::memchr(b + pos, 0xFF, size_t(end - pos));
            const qint64 next = ff ? static_cast<const uchar*>(ff) - b : end;
            loose += next - pos;
            if (loose > picJpegMaxLooseBytes)
                return tooLoose;
            pos = next;
            continue;
        }
        const int marker = b[pos + 1];
        if (marker == 0xFF) { // fill bytes before a marker
            const qint64 next = picPastFill(b, pos + 1, looseEnd(pos + 1)) - 1;
            loose += next - pos;
            if (loose > picJpegMaxLooseBytes)
                return tooLoose;
            pos = next;
            continue;
        }
        if (marker == 0xD9)
            break;
        if (++segments > picMaxJpegSegments)
            return QStringLiteral("JPEG 数据段过多 (多于 %1 个)").arg(picMaxJpegSegments);
        if (marker == 0x01 || marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        if (marker == 0xD8)
            return QStringLiteral("JPEG 数据段无效");
        if (pos + 4 > n)
            break;
        const qint64 length = picBe16(b + pos + 2);
        const qint64 end = pos + 2 + length;
        const bool needed = picIsStartOfFrame(marker) || marker == 0xC4 || marker == 0xCC || marker == 0xDB ||
                            marker == 0xDD || marker == 0xDA || marker == 0xDC;
        if (needed && (length < 2 || end > n))
            return QStringLiteral("JPEG 数据段无效");
        if (end > n)
            break;
        const uchar* body = b + pos + 4;
        if (picIsStartOfFrame(marker)) {
            if (sawFrame)
                return QStringLiteral("JPEG 帧头重复");
            // Huffman coded, sequential or progressive: what cameras and
            // photo tools write. Arithmetic coding decodes many times slower
            // for the same picture, and the lossless and hierarchical
            // processes are not read at all.
            if (marker > 0xC2)
                return QStringLiteral("JPEG 编码方式不受支持 (SOF%1)").arg(marker - 0xC0);
            if (end - pos < 10)
                return QStringLiteral("JPEG 帧头无效");
            height = picBe16(b + pos + 5);
            width = picBe16(b + pos + 7);
            const int components = b[pos + 9];
            if (components < 1 || components > 4 || end - pos < 10 + 3 * components)
                return QStringLiteral("JPEG 帧头无效");
            coding.components = components;
            // A DC difference of P-bit samples takes up to P + 3 value bits,
            // any other coefficient fewer.
            coding.firstBits = picJpegCodeBits + qBound(2, int(b[pos + 4]), 16) + 3;
            int hMax = 1, vMax = 1;
            for (int c = 0; c < components; ++c) {
                const int sampling = b[pos + 11 + 3 * c];
                hMax = qMax(hMax, sampling >> 4);
                vMax = qMax(vMax, sampling & 15);
            }
            for (int c = 0; c < components; ++c) {
                const int sampling = b[pos + 11 + 3 * c];
                const int h = sampling >> 4, v = sampling & 15;
                if (h < 1 || h > 4 || v < 1 || v > 4)
                    return QStringLiteral("JPEG 采样因子无效");
                samplesPerPixel += double(h * v) / (hMax * vMax);
                coding.id[c] = b[pos + 10 + 3 * c];
                coding.blocksPerUnit[c] = h * v;
            }
            // The units of the frame, each of 8 x 8 samples of each component whole.
            coding.units = (width + 8 * hMax - 1) / (8 * hMax) * ((height + 8 * vMax - 1) / (8 * vMax));
            for (int c = 0; c < components; ++c)
                frameBlocks += coding.units * coding.blocksPerUnit[size_t(c)];
            if (walk)
                walk->bound = frameBlocks * picJpegUnwalkedBytesPerBlock;
            progressive = marker == 0xC2;
            coding.progressive = progressive;
            if (walk)
                walk->setFrame(body, progressive);
            if (width > picJpegMaxSide || height > picJpegMaxSide)
                return QStringLiteral("图片尺寸过大 (%1x%2)").arg(width).arg(height);
            if (const QString why = picSizeRefusal(width, height, budget); !why.isEmpty())
                return why;
            sawFrame = true;
        } else if (marker == 0xE0 && rebuilt && length >= 2 + 14 && std::memcmp(body, "JFIF\0", 5) == 0) {
            // Version and density; the preview left out.
            QByteArray jfif(reinterpret_cast<const char*>(body), 14);
            jfif[12] = jfif[13] = '\0';
            rebuilt->add(picSegment(0xE0, jfif));
            exifAt = rebuilt->pieces();
        } else if (marker == 0xEE && rebuilt && length >= 2 + 12 && std::memcmp(body, "Adobe", 5) == 0) {
            // Its colour transform tells YCCK from CMYK.
            rebuilt->add(picSegment(0xEE, QByteArray(reinterpret_cast<const char*>(body), 12)));
        } else if (marker == 0xE1 && !sawExif && length >= 2 + 6 && std::memcmp(body, "Exif\0\0", 6) == 0) {
            sawExif = true;
            out.orientation = picExifOrientation(body, length - 2);
        }
        if (const QString why = tables.add(marker, body, end - pos - 4); !why.isEmpty())
            return why;
        if (walk && marker == 0xC4) {
            for (qint64 at = 0, taken = 0; at < length - 2 && taken >= 0; at += taken)
                taken = picHuffmanTable(body + at, length - 2 - at, walk->huffman);
        } else if (walk && marker == 0xDD && length == 4) {
            walk->restartInterval = picBe16(body);
        }
        if (needed)
            keep(pos, end);
        pos = end;
        if (marker != 0xDA)
            continue;
        if (!sawFrame)
            return QStringLiteral("JPEG 缺少帧头");
        if (++scans > picMaxJpegScans)
            return QStringLiteral("JPEG 扫描次数过多 (超过 %1)").arg(picMaxJpegScans);
        tables = {};
        const qint64 allowed = coding.scanBytes(body, length - 2);
        if (allowed < 0)
            return QStringLiteral("JPEG 扫描头无效");
        maxScanBytes += allowed;
        // The coded data runs up to the next marker that is neither a
        // stuffed byte nor a restart (fill bytes may come before a restart as
        // before any marker); it is looked for no further than the frame's
        // blocks can take.
        const qint64 data = pos;
        qint64 limit = qMin(n, data + (maxScanBytes - scanBytes) + 2);
        bool walked = false;
        // Where a walk lost step with the data, if it did.
        qint64 outOfStepFrom = -1;
        // Scans walked in part, once found where they end.
        const bool partly = walk && rebuilt && walk->partial;
        if (walk && rebuilt && !walk->partial) {
            const JpegScanWalk::Walked w = walk->scan(b, data, limit, body, *rebuilt, out.scanBytesLeftOut, loose,
                                                      picJpegMaxLooseBytes);
            if (w.tooLoose)
                return tooLoose;
            walked = w.whole;
            out.scansWalked += walked ? 1 : 0;
            pos = walked ? w.end : w.kept;
            if (w.outOfStep)
                outOfStepFrom = w.kept;
        }
        // Unwalked, data past what an honest picture holds has the scans
        // walked from the start.
        const qint64 from = pos;
        const qint64 looseBefore = loose;
        while (!walked && pos + 1 < limit) {
            const void* ff = std::memchr(b + pos, 0xFF, size_t(limit - pos - 1));
            if (!ff) {
                pos = limit;
                break;
            }
            pos = static_cast<const uchar*>(ff) - b;
            qint64 at = pos + 1;
            if (b[at] == 0xFF) {
                at = picPastFill(b, at, qMin(limit, looseEnd(at)));
                if (at >= limit) {
                    pos = limit;
                    break;
                }
                if (loose + (at - pos - 1) > picJpegMaxLooseBytes)
                    return tooLoose;
            }
            const int next = b[at];
            if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7))
                break; // the scan ends; fill bytes before its marker are passed over as any
            loose += at - pos - 1;
            pos = at + 1;
        }
        pos = qMin(pos, limit);
        scanBytes += pos - data;
        if (scanBytes > maxScanBytes)
            return QStringLiteral("JPEG 扫描数据超出其尺寸所需 (多于 %1 字节)").arg(maxScanBytes);
        // An AC refinement is not walked in part: its walk needs every
        // earlier scan of its coefficients walked, and costs more than the
        // decoder's own pass. Its data is held to what it alone can hold (a
        // bit a coefficient), not to what earlier scans left unused; past
        // that the picture is walked whole.
        const int count = body[0];
        const bool refinement = progressive && body[1 + 2 * count] != 0 && (body[3 + 2 * count] >> 4) != 0;
        const bool worthAWalk = refinement ? pos - data > allowed
                                           : walk && walk->handed + (pos - from) > walk->bound + 4 * walk->proven;
        if (partly && worthAWalk) {
            // The walk counts the bytes it passes over itself.
            loose = looseBefore;
            const JpegScanWalk::Walked w = walk->scan(b, data, limit, body, *rebuilt, out.scanBytesLeftOut, loose,
                                                      picJpegMaxLooseBytes, pos);
            if (w.tooLoose)
                return tooLoose;
            out.scansWalked += w.whole ? 1 : 0;
            // A progressive picture's refinement of coefficients not walked
            // cannot be walked: all of its scans are, from the first.
            if (!w.whole && !w.stopped && progressive && worthWalking) {
                *worthWalking = true;
                return {};
            }
            if (w.outOfStep)
                outOfStepFrom = w.kept;
            if (!w.whole && !w.stopped) {
                keep(w.kept, pos);
                walk->handed += pos - w.kept;
            } else if (w.whole && w.end < pos) {
                keep(w.end, pos);
            }
        } else if (!walked) {
            keep(from, pos);
            if (partly) {
                if (!refinement)
                    walk->handed += pos - from;
                walk->forget(body);
            }
        }
        // Restarts out of turn put the decoder out of step with the data:
        // what follows is held to what is handed unwalked, since the walk
        // cannot tell where the decoder would stop.
        if (outOfStepFrom >= 0 && pos - outOfStepFrom > walk->bound + 4 * walk->proven)
            return QStringLiteral("JPEG 重启标记次序错误, 其后的扫描数据超出其尺寸所需 (多于 %1 字节)")
                .arg(walk->bound + 4 * walk->proven);
    }
    if (!sawFrame)
        return QStringLiteral("JPEG 缺少帧头");
    if (rebuilt) {
        if (budget.turn && out.orientation != 1)
            rebuilt->insert(exifAt, picSegment(0xE1, picOrientationExif(out.orientation)));
        rebuilt->add(QByteArray("\xFF\xD9", 2));
    }
    out.size = QSize(int(width), int(height));
    // Qt asks libjpeg for the largest of 1/1, 1/2, 1/4, 1/8 that still
    // covers the asked size, and scales the rest itself.
    const QSize asked = picScaledSize(out.size, picStoredBox(shownBox, budget, out.orientation));
    const qint64 ratio = qMin(width / asked.width(), height / asked.height());
    const qint64 denom = ratio < 2 ? 1 : ratio < 4 ? 2 : ratio < 8 ? 4 : 8;
    qint64 cost = ((width + denom - 1) / denom) * ((height + denom - 1) / denom) * 4;
    if (progressive || scans > 1) {
        const qint64 blocks = ((width + 15) / 16 * 16) * ((height + 15) / 16 * 16);
        cost += qint64(double(blocks) * samplesPerPixel * 2);
        // The walk of its scans keeps a bit a coefficient.
        if (progressive)
            cost += qint64(double(blocks) * samplesPerPixel / 8);
    }
    out.decodeBytes = cost;
    return {};
}

std::atomic<bool> pictureWalkEveryScan{false};

// A JPEG's header and, with `rebuilt`, the stream its decoder is to get: its
// scans handed whole while their data keeps within what is handed unwalked;
// past that walked as far as needed (a progressive picture's, when a
// refinement needs it, all from the first), the decoder handed no byte past
// the blocks of a scan walked to its end.
QString picReadJpeg(const QByteArray& bytes, const QALPictureBudget& budget, const QSize& shown,
                    QALPictureHeader& out, PicStream* rebuilt)
{
    if (!rebuilt)
        return picScanJpeg(bytes, budget, shown, out, nullptr);
    const QALPictureHeader before = out;
    if (!pictureWalkEveryScan.load()) {
        // Scans walked in part; a progressive picture whose scan could not
        // be walked (its coefficients' earlier scans walked in part) walked
        // whole anew.
        bool worthWalking = false;
        const auto partial = std::make_unique<JpegScanWalk>();
        partial->partial = true;
        const QString why = picScanJpeg(bytes, budget, shown, out, rebuilt, partial.get(), &worthWalking);
        if (!why.isEmpty() || !worthWalking)
            return why;
        rebuilt->clear();
        out = before;
    }
    const auto walk = std::make_unique<JpegScanWalk>();
    return picScanJpeg(bytes, budget, shown, out, rebuilt, walk.get());
}

// The header, what a decode at `shown` costs, and the refusal; with `rebuilt`,
// the stream the decoder is to get, its image data checked.
QALPictureHeader picHeader(const QByteArray& bytes, const QALPictureBudget& budget, const QSize& shown,
                           PicStream* rebuilt)
{
    QALPictureHeader h;
    PngImageData imageData;
    if (bytes.startsWith(QByteArray::fromRawData(picPngSignature, 8))) {
        h.kind = QALPictureHeader::Kind::png;
        h.refusal = picScanPng(bytes, budget, shown, h, rebuilt, imageData);
    } else if (bytes.startsWith("\xFF\xD8\xFF")) {
        h.kind = QALPictureHeader::Kind::jpeg;
        h.refusal = picReadJpeg(bytes, budget, shown, h, rebuilt);
    } else {
        h.refusal = QStringLiteral("不是 JPEG 或 PNG 图片");
        return h;
    }
    h.shownSize = picTurnsSideways(budget, h.orientation) ? h.size.transposed() : h.size;
    if (!h.refusal.isEmpty())
        return h;
    // A PNG scaled is made anew at the asked size; a turn is a copy too.
    const QSize asked = picScaledSize(h.size, picStoredBox(shown, budget, h.orientation));
    if (h.kind == QALPictureHeader::Kind::png && asked != h.size)
        h.decodeBytes += qint64(asked.width()) * asked.height() * 4;
    if (budget.turn && h.orientation != 1)
        h.decodeBytes += qint64(asked.width()) * asked.height() * 4;
    if (h.decodeBytes > budget.maxDecodeBytes)
        h.refusal = QStringLiteral("图片解码所需内存过多 (%1x%2 需要 %3, 超过 %4)")
                        .arg(h.size.width())
                        .arg(h.size.height())
                        .arg(picMegabytes(h.decodeBytes), picMegabytes(budget.maxDecodeBytes));
    else if (rebuilt && h.kind == QALPictureHeader::Kind::png)
        h.refusal = picCheckImageData(bytes, imageData.firstChunk, imageData.rowBytes, &h.inflatedBytes);
    return h;
}

// The file's bytes, mapped where the system can: a large photo is not copied.
struct PictureFileBytes {
    QFile file;
    QByteArray bytes;
    QString refusal;
};

void picLoadFile(PictureFileBytes& f, const QString& path, const QALPictureBudget& budget)
{
    f.file.setFileName(path);
    if (!QFileInfo(path).isFile() || !f.file.open(QIODevice::ReadOnly)) {
        f.refusal = QStringLiteral("文件不存在或无法打开");
        return;
    }
    const qint64 size = f.file.size();
    if (size > budget.maxFileBytes) {
        f.refusal = QStringLiteral("图片文件过大 (%1)").arg(picMegabytes(size));
        return;
    }
    if (size > 0) {
        if (uchar* mapped = f.file.map(0, size)) {
            f.bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), int(size));
            return;
        }
    }
    f.bytes = f.file.read(size);
}

// Decodes that hold much memory take turns: those that together would hold
// more than the largest a use allows wait for one another. Smaller ones never
// wait, whatever runs.
class PicMemoryGate {
public:
    static PicMemoryGate& instance()
    {
        static PicMemoryGate gate;
        return gate;
    }
    static qint64 capacity() { return QALPictureBudget::page().maxDecodeBytes; }
    static bool gated(qint64 bytes) { return bytes > capacity() / 8; }

    void enter(qint64 bytes)
    {
        if (!gated(bytes))
            return;
        const QMutexLocker locker(&m_lock);
        ++m_waiting;
        while (m_held > 0 && m_held + bytes > capacity())
            m_freed.wait(&m_lock);
        --m_waiting;
        m_held += bytes;
    }
    void leave(qint64 bytes)
    {
        if (!gated(bytes))
            return;
        const QMutexLocker locker(&m_lock);
        m_held -= bytes;
        m_freed.wakeAll();
    }
    int waiting()
    {
        const QMutexLocker locker(&m_lock);
        return m_waiting;
    }

private:
    QMutex m_lock;
    QWaitCondition m_freed;
    qint64 m_held = 0;
    int m_waiting = 0;
};

// Each refusal is told once per file and reason, however often its place is
// painted.
void picTellRefusal(const QString& path, const QString& why)
{
    static QMutex lock;
    static QSet<QString> told;
    {
        const QMutexLocker locker(&lock);
        const QString key = path + QLatin1Char('\n') + why;
        if (told.contains(key))
            return;
        if (told.size() > 4096)
            told.clear();
        told.insert(key);
    }
    QALLoggerManager::warning(QStringLiteral("图片被拒绝: ") + path + QStringLiteral(": ") + why);
}

} // namespace

QALPictureBudget QALPictureBudget::page()
{
    // The photo of a page: what the screen and the export both show. Any
    // picture of its pixels is read, in whatever form a photo tool wrote it:
    // the pixels bound the work, and the memory gate keeps two of the
    // largest from being decoded at once.
    return {64 * picMpx, 0, 64 * picMpx * picWorstBytesPerPixel, 256 * picMpx};
}

QALPictureBudget QALPictureBudget::tile()
{
    // What a page shows is shown as a tile too.
    return page();
}

QALPictureBudget QALPictureBudget::logo()
{
    QALPictureBudget budget = tile();
    budget.maxSide = 8192;
    return budget;
}

QALPictureBudget QALPictureBudget::cameraThumbnail()
{
    return {4096LL * 4096, 4096, 12 * picMpx * 4, 32 * picMpx};
}

QALPictureHeader QALPictureReader::header(const QByteArray& bytes, const QALPictureBudget& budget, const QSize& shown)
{
    return picHeader(bytes, budget, shown, nullptr);
}

QALPictureHeader QALPictureReader::headerOfFile(const QString& path, const QALPictureBudget& budget,
                                                const QSize& shown)
{
    PictureFileBytes f;
    picLoadFile(f, path, budget);
    if (!f.refusal.isEmpty()) {
        QALPictureHeader h;
        h.refusal = f.refusal;
        return h;
    }
    return picHeader(f.bytes, budget, shown, nullptr);
}

QSize QALPictureReader::shownSizeOfFile(const QString& path, const QALPictureBudget& budget)
{
    return headerOfFile(path, budget).shownSize;
}

QImage QALPictureReader::decode(const QByteArray& bytes, const QSize& shown, const QALPictureBudget& budget,
                                QString* refusal, QALPictureHeader* seen)
{
    const auto refuse = [refusal](const QString& why) {
        if (refusal)
            *refusal = why;
        return QImage();
    };
    PicStream rebuilt(bytes);
    QALPictureHeader h = picHeader(bytes, budget, shown, &rebuilt);
    if (h.ok())
        h.decoderBytes = rebuilt.size();
    if (seen)
        *seen = h;
    if (!h.ok())
        return refuse(h.refusal);
    const bool png = h.kind == QALPictureHeader::Kind::png;
    PicStreamDevice buffer(rebuilt);
    if (!buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return refuse(QStringLiteral("无法读取图片"));
    // The format is the one of the signature: no guessing into the others.
    QImageReader reader(&buffer, png ? "png" : "jpeg");
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(budget.turn && !png);
    if (reader.size() != h.size)
        return refuse(QStringLiteral("图片头无效"));
    // Scaled as stored, then turned.
    const QSize asked = picScaledSize(h.size, picStoredBox(shown, budget, h.orientation));
    if (asked != h.size)
        reader.setScaledSize(asked);
    PicMemoryGate::instance().enter(h.decodeBytes);
    const struct GateLeft {
        qint64 bytes;
        ~GateLeft() { PicMemoryGate::instance().leave(bytes); }
    } gateLeft{h.decodeBytes};
    std::function<void()> hook;
    {
        const QMutexLocker locker(&pictureHookLock());
        hook = pictureDecodeHook();
    }
    if (hook)
        hook();
    ++pictureDecodes;
    const QImage image = reader.read();
    if (image.isNull())
        return refuse(QStringLiteral("图片无法解码: ") + reader.errorString());
    const QSize expected = picTurnsSideways(budget, h.orientation) ? asked.transposed() : asked;
    if (image.width() > expected.width() + 1 || image.height() > expected.height() + 1)
        return refuse(QStringLiteral("解码后的图片大于预期"));
    if (refusal)
        refusal->clear();
    return image;
}

QImage QALPictureReader::read(const QString& path, const QSize& shown, const QALPictureBudget& budget,
                              QString* refusal)
{
    PictureFileBytes f;
    picLoadFile(f, path, budget);
    QString why = f.refusal;
    QImage image;
    if (why.isEmpty())
        image = decode(f.bytes, shown, budget, &why);
    // A file that is not there is no refusal; any other failure is told.
    if (image.isNull() && f.file.isOpen())
        picTellRefusal(path, why);
    if (refusal)
        *refusal = why;
    return image;
}

QString QALPictureReader::refusalInWords(const QString& refusal)
{
    // Told by the beginnings of the refusals written above.
    const auto startsWith = [&](const char* text) { return refusal.startsWith(QString::fromUtf8(text)); };
    if (startsWith("文件不存在"))
        return qalTr(QStringLiteral("照片文件缺失"));
    if (startsWith("图片尺寸过大") || startsWith("图片解码所需内存过多") || startsWith("图片文件过大")
        || startsWith("JPEG 扫描次数过多"))
        return qalTr(QStringLiteral("照片过大"));
    // Data past what the picture's size needs, or its pieces (chunks,
    // segments, tables) counted far past what a picture holds.
    if (refusal.contains(QString::fromUtf8("超出其尺寸所需")) || startsWith("PNG 数据块过多")
        || startsWith("PNG 空数据块过多") || startsWith("JPEG 数据段过多")
        || (startsWith("JPEG ") && refusal.contains(QString::fromUtf8("一次扫描前"))))
        return qalTr(QStringLiteral("照片数据多于其尺寸所需"));
    return qalTr(QStringLiteral("照片损坏或格式不受支持"));
}

void QALPictureReader::readLater(const QString& path, const QSize& shown, const QALPictureBudget& budget,
                                 QObject* context, std::function<void(const QImage&, const QString&)> done)
{
    struct Read {
        QImage image;
        QString refusal;
    };
    qalRunInPool(
        pool(),
        [path, shown, budget] {
            Read read;
            read.image = QALPictureReader::read(path, shown, budget, &read.refusal);
            return read;
        },
        context,
        [done = std::move(done)](const Read& read) {
            if (done)
                done(read.image, read.refusal);
        },
        QALIfContextGoes::skipWork);
}

QThreadPool* QALPictureReader::pool()
{
    // Two decodes at a time at most, apart from the pool that the import's
    // unzip and other work share.
    static QThreadPool pictures;
    static const bool sized = [] {
        pictures.setMaxThreadCount(2);
        // A decode scales through Qt's own pool: the last ones end while the
        // application, and that pool, still stand, not in the exit handlers.
        if (QCoreApplication::instance())
            qAddPostRoutine([] {
                pictures.clear();
                pictures.waitForDone();
            });
        return true;
    }();
    Q_UNUSED(sized);
    return &pictures;
}

void QALPictureReader::setWalkEveryScanForTesting(bool every) { pictureWalkEveryScan = every; }

void QALPictureReader::setDecodeHookForTesting(std::function<void()> hook)
{
    const QMutexLocker locker(&pictureHookLock());
    pictureDecodeHook() = std::move(hook);
}

int QALPictureReader::decodeCount() { return pictureDecodes.load(); }

int QALPictureReader::decodesWaitingForMemory() { return PicMemoryGate::instance().waiting(); }
