#include "network_fixture.h"

#include "testsupport/jpeg_craft.h"
#include "testsupport/loop_gap.h"
#include "testsupport/picture_craft.h"
#include "utils/picture/qal_picture_reader.h"
#include "utils/qal_thumbnail_image.h"

#include "testsupport/qt_try.h"
#include "testsupport/temp_dir.h"

#include <QBuffer>
#include <QImageWriter>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/mman.h>

namespace {

// Every crafted picture of the table read and decoded in turn, some of them
// as costly as a reader lets a picture be.
constexpr testsupport::WaitBound kCraftedBound = testsupport::buildBound().times(20);
// Every honest photo form read whole and through the scan walk.
constexpr testsupport::WaitBound kHonestBound = testsupport::buildBound().times(4);

using craft::be32;
using craft::chunk;
using craft::encoded;

// A one-colour picture: a few hundred bytes of PNG for any size.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    image.fill(0);
    return encoded(image, "PNG");
}

QImage photoImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    return image;
}

QByteArray photo(int width, int height) { return encoded(photoImage(width, height), "JPEG"); }

// A grey PNG whose image data is `zlib` (a zlib stream), announcing its size.
QByteArray greyPng(int width, int height, const QByteArray& zlib)
{
    const QByteArray header = be32(quint32(width)) + be32(quint32(height)) + QByteArray("\x08\x00\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) + chunk("IEND", {});
}

// An icon whose directory says 16x16 and whose entry is a PNG of another size.
QByteArray iconWithPng(const QByteArray& entry)
{
    QByteArray ico("\0\0\1\0\1\0", 6);
    QByteArray dir(16, '\0');
    dir[0] = 16;
    dir[1] = 16;
    dir[4] = 1;  // planes
    dir[6] = 32; // bits
    qToLittleEndian(quint32(entry.size()), dir.data() + 8);
    qToLittleEndian(quint32(6 + 16), dir.data() + 12);
    return ico + dir + entry;
}

// The JPEG with its last scan repeated until it has `scans` of them.
QByteArray withScans(const QByteArray& jpeg, int scans)
{
    const int last = jpeg.lastIndexOf("\xFF\xDA");
    const int end = jpeg.lastIndexOf("\xFF\xD9");
    EXPECT_GT(last, 0);
    const QByteArray scan = jpeg.mid(last, end - last);
    const int present = jpeg.count("\xFF\xDA");
    return jpeg.left(end) + scan.repeated(qMax(0, scans - present)) + jpeg.mid(end);
}

// A photo of noise at the highest quality: about the most a coder writes
// for a block.
QByteArray noisePhoto(int width, int height, bool progressive)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 state = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            image.setPixel(x, y, state >> 8);
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(100);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

// The JPEG with `count` fill bytes (0xFF) before each of its markers after
// the frame's.
QByteArray withFillBytes(const QByteArray& jpeg, int count)
{
    QByteArray out = jpeg;
    for (const char* marker : {"\xFF\xD9", "\xFF\xDA"})
        out.insert(out.lastIndexOf(marker), QByteArray(count, '\xFF'));
    return out;
}

// The JPEG with `bytes` before each restart marker of its scan.
QByteArray withBeforeRestarts(const QByteArray& jpeg, const QByteArray& bytes)
{
    QByteArray out;
    const int scan = jpeg.indexOf("\xFF\xDA");
    int from = 0;
    for (int at = jpeg.indexOf('\xFF', scan + 2); at >= 0 && at + 1 < jpeg.size(); at = jpeg.indexOf('\xFF', at + 2)) {
        const uchar next = uchar(jpeg[at + 1]);
        if (next < 0xD0 || next > 0xD7)
            continue;
        out += jpeg.mid(from, at - from) + bytes;
        from = at;
    }
    return out + jpeg.mid(from);
}

// The JPEG with `count` zero bytes before the last restart marker of its
// scan.
QByteArray paddedBeforeLastRestart(const QByteArray& jpeg, int count)
{
    int last = -1;
    for (int at = jpeg.indexOf('\xFF', jpeg.indexOf("\xFF\xDA") + 2); at >= 0 && at + 1 < jpeg.size();
         at = jpeg.indexOf('\xFF', at + 2)) {
        const uchar next = uchar(jpeg[at + 1]);
        if (next >= 0xD0 && next <= 0xD7)
            last = at;
    }
    return jpeg.left(last) + QByteArray(count, '\0') + jpeg.mid(last);
}

// The JPEG with `count` fill bytes more before each restart marker of its
// scan.
QByteArray withFillBeforeRestarts(const QByteArray& jpeg, int count)
{
    return withBeforeRestarts(jpeg, QByteArray(count, '\xFF'));
}

// Where the coded data of the JPEG's scan `index` (from 0) ends: at the
// marker after it that is neither a stuffed byte nor a restart.
int scanDataEnd(const QByteArray& jpeg, int index)
{
    int sos = -1;
    for (int i = 0; i <= index; ++i)
        sos = jpeg.indexOf("\xFF\xDA", sos + 1);
    int at = sos + 2 + (uchar(jpeg[sos + 2]) << 8 | uchar(jpeg[sos + 3]));
    for (;; at += 2) {
        at = jpeg.indexOf('\xFF', at);
        const uchar next = uchar(jpeg[at + 1]);
        if (next != 0x00 && (next < 0xD0 || next > 0xD7))
            return at;
    }
}

// The JPEG with `count` zero bytes after the coded data of its scan `index`.
QByteArray paddedAfterScan(const QByteArray& jpeg, int index, int count)
{
    const int end = scanDataEnd(jpeg, index);
    return jpeg.left(end) + QByteArray(count, '\0') + jpeg.mid(end);
}

// The bytes of the stream the decoder of a tile is handed.
qint64 tileStreamBytes(const QByteArray& jpeg)
{
    QALPictureHeader seen;
    QALPictureReader::decode(jpeg, QSize(160, 130), QALPictureBudget::tile(), nullptr, &seen);
    return seen.decoderBytes;
}

// The coded data of the JPEG's last scan: from its header's end to the end
// of the picture.
qint64 lastScanBytes(const QByteArray& jpeg)
{
    const int scan = jpeg.lastIndexOf("\xFF\xDA");
    const int header = uchar(jpeg[scan + 2]) << 8 | uchar(jpeg[scan + 3]);
    return jpeg.lastIndexOf("\xFF\xD9") - (scan + 2 + header);
}

// A picture of smooth colours, as a photo of the sky or a wall is.
QImage smoothPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(x * 255 / width, y * 255 / height, 128);
    }
    return image;
}

