#include "utils/qal_picture_reader.h"

#include "utils/qal_hand_off.h"
#include "utils/qal_logger.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QMutex>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cstring>
#include <memory>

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
constexpr qint64 picMpx = 1024 * 1024;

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

// Walks the chunks of a PNG: the header checked, the image data bounded by
// what its size needs (deflate never grows data by more than a few bytes a
// block), and the byte stream the decoder gets rebuilt of the chunks that
// make the pixels. Text, profiles and other ancillary chunks never reach
// libpng, which would inflate each of them while only the header is read.
QString picScanPng(const QByteArray& bytes, const QALPictureBudget& budget, QALPictureHeader& out, QByteArray* rebuilt)
{
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 n = bytes.size();
    qint64 pos = 8, imageData = 0;
    qint64 width = 0, height = 0;
    int depth = 0, colour = 0, channels = 0;
    bool interlaced = false, sawHeader = false, sawEnd = false;
    if (rebuilt) {
        rebuilt->clear();
        rebuilt->append(bytes.constData(), 8);
    }
    while (pos + 12 <= n) {
        const qint64 length = picBe32(b + pos);
        const QByteArray type(reinterpret_cast<const char*>(b + pos + 4), 4);
        if (length > 0x7fffffff || pos + 12 + length > n)
            return QStringLiteral("PNG 数据块超出文件");
        for (const char c : type)
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
                return QStringLiteral("PNG 数据块类型无效");
        const uchar* data = b + pos + 8;
        bool keep = true;
        if (!sawHeader) {
            if (type != "IHDR" || length != 13)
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
            if (const QString why = picSizeRefusal(width, height, budget); !why.isEmpty())
                return why;
        } else if (type == "IDAT") {
            imageData += length;
        } else if (type == "PLTE") {
            if (length > 768)
                return QStringLiteral("PNG 调色板无效");
        } else if (type == "tRNS") {
            if (length > 256)
                return QStringLiteral("PNG 透明数据无效");
        } else if (type == "IEND") {
            sawEnd = true;
        } else if (type.at(0) >= 'A' && type.at(0) <= 'Z') {
            // A critical chunk the decoder would not know: the picture
            // cannot be shown as meant.
            return QStringLiteral("PNG 含未知的关键数据块 ") + QString::fromLatin1(type);
        } else {
            keep = false;
        }
        if (keep && rebuilt)
            rebuilt->append(reinterpret_cast<const char*>(b + pos), int(12 + length));
        pos += 12 + length;
        if (sawEnd)
            break;
    }
    if (!sawHeader || imageData == 0)
        return QStringLiteral("PNG 不完整");
    // Each row starts with its filter byte; interlacing adds rows of its passes.
    const qint64 bitsPerPixel = qint64(channels) * depth;
    qint64 needed = ((width * bitsPerPixel + 7) / 8 + 1) * height;
    if (interlaced)
        needed += 8 * height + 64;
    const qint64 allowed = needed + needed / 16 + 4096;
    if (imageData > allowed)
        return QStringLiteral("PNG 图像数据超出其尺寸所需 (%1 > %2 字节)").arg(imageData).arg(allowed);
    out.size = QSize(int(width), int(height));
    // Qt inflates the whole picture before scaling it: 16-bit samples into
    // 8 bytes a pixel, everything else into at most 4.
    out.decodeBytes = width * height * (depth == 16 ? 8 : 4);
    return {};
}

