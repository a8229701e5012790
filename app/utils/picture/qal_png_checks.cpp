#include "utils/picture/qal_png_checks.h"

#include "utils/picture/qal_picture_limits.h"

#include <zlib.h>

#include <cstring>
#include <memory>

namespace qalpic {

namespace {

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

// A picture needs no empty chunk; an encoder that writes its image data in
// pieces of a few hundred bytes, or a row a chunk, stays far below this count.
constexpr qint64 picPngMaxEmptyChunks = 256;
qint64 picPngMaxChunks(qint64 imageDataAllowed, qint64 height)
{
    return 4096 + imageDataAllowed / 256 + 2 * height;
}

} // namespace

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

QString picScanPng(const QByteArray& bytes, const QALPictureBudget& budget, const QALPictureAsk& ask,
                   QALPictureHeader& out, QALPictureStream* rebuilt, QALPngImageData& imageDataOut)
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
    const bool scaled = picScaledSize(out.size, ask.storedBox(out.size, budget, 1)) != out.size;
    out.decodeBytes = width * height * (depth == 16 ? (scaled ? 16 : 8) : 4);
    imageDataOut.rowBytes = needed;
    return {};
}

} // namespace qalpic