// How far two pictures of one size are apart: the mean difference of their
// channels, 0 to 255.
double meanDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    return sum / (3.0 * x.width() * x.height());
}

// A picture of hundreds of megabytes that costs neither the time to write
// them nor the memory: `head`, zero bytes nobody wrote, and `tail`, in an
// anonymous mapping whose untouched pages are the system's zero page.
class ZeroFilled {
public:
    ZeroFilled(const QByteArray& head, qint64 zeros, const QByteArray& tail)
        : m_size(size_t(head.size() + zeros + tail.size()))
    {
        m_data = mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (m_data == MAP_FAILED) {
            m_data = nullptr;
            return;
        }
        // Read in pieces of 2 MB where the system has them: a few hundred
        // faults, not tens of thousands.
        (void)madvise(m_data, m_size, MADV_HUGEPAGE);
        auto* bytes = static_cast<char*>(m_data);
        std::memcpy(bytes, head.constData(), size_t(head.size()));
        std::memcpy(bytes + m_size - size_t(tail.size()), tail.constData(), size_t(tail.size()));
    }
    ~ZeroFilled()
    {
        if (m_data)
            munmap(m_data, m_size);
    }
    ZeroFilled(const ZeroFilled&) = delete;
    ZeroFilled& operator=(const ZeroFilled&) = delete;
    QByteArray bytes() const
    {
        return m_data ? QByteArray::fromRawData(static_cast<const char*>(m_data), int(m_size)) : QByteArray();
    }

private:
    size_t m_size;
    void* m_data = nullptr;
};

enum class CraftUse { camera, tile, page };

struct CraftCase {
    const char* what;
    QByteArray bytes;
    QSize expected;            // null: refused
    const char* reason{};      // a part of the refusal
    CraftUse use = CraftUse::camera;
    const char* file{};        // read from a file of this name
    qint64 rowBytes = 0;       // a PNG's rows: its image data is inflated no further
    qint64 passed = 0;         // the decoder is handed no more bytes than this
    QByteArray twin{};         // read under the same use, looks the same
};

struct CraftRead {
    QSize size;
    QStringList textKeys;
    QString refusal;
    QALPictureHeader seen;
    bool seenRead = false;
    double fromTwin = -1;      // the mean difference to the twin's picture
    qint64 inputBytes = 0;
};

QALPictureBudget budgetOf(CraftUse use)
{
    return use == CraftUse::tile   ? QALPictureBudget::tile()
           : use == CraftUse::page ? QALPictureBudget::page()
                                   : QALPictureBudget::cameraThumbnail();
}