bool picIsStartOfFrame(int marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the segments of a JPEG: the frame's size and components, and the
// scans counted, since a picture of more than one scan is decoded through a
// buffer of all of its coefficients at full size, whatever the scale.
QString picScanJpeg(const QByteArray& bytes, const QALPictureBudget& budget, const QSize& shown, QALPictureHeader& out)
{
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 n = bytes.size();
    qint64 pos = 2;
    int scans = 0;
    bool sawFrame = false, progressive = false;
    qint64 width = 0, height = 0;
    double samplesPerPixel = 0; // coefficient samples per pixel, over the components
    while (pos + 1 < n) {
        if (b[pos] != 0xFF) { // stray bytes between segments, as decoders allow
            ++pos;
            continue;
        }
        const int marker = b[pos + 1];
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0xD9)
            break;
        if (marker == 0x01 || marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        if (pos + 4 > n)
            break;
        const qint64 end = pos + 2 + picBe16(b + pos + 2);
        if (end > n)
            break;
        if (picIsStartOfFrame(marker)) {
            if (sawFrame)
                return QStringLiteral("JPEG 帧头重复");
            if (end - pos < 10)
                return QStringLiteral("JPEG 帧头无效");
            height = picBe16(b + pos + 5);
            width = picBe16(b + pos + 7);
            const int components = b[pos + 9];
            if (components < 1 || components > 4 || end - pos < 10 + 3 * components)
                return QStringLiteral("JPEG 帧头无效");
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
            }
            // Progressive, in Huffman or arithmetic coding.
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            if (width > picJpegMaxSide || height > picJpegMaxSide)
                return QStringLiteral("图片尺寸过大 (%1x%2)").arg(width).arg(height);
            if (const QString why = picSizeRefusal(width, height, budget); !why.isEmpty())
                return why;
            sawFrame = true;
        }
        pos = end;
        if (marker != 0xDA)
            continue;
        if (!sawFrame)
            return QStringLiteral("JPEG 缺少帧头");
        if (++scans > picMaxJpegScans)
            return QStringLiteral("JPEG 扫描次数过多 (超过 %1)").arg(picMaxJpegScans);
        // The coded data runs up to the next marker that is neither a
        // stuffed byte nor a restart.
        while (pos + 1 < n) {
            const void* ff = std::memchr(b + pos, 0xFF, size_t(n - pos - 1));
            if (!ff) {
                pos = n;
                break;
            }
            pos = static_cast<const uchar*>(ff) - b;
            const int next = b[pos + 1];
            if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7))
                break;
            pos += 2;
        }
    }
    if (!sawFrame)
        return QStringLiteral("JPEG 缺少帧头");
    out.size = QSize(int(width), int(height));
    // Qt asks libjpeg for the largest of 1/1, 1/2, 1/4, 1/8 that still
    // covers the asked size, and scales the rest itself.
    const QSize asked = picScaledSize(out.size, shown);
    const qint64 ratio = qMin(width / asked.width(), height / asked.height());
    const qint64 denom = ratio < 2 ? 1 : ratio < 4 ? 2 : ratio < 8 ? 4 : 8;
    qint64 cost = ((width + denom - 1) / denom) * ((height + denom - 1) / denom) * 4;
    if (progressive || scans > 1) {
        const qint64 blocks = ((width + 15) / 16 * 16) * ((height + 15) / 16 * 16);
        cost += qint64(double(blocks) * samplesPerPixel * 2);
    }
    out.decodeBytes = cost;
    return {};
}

QALPictureHeader picHeader(const QByteArray& bytes, const QALPictureBudget& budget, const QSize& shown,
                           QByteArray* rebuiltPng)
{
    QALPictureHeader h;
    if (bytes.startsWith(QByteArray::fromRawData(picPngSignature, 8))) {
        h.kind = QALPictureHeader::Kind::png;
        h.refusal = picScanPng(bytes, budget, h, rebuiltPng);
        const QSize asked = picScaledSize(h.size, shown);
        if (h.refusal.isEmpty() && asked != h.size)
            h.decodeBytes += qint64(asked.width()) * asked.height() * 4;
    } else if (bytes.startsWith("\xFF\xD8\xFF")) {
        h.kind = QALPictureHeader::Kind::jpeg;
        h.refusal = picScanJpeg(bytes, budget, shown, h);
    } else {
        h.refusal = QStringLiteral("不是 JPEG 或 PNG 图片");
        return h;
    }
    if (h.refusal.isEmpty() && h.decodeBytes > budget.maxDecodeBytes)
        h.refusal = QStringLiteral("图片解码所需内存过多 (%1x%2 需要 %3, 超过 %4)")
                        .arg(h.size.width())
                        .arg(h.size.height())
                        .arg(picMegabytes(h.decodeBytes), picMegabytes(budget.maxDecodeBytes));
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
    // The photo of a page: what the screen and the export both show.
    return {64 * picMpx, 0, 64 * picMpx * 4, 256 * picMpx};
}