// Makes the table of crafted pictures and reads each as its use does, all of
// it on the calling thread; the bytes are let go once read.
void readCraftedPictures(const testsupport::TempDir& dir, QList<CraftCase>& cases, std::vector<CraftRead>& reads)
{
    const QSize shown(160, 130);
    // Flat, so that a scan takes few bytes and a thousand fit the cap.
    QImage flat(256, 256, QImage::Format_RGB32);
    flat.fill(qRgb(90, 120, 150));
    const QByteArray progressive = encoded(flat, "JPEG", true);
    EXPECT_GT(progressive.count("\xFF\xDA"), 1); // made progressive
    const QByteArray smallProgressive = encoded(flat.copy(0, 0, 16, 16), "JPEG", true);
    QImage grey(320, 240, QImage::Format_Grayscale8);
    grey.fill(100);
    QImage palette(100, 100, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(0, 0, 0), qRgb(200, 10, 10)});
    palette.fill(1);
    const QByteArray zeros = qCompress(QByteArray(16 << 20, '\0'), 9).mid(4); // Qt's length prefix off
    QByteArray textChunks = craft::chunk("tEXt", QByteArray("Title\0hello", 11));
    const QByteArray eightMegabytes = craft::zlib(QByteArray(8 << 20, 'a'));
    for (int i = 0; i < 33; ++i)
        textChunks += i % 3 == 0   ? craft::zTxt(eightMegabytes)
                      : i % 3 == 1 ? craft::iTxt(eightMegabytes)
                                   : craft::iCcp(eightMegabytes);
    const qint64 gib = qint64(1) << 30;
    const QByteArray plainPhoto = photo(640, 480);
    QByteArray paddedPhoto = craft::padded(craft::padded(plainPhoto, 0xFE, 24 << 20), 0xE1, 16 << 20);
    // Counts far past what a picture needs, each in a small file.
    const qint64 grey64Rows = craft::pngRawBytes(64, 64, 8, false);
    const QByteArray grey64Data = craft::zlib(QByteArray(int(grey64Rows), '\0'));
    QByteArray byteChunks;
    for (int i = 0; i + 1 < grey64Data.size(); ++i)
        byteChunks += chunk("IDAT", grey64Data.mid(i, 1));
    const QByteArray quantisation = craft::firstSegment(plainPhoto, 0xDB);
    const QByteArray huffman = craft::firstSegment(plainPhoto, 0xC4);
    EXPECT_FALSE(quantisation.isEmpty() || huffman.isEmpty());
    const QByteArray tablesTwice = craft::repeating(craft::repeating(plainPhoto, quantisation, 1), huffman, 1);
    // A 3000x3000 photo (4:2:0, 212,064 blocks) whose scan data holds 240 MB
    // of zero bytes: more than a coder writes for its blocks, less than the
    // file cap.
    const QByteArray photo3000 = craft::announcing(photo(64, 48), 3000, 3000);
    const int photo3000End = photo3000.lastIndexOf("\xFF\xD9");
    const ZeroFilled scanOf240MB(photo3000.left(photo3000End), 240 << 20, photo3000.mid(photo3000End));
    EXPECT_FALSE(scanOf240MB.bytes().isEmpty());
    const QByteArray filled = withFillBytes(plainPhoto, (1 << 20) + 13);
    // Photos as photo tools write them: progressive at full colour
    // resolution, the coefficients of every scan kept whole.
    const QByteArray progressive444 = craft::jpeg(smoothPicture(3000, 3000), {85, true, false, true});
    const QByteArray turned24Mpx =
        craft::withOrientation(craft::jpeg(smoothPicture(6000, 4000), {92, true, false, true}), 6);
    // Restart markers after every unit, then with fill bytes before them.
    const QImage restartPicture = smoothPicture(256, 192);
    const QByteArray restarts = craft::jpeg(restartPicture, {90, false, false, false, 1});
    // Its second restart marker numbered as its fifth.
    QByteArray outOfTurn = restarts;
    outOfTurn[outOfTurn.indexOf("\xFF\xD1") + 1] = '\xD4';
    const QByteArray filledRestarts = withFillBeforeRestarts(restarts, 3);
    EXPECT_GT(filledRestarts.size(), restarts.size() + 3 * 100);
    // A 64x48 photo (4:2:0: 72 blocks) takes at most 250 bytes a block in
    // its one scan.
    const QByteArray photo64 = photo(64, 48);
    const qint64 toScanBound = 72 * 250 - lastScanBytes(photo64);
    QByteArray fillPast = withFillBytes(plainPhoto, 32768);
    fillPast.insert(fillPast.lastIndexOf("\xFF\xDA"), '\xFF');
    QByteArray stray = plainPhoto;
    stray.insert(stray.lastIndexOf("\xFF\xDA"), QByteArray(70000, 'x'));
    // Padding past the blocks of a scan, or of a restart interval: more
    // than a photo of this size codes, so that its scans are walked.
    const QByteArray photo160 = photo(160, 120);
    const QByteArray progressive160 = encoded(photoImage(160, 120), "JPEG", true);
    // 64 one bits amid its data: no code of any table.
    QByteArray damaged160 = photo160;
    damaged160.replace((damaged160.indexOf("\xFF\xDA") + damaged160.lastIndexOf("\xFF\xD9")) / 2, 16,
                       QByteArray("\xFF\x00", 2).repeated(8));
    // Motion JPEG frames leave the standard tables out.
    QByteArray withoutTables = photo160;
    for (QByteArray table = craft::firstSegment(withoutTables, 0xC4); !table.isEmpty();
         table = craft::firstSegment(withoutTables, 0xC4))
        withoutTables.remove(withoutTables.indexOf(table), table.size());
    const int acScan = progressive160.indexOf("\xFF\xDA", progressive160.indexOf("\xFF\xDA") + 1);
    EXPECT_EQ(progressive160[acScan + 4], '\x01'); // one component
    EXPECT_NE(progressive160[acScan + 5 + 2], '\x00'); // of AC coefficients
    cases = {
        {"large PNG: read at the size that covers the box", png(4000, 3000), QSize(173, 130)},
        {"small PNG: as sent", png(80, 60), QSize(80, 60)},
        {"photo: read small", photo(640, 480), QSize(173, 130)},
        {"progressive photo with its scans", progressive, QSize(160, 160)},
        {"grey JPEG", encoded(grey, "JPEG"), QSize(173, 130)},
        {"CMYK JPEG", craft::cmykJpeg(64, 48), QSize(64, 48)},
        {"grey PNG", encoded(grey, "PNG"), QSize(173, 130)},
        {"palette PNG", encoded(palette, "PNG"), QSize(100, 100)},
        {"16-bit grey PNG", craft::png(64, 64, 16, 0), QSize(64, 64)},
        {"interlaced PNG", craft::png(256, 256, 8, 0, true), QSize(160, 160)},
        {"PNG whose text and profile chunks inflate to 264 MB: read without them",
         craft::png(64, 64, 8, 0, false, textChunks), QSize(64, 64)},
        {"16-bit PNG of 3000x3000: 72 MB to decode", craft::png(3000, 3000, 16, 2, false, {}, craft::zlib("x")), {},
         "内存过多"},
        {"interlaced PNG at the cap", craft::png(4096, 4096, 8, 0, true, {}, craft::zlib("x")), {}, "内存过多"},
        {"progressive JPEG announcing the cap", craft::announcing(smallProgressive, 4096, 4096), {}, "内存过多"},
        {"CMYK JPEG announcing the cap: read at an eighth", craft::cmykJpeg(4096, 4096, false), QSize(160, 160)},
        {"PNG of too many pixels", png(5000, 5000), {}, "尺寸过大"},
        {"PNG with a side too long", png(20000, 8), {}, "尺寸过大"},
        {"icon holding a 20000x20000 PNG", iconWithPng(greyPng(20000, 20000, qCompress("x").mid(4))), {},
         "不是 JPEG 或 PNG"},
        {"64x64 PNG holding 16 MiB of deflated zeros", greyPng(64, 64, zeros), {}, "图像数据超出"},
        {"progressive JPEG of 1000 scans", withScans(progressive, 1000), {}, "扫描次数过多"},
        {"GIF", QByteArray("GIF89a\x10\x00\x10\x00\x80\x00\x00", 13) + QByteArray(64, '\0'), {}, "不是 JPEG 或 PNG"},
        {"BMP", encoded(QImage(32, 32, QImage::Format_RGB32), "BMP"), {}, "不是 JPEG 或 PNG"},
        {"SVG", R"(<svg xmlns="http://www.w3.org/2000/svg" width="20000" height="20000"/>)", {}, "不是 JPEG 或 PNG"},
        {"PNG cut inside a chunk", png(80, 60).left(40), {}, "PNG"},
        {"no picture", "not a picture at all", {}, "不是 JPEG 或 PNG"},
        {"PNG posing as a JPEG file", encoded(grey, "PNG"), QSize(173, 130), nullptr, CraftUse::tile, "photo.jpg"},
        {"photo of 16000x16000", craft::announcing(photo(64, 64), 16000, 16000), {}, "64 Mpx: 16000x16000", CraftUse::page,
         "photo.jpg"},
        {"grey PNG of 20000x20000 as a tile", greyPng(20000, 20000, qCompress("x").mid(4)), {},
         "64 Mpx: 20000x20000", CraftUse::tile, "thumbnail.jpg"},
        {"photo as a page: read whole", photo(1200, 900), QSize(1200, 900), nullptr, CraftUse::page},
        {"grey PNG of 3000x3000 whose image data inflates to 4 GiB", craft::png(3000, 3000, 8, 0, false, {},
         craft::zeros(4 * gib)), {}, "图像数据超出", CraftUse::camera, nullptr, craft::pngRawBytes(3000, 3000, 8, false)},
        {"the same as a tile", craft::png(3000, 3000, 8, 0, false, {}, craft::zeros(4 * gib)), {}, "图像数据超出",
         CraftUse::tile, "thumbnail.jpg", craft::pngRawBytes(3000, 3000, 8, false)},
        {"interlaced grey PNG of 3000x3000 whose image data inflates to 4 GiB", craft::png(3000, 3000, 8, 0, true, {},
         craft::zeros(4 * gib)), {}, "图像数据超出", CraftUse::camera, nullptr, craft::pngRawBytes(3000, 3000, 8, true)},
        {"grey PNG of a page's 64 Mpx whose image data inflates to 16 GiB", craft::png(8192, 8192, 8, 0, false, {},
         craft::zeros(16 * gib)), {}, "图像数据超出", CraftUse::page, nullptr, craft::pngRawBytes(8192, 8192, 8, false)},
        {"grey PNG of 3000x3000 whose image data is just its rows", craft::png(3000, 3000, 8, 0, false, {},
         craft::zeros(craft::pngRawBytes(3000, 3000, 8, false))), QSize(160, 160), nullptr, CraftUse::tile, nullptr,
         craft::pngRawBytes(3000, 3000, 8, false)},
        {"photo padded with 40 MB of comment and APP1 segments: read without them", paddedPhoto, QSize(173, 130),
         nullptr, CraftUse::tile, nullptr, 0, plainPhoto.size()},
        {"the same as a page, from a file", paddedPhoto, QSize(640, 480), nullptr, CraftUse::page, "padded.jpg", 0,
         plainPhoto.size()},
        {"16-bit RGBA PNG of 2400x2400 as a tile: 88 MB to decode and convert, read", craft::png(2400, 2400, 16, 6,
         false, {}, craft::zeros(craft::pngRawBytes(2400, 2400, 64, false))), QSize(160, 160), nullptr, CraftUse::tile},
        {"16-bit RGBA PNG of 2400x2400 as a page: read whole", craft::png(2400, 2400, 16, 6, false, {},
         craft::zeros(craft::pngRawBytes(2400, 2400, 64, false))), QSize(2400, 2400), nullptr, CraftUse::page},
        {"PNG of sides 0xFFFFFFFF x 0xFFFF0168", craft::png(-1, int(0xFFFF0168u), 8, 6, false, {}, craft::zlib("x")),
         {}, "文件头无效", CraftUse::page},
        {"PNG of a side 0x80000000", craft::png(int(0x80000000u), 1, 16, 6, false, {}, craft::zlib("x")), {},
         "文件头无效", CraftUse::page},
        {"PNG of sides 0x7FFFFFFF", craft::png(0x7FFFFFFF, 0x7FFFFFFF, 16, 6, true, {}, craft::zlib("x")), {},
         "尺寸过大", CraftUse::page},
        {"PNG with a colour profile chunk of 4 MB inflating to 4 GiB: read without it", craft::png(64, 64, 8, 0,
         false, craft::iCcp(craft::zeros(4 * gib))), QSize(64, 64), nullptr, CraftUse::camera, nullptr, 0, 4096},
        {"64x64 PNG with 20,000 empty image data chunks", craft::png(64, 64, 8, 0, false,
         chunk("IDAT", {}).repeated(20000)), {}, "空数据块过多"},
        {"64x64 PNG with 5,000 text chunks", craft::png(64, 64, 8, 0, false,
         chunk("tEXt", QByteArray("a\0b", 3)).repeated(5000)), {}, "数据块过多"},
        {"64x64 PNG whose image data comes a byte a chunk: read", craft::png(64, 64, 8, 0, false, byteChunks,
         grey64Data.right(1)), QSize(64, 64), nullptr, CraftUse::camera, nullptr, grey64Rows},
        {"photo with its quantisation tables defined 1,000 times over", craft::repeating(plainPhoto, quantisation,
         1000), {}, "量化表过多"},
        {"photo with its Huffman tables defined 1,000 times over", craft::repeating(plainPhoto, huffman, 1000), {},
         "哈夫曼表过多"},
        {"photo with 1,000 restart-interval segments", craft::repeating(plainPhoto, craft::segment(0xDD,
         QByteArray(2, '\0')), 1000), {}, "重启间隔"},
        {"photo with 70,000 empty comments", craft::repeating(plainPhoto, craft::segment(0xFE, {}), 70000), {},
         "数据段过多"},
        {"photo with a table of each kind defined twice: read", tablesTwice, QSize(173, 130), nullptr, CraftUse::tile,
         nullptr, 0, tablesTwice.size()},
        {"64x48 photo with 1 MB of padding in its scan data", craft::scanPadded(photo(64, 48), 1 << 20), {},
         "超出其尺寸所需"},
        {"640x480 photo with 8 MB of zero bytes in its scan data", craft::scanPadded(plainPhoto, 8 << 20), {},
         "超出其尺寸所需", CraftUse::tile},
        {"3000x3000 photo with 240 MB of zero bytes in its scan data", scanOf240MB.bytes(), {}, "超出其尺寸所需",
         CraftUse::page},
        {"photo of noise at the highest quality: read", noisePhoto(256, 192, false), QSize(173, 130), nullptr,
         CraftUse::tile},
        {"the same, progressive: read", noisePhoto(256, 192, true), QSize(173, 130), nullptr, CraftUse::tile},
        {"the same at full colour resolution: read", craft::jpeg(QImage::fromData(noisePhoto(256, 192, false)),
         {100, false, false, true}), QSize(173, 130), nullptr, CraftUse::tile},
        {"the same, progressive: read", craft::jpeg(QImage::fromData(noisePhoto(256, 192, false)),
         {100, true, false, true}), QSize(173, 130), nullptr, CraftUse::tile},
        {"photo with a megabyte of fill bytes before its markers", filled, {}, "数据段外的字节超出", CraftUse::tile},
        {"photo with 64 KB of fill bytes before its markers: read without them", withFillBytes(plainPhoto, 32768),
         QSize(173, 130), nullptr, CraftUse::tile, nullptr, 0, plainPhoto.size()},
        {"photo with a byte more of them", fillPast, {},
         "数据段外的字节超出", CraftUse::tile},
        {"photo with 70 KB of stray bytes between its segments", stray, {}, "数据段外的字节超出", CraftUse::tile},
        {"photo with fill bytes before each restart marker: read whole", filledRestarts, QSize(173, 130), nullptr,
         CraftUse::tile, nullptr, 0, 0, restarts},
        {"64x48 photo whose scan data fill what a coder can write: read", craft::scanPadded(photo64, toScanBound),
         QSize(64, 48)},
        {"damaged photo (a code of no table) with 32 KB after its last block: read without them",
         craft::scanPadded(damaged160, 32768), QSize(160, 120), nullptr, CraftUse::tile, nullptr, 0,
         tileStreamBytes(damaged160), damaged160},
        {"photo without Huffman tables (the decoder takes the standard ones) and 32 KB after its last block: read "
         "without them",
         craft::scanPadded(withoutTables, 32768), QSize(160, 120), nullptr, CraftUse::tile, nullptr, 0,
         tileStreamBytes(withoutTables), withoutTables},
        {"photo with 32 KB of zero bytes after its last block: read without them", craft::scanPadded(photo160, 32768),
         QSize(160, 120), nullptr, CraftUse::tile, nullptr, 0, tileStreamBytes(photo160), photo160},
        {"the same, progressive", craft::scanPadded(progressive160, 32768), QSize(160, 120), nullptr, CraftUse::tile,
         nullptr, 0, tileStreamBytes(progressive160), progressive160},
        {"progressive photo with 8 KB after one component's AC scan: read without them",
         paddedAfterScan(progressive160, 1, 8192), QSize(160, 120), nullptr, CraftUse::tile, nullptr, 0,
         tileStreamBytes(progressive160), progressive160},
        {"progressive photo with 8 KB after that scan and 32 KB after its last: read without them",
         craft::scanPadded(paddedAfterScan(progressive160, 1, 8192), 32768), QSize(160, 120), nullptr,
         CraftUse::tile, nullptr, 0, tileStreamBytes(progressive160), progressive160},
        {"photo with 40 KB of zero bytes before its last restart marker: read without them",
         paddedBeforeLastRestart(restarts, 40 << 10), QSize(173, 130), nullptr, CraftUse::tile, nullptr, 0,
         tileStreamBytes(restarts), restarts},
        {"photo whose restart markers come out of turn: read", outOfTurn, QSize(173, 130), nullptr, CraftUse::tile},
        {"the same with 80 KB after its last block", craft::scanPadded(outOfTurn, 80 << 10), {},
         "重启标记次序错误", CraftUse::tile},
        {"photo with 80 KB of zero bytes after its last block", craft::scanPadded(photo160, 80 << 10), {},
         "数据段外的字节超出", CraftUse::tile},
        {"the same with a byte more", craft::scanPadded(photo64, toScanBound + 1), {}, "扫描数据超出"},
        {"progressive photo at full colour resolution of 3000x3000 as a tile: read", progressive444,
         QSize(160, 160), nullptr, CraftUse::tile},
        {"progressive photo at full colour resolution of 6000x4000 turned by its tag on a page: read",
         turned24Mpx, QSize(4000, 6000), nullptr, CraftUse::page},
        {"arithmetic-coded photo", craft::jpeg(restartPicture, {90, false, true, false}), {}, "编码方式不受支持",
         CraftUse::tile},
        {"progressive arithmetic-coded photo", craft::jpeg(restartPicture, {90, true, true, true}), {},
         "编码方式不受支持", CraftUse::tile},
    };
    for (CraftCase& c : cases) {
        CraftRead r;
        r.inputBytes = c.bytes.size();
        const QALPictureBudget budget = budgetOf(c.use);
        const QSize at = c.use == CraftUse::page ? QSize() : shown;
        QImage image;
        if (c.bytes.isEmpty()) {
        } else if (c.file) {
            const QString path = dir.file(QString::fromLatin1(c.file));
            if (testsupport::writeFile(path, c.bytes))
                image = QALPictureReader::read(path, at, budget, &r.refusal);
        } else if (c.use == CraftUse::camera) {
            image = QALThumbnailImage::decode(c.bytes, shown, &r.refusal);
        } else {
            image = QALPictureReader::decode(c.bytes, at, budget, &r.refusal, &r.seen);
            r.seenRead = true;
        }
        r.size = image.size();
        r.textKeys = image.textKeys();
        if ((c.rowBytes || c.passed) && !r.seenRead) {
            QALPictureReader::decode(c.bytes, at, budget, nullptr, &r.seen);
            r.seenRead = true;
        }
        if (!c.twin.isEmpty())
            r.fromTwin = meanDifference(image, QALPictureReader::decode(c.twin, at, budget));
        reads.push_back(r);
    }
    // Some point into a mapping that goes with this function.
    for (CraftCase& c : cases)
        c.bytes.clear();
}

} // namespace

// Crafted pictures, each small on the wire: refused before they cost work,
// or read small; ordinary ones and those photo tools write still show.
// Camera thumbnails unless a row names another use (a tile or a page's
// photo, read from a file). The table is made and read off the window's
// thread, and checked here.
TEST(ThumbnailImage, CraftedPicturesAreRefusedOrReadSmallAndPlainOnesShow)
{
    testsupport::TempDir dir;
    QList<CraftCase> cases;
    std::vector<CraftRead> reads;
    const QFuture<void> done = QtConcurrent::run([&] { readCraftedPictures(dir, cases, reads); });
    TRY_ASSERT_TRUE(done.isFinished(), kCraftedBound);
    ASSERT_EQ(reads.size(), size_t(cases.size()));
    for (int i = 0; i < cases.size(); ++i) {
        const CraftCase& c = cases[i];
        const CraftRead& r = reads[size_t(i)];
        SCOPED_TRACE(c.what);
        ASSERT_GT(r.inputBytes, 0);
        // A camera answers 4 MiB at most.
        ASSERT_LT(r.inputBytes, c.use == CraftUse::camera ? 4 << 20 : budgetOf(c.use).maxFileBytes);
        EXPECT_EQ(r.size, c.expected.isValid() ? c.expected : QSize(0, 0)) << r.refusal.toStdString();
        // Nothing but pixels reached the decoder.
        EXPECT_TRUE(r.textKeys.isEmpty()) << r.textKeys.join(',').toStdString();
        if (c.reason)
            EXPECT_TRUE(r.refusal.contains(QString::fromUtf8(c.reason))) << r.refusal.toStdString();
        else
            EXPECT_TRUE(r.refusal.isEmpty()) << r.refusal.toStdString();
        // One byte past the rows tells that there is more.
        if (c.rowBytes) {
            EXPECT_LE(r.seen.inflatedBytes, c.rowBytes + 1);
        }
        if (c.passed) {
            EXPECT_LE(r.seen.decoderBytes, c.passed);
        }
        if (!c.twin.isEmpty()) {
            EXPECT_EQ(r.fromTwin, 0.0);
        }
    }
}