QALPictureBudget QALPictureBudget::tile()
{
    // Twelve megapixels of four bytes: a camera's photo read whole as PNG.
    return {64 * picMpx, 0, 12 * picMpx * 4, 256 * picMpx};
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

QImage QALPictureReader::decode(const QByteArray& bytes, const QSize& shown, const QALPictureBudget& budget,
                                QString* refusal, bool autoTransform)
{
    const auto refuse = [refusal](const QString& why) {
        if (refusal)
            *refusal = why;
        return QImage();
    };
    QByteArray rebuilt;
    const QALPictureHeader h = picHeader(bytes, budget, shown, &rebuilt);
    if (!h.ok())
        return refuse(h.refusal);
    const bool png = h.kind == QALPictureHeader::Kind::png;
    QBuffer buffer;
    buffer.setData(png ? rebuilt : bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("无法读取图片"));
    // The format is the one of the signature: no guessing into the others.
    QImageReader reader(&buffer, png ? "png" : "jpeg");
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(autoTransform && !png);
    if (reader.size() != h.size)
        return refuse(QStringLiteral("图片头无效"));
    const QSize expected = picScaledSize(h.size, shown);
    if (expected != h.size)
        reader.setScaledSize(expected);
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
    // An orientation tag may have turned it.
    const QSize turned = expected.transposed();
    const auto within = [&image](const QSize& s) {
        return image.width() <= s.width() + 1 && image.height() <= s.height() + 1;
    };
    if (!within(expected) && !within(turned))
        return refuse(QStringLiteral("解码后的图片大于预期"));
    if (refusal)
        refusal->clear();
    return image;
}

QImage QALPictureReader::read(const QString& path, const QSize& shown, const QALPictureBudget& budget,
                              QString* refusal, bool autoTransform)
{
    PictureFileBytes f;
    picLoadFile(f, path, budget);
    QString why = f.refusal;
    QImage image;
    if (why.isEmpty())
        image = decode(f.bytes, shown, budget, &why, autoTransform);
    // A file that is not there is no refusal; any other failure is told.
    if (image.isNull() && f.file.isOpen())
        picTellRefusal(path, why);
    if (refusal)
        *refusal = why;
    return image;
}

void QALPictureReader::readLater(const QString& path, const QSize& shown, const QALPictureBudget& budget,
                                 QObject* context, std::function<void(const QImage&, const QString&)> done,
                                 bool autoTransform)
{
    struct Read {
        QImage image;
        QString refusal;
    };
    // The picture is left in a state both sides hold, not in the future's
    // result store: the store's copy is made after the worker has handed
    // over, and a watcher that goes first destroys it unordered.
    auto read = std::make_shared<Read>();
    // Set when the watcher goes with its context: a decode still queued is
    // then not started.
    auto gone = std::make_shared<std::atomic<bool>>(false);
    const QALHandOff back;
    auto* watcher = new QFutureWatcher<void>(context);
    QObject::connect(watcher, &QObject::destroyed, [gone] { gone->store(true); });
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, back, read, done = std::move(done)] {
        back.take();
        watcher->deleteLater();
        if (done)
            done(read->image, read->refusal);
    });
    watcher->setFuture(QtConcurrent::run(pool(), [handOff = QALHandOff(), back, gone, read, path, shown, budget,
                                                  autoTransform] {
        handOff.take();
        if (!gone->load())
            read->image = QALPictureReader::read(path, shown, budget, &read->refusal, autoTransform);
        back.send();
    }));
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

void QALPictureReader::setDecodeHookForTesting(std::function<void()> hook)
{
    const QMutexLocker locker(&pictureHookLock());
    pictureDecodeHook() = std::move(hook);
}

int QALPictureReader::decodeCount() { return pictureDecodes.load(); }