// A picture with every kind of block: noise on the left (long codes, few
// zeros), a smooth ramp on the right (runs of empty blocks, long end-of-band
// runs in a progressive picture's scans).
QImage detailedPicture(int width, int height)
{
    QImage image = smoothPicture(width, height);
    quint32 state = 99;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width / 2; ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = qRgba(int(state >> 24), int(state >> 16) & 0xFF, int(state >> 8) & 0xFF, int(state & 0xFF));
        }
    }
    return image;
}

struct HonestForm {
    const char* what;
    QByteArray bytes;
    int walked = -1; // scans walked to their last block; -1: every one
    // Damaged data puts the decoder out of step: it passes over what is left
    // once its last block is read, and so is the walk.
    bool passesOver = false;
};

struct HonestRead {
    bool equal = false, equalAsUsed = false;
    int scans = 0;
    QALPictureHeader seen, seenAsUsed;
};

// Photos as encoders write them, in every form the reader takes, and each
// read both ways.
void readHonestPhotos(std::vector<HonestForm>& forms, std::vector<HonestRead>& reads)
{
    const QImage picture = detailedPicture(250, 170);
    const QImage odd = detailedPicture(67, 35);
    const QImage dot = detailedPicture(1, 1);
    const QByteArray baseline = craft::jpeg(picture, {90, false, false, false});
    const QByteArray progressive = craft::jpeg(picture, {90, true, false, false});
    // Cut in the middle of a scan's data: read as far as it goes.
    const int cut = (scanDataEnd(baseline, 0) + baseline.indexOf("\xFF\xDA")) / 2;
    const int progressiveCut = (scanDataEnd(progressive, 4) + scanDataEnd(progressive, 3)) / 2;
    // A code no table holds amid the data: 64 one bits, more than a code
    // and its value bits take.
    QByteArray damaged = baseline;
    damaged.replace(cut, 16, QByteArray("\xFF\x00", 2).repeated(8));
    forms = {
        {"baseline, standard tables", baseline},
        {"optimised tables", craft::jpeg(picture, {90, false, false, false, 0, true})},
        {"progressive", progressive},
        {"progressive at full colour resolution, highest quality", craft::jpeg(picture, {100, true, false, true})},
        {"colour halved across only (4:2:2)", craft::jpeg(picture, {90, false, false, false, 0, false, true})},
        {"the same, progressive", craft::jpeg(picture, {90, true, false, false, 0, false, true})},
        {"full colour resolution, highest quality", craft::jpeg(picture, {100, false, false, true})},
        {"a restart after every unit", craft::jpeg(picture, {90, false, false, false, 1})},
        {"a restart every 37 units, across rows", craft::jpeg(picture, {90, false, false, false, 37, true})},
        {"progressive with a restart every 5 units", craft::jpeg(picture, {90, true, false, false, 5})},
        {"grey", craft::jpeg(picture, {90, false, false, false, 0, false, false, 1})},
        {"grey, progressive", craft::jpeg(picture, {90, true, false, false, 0, false, false, 1})},
        {"CMYK", craft::jpeg(picture, {90, false, false, false, 0, false, false, 4})},
        {"CMYK, progressive", craft::jpeg(picture, {90, true, false, false, 0, false, false, 4})},
        {"flat CMYK of hand-made tables", craft::cmykJpeg(64, 48)},
        {"odd size", craft::jpeg(odd, {90, false, false, false})},
        {"odd size, progressive 4:2:2", craft::jpeg(odd, {90, true, false, false, 0, false, true})},
        {"1x1", craft::jpeg(dot, {90, false, false, false})},
        {"1x1, progressive", craft::jpeg(dot, {90, true, false, false})},
        {"Qt's writer", encoded(picture, "JPEG")},
        {"Qt's writer, progressive", encoded(picture, "JPEG", true)},
        {"cut in its scan", baseline.left(cut), 0},
        {"progressive, cut in its fifth scan", progressive.left(progressiveCut), 4},
        {"damaged: a code of no table, read as the decoder reads it", damaged, -1, true},
    };
    const auto same = [](const QImage& a, const QImage& b) {
        return !a.isNull() && a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
    };
    for (const HonestForm& form : forms) {
        HonestRead r;
        r.scans = int(form.bytes.count("\xFF\xDA"));
        const QImage direct = QImage::fromData(form.bytes, "JPEG");
        // As every use reads it: dense data walked in part, or whole.
        r.equalAsUsed = same(QALPictureReader::decode(form.bytes, {}, QALPictureBudget::page(), nullptr,
                                                      &r.seenAsUsed), direct);
        QALPictureReader::setWalkEveryScanForTesting(true);
        r.equal = same(QALPictureReader::decode(form.bytes, {}, QALPictureBudget::page(), nullptr, &r.seen), direct);
        QALPictureReader::setWalkEveryScanForTesting(false);
        reads.push_back(r);
    }
}

// Every scan of honest photos walked: the walk finds where each ends, the
// stream leaves out nothing, and the picture is the decoder's own reading
// of the file. A scan the walk cannot follow (data cut short) is handed as it
// is. Read as uses read them (the walk in part, or none), the
// same.
TEST(ThumbnailImage, WalkedScansLeaveHonestPhotosAsTheyAre)
{
    std::vector<HonestForm> forms;
    std::vector<HonestRead> reads;
    const QFuture<void> done = QtConcurrent::run([&] { readHonestPhotos(forms, reads); });
    TRY_ASSERT_TRUE(done.isFinished(), kHonestBound);
    ASSERT_EQ(reads.size(), forms.size());
    for (size_t i = 0; i < forms.size(); ++i) {
        SCOPED_TRACE(forms[i].what);
        const HonestRead& r = reads[i];
        EXPECT_TRUE(r.seen.ok()) << r.seen.refusal.toStdString();
        EXPECT_TRUE(r.equal);
        EXPECT_GT(r.scans, 0);
        EXPECT_EQ(r.seen.scansWalked, forms[i].walked < 0 ? r.scans : forms[i].walked);
        EXPECT_EQ(r.seen.scanBytesLeftOut > 0, forms[i].passesOver);
        EXPECT_TRUE(r.equalAsUsed);
        // As used, a scan this small is handed unwalked: whole.
        EXPECT_EQ(r.seenAsUsed.scanBytesLeftOut, 0);
        EXPECT_EQ(r.seenAsUsed.decoderBytes, r.seen.decoderBytes + r.seen.scanBytesLeftOut);
    }
}

// Painting asks and goes on: the picture comes later, from another thread,
// and a refusal keeps its reason.
TEST(ThumbnailImage, PicturesArriveLaterAndRefusalsKeepTheirReason)
{
    LogCapture log;
    QObject context;
    QALThumbnailImage picture;
    int ready = 0;
    const QByteArray bytes = png(4000, 3000);
    const QString name = QStringLiteral("Album 1/20240101_120000");
    EXPECT_TRUE(picture.image(bytes, QSize(160, 130), name, &context, [&ready] { ++ready; }).isNull());
    EXPECT_TRUE(picture.isDecoding());
    ASSERT_TRUE(testsupport::waitFor([&] { return ready == 1; }));
    EXPECT_EQ(picture.image(bytes, QSize(160, 130), name, &context, [&ready] { ++ready; }).size(), QSize(173, 130));
    EXPECT_FALSE(picture.isDecoding());

    const QByteArray gif("GIF89a\x10\x00\x10\x00\x80\x00\x00", 13);
    EXPECT_TRUE(picture.image(gif, QSize(160, 130), name, &context, [&ready] { ++ready; }).isNull());
    ASSERT_TRUE(testsupport::waitFor([&] { return ready == 2; }));
    EXPECT_TRUE(picture.image(gif, QSize(160, 130), name, &context, {}).isNull());
    EXPECT_TRUE(picture.refusal().contains(QStringLiteral("不是 JPEG 或 PNG")));
    // The line names the photo that was refused.
    EXPECT_TRUE(log.contains(QStringLiteral("缩略图被拒绝: Album 1/20240101_120000: 不是 JPEG 或 PNG")));
}

// The window paints on: a camera thumbnail decodes on the pictures' own
// pool, never on the painting thread, never on the global pool that the
// import's unzip and the album's parse share; a picture whose holder went
// before its decode ended is not handed back.
TEST(ThumbnailImage, DecodesOnThePicturesPoolAlone)
{
    struct Seen {
        std::atomic<QThread*> thread{nullptr};
        std::atomic<int> picturesActive{-1}, globalActive{-1};
        std::atomic<bool> letGo{false};
    };
    auto seen = std::make_shared<Seen>();
    QALPictureReader::setDecodeHookForTesting([seen] {
        seen->picturesActive = QALPictureReader::pool()->activeThreadCount();
        seen->globalActive = QThreadPool::globalInstance()->activeThreadCount();
        // Last: the test reads the counts once it sees the thread.
        seen->thread = QThread::currentThread();
        // Held, so that the pools' counts are read while it runs.
        for (int i = 0; i < 5000 && !seen->letGo; ++i)
            testsupport::slowWork(std::chrono::milliseconds(1));
    });
    struct Unhook {
        ~Unhook() { QALPictureReader::setDecodeHookForTesting({}); }
    } unhook;
    QObject context;
    QALThumbnailImage picture;
    int ready = 0;
    const QByteArray bytes = photo(640, 480);
    EXPECT_TRUE(picture.image(bytes, QSize(160, 130), QStringLiteral("p"), &context, [&ready] { ++ready; }).isNull());
    // Painting was not held by the decode: it is held on another thread (the
    // pool may have started it before this line, so that is what is checked).
    TRY_ASSERT_TRUE(seen->thread.load() != nullptr);
    EXPECT_NE(seen->thread.load(), QThread::currentThread());
    EXPECT_GE(seen->picturesActive.load(), 1);
    EXPECT_EQ(seen->globalActive.load(), 0);
    seen->letGo = true;
    TRY_ASSERT_EQ(ready, 1);
    EXPECT_EQ(picture.image(bytes, QSize(160, 130), QStringLiteral("p"), &context, {}).size(), QSize(173, 130));

    // A holder gone before its decode ends is not called back.
    seen->letGo = false;
    seen->thread = nullptr;
    int goneReady = 0;
    {
        auto goneContext = std::make_unique<QObject>();
        QALThumbnailImage gone;
        EXPECT_TRUE(gone.image(png(320, 240), QSize(160, 130), QStringLiteral("q"), goneContext.get(),
                               [&goneReady] { ++goneReady; })
                        .isNull());
        TRY_ASSERT_TRUE(seen->thread.load() != nullptr);
    }
    seen->letGo = true;
    testsupport::drainPool(*QALPictureReader::pool());
    QCoreApplication::processEvents();
    EXPECT_EQ(goneReady, 0);
}
