/*
 * Checks thumbnail bytes by their structure, then decodes them at the size shown. decode() picks
 * the format by the first bytes and has pngRefusal() or jpegRefusal() walk the file; both answer
 * an empty text and the size, or the reason for refusing, before QImageReader reads pixels.
 * image() runs decode() on a pooled thread and keeps the outcome in State. Its handler comes back
 * on the context's thread, where State is written, and drops outcomes that a newer request has
 * overtaken.
 */
#include "network_device/qal_thumbnail_image.h"

#include "utils/qal_hand_off.h"
#include "utils/qal_logger.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>

#include <atomic>
#include <cstring>

namespace {

// Atomic, since decode() counts on pooled threads. Bytes refused before the pixels are read are
// not counted.
std::atomic<int> thumbnailDecodes{0};

constexpr char thumbPngSignature[] = "\x89PNG\r\n\x1a\n";
// What a thumbnail may carry beside its pixels (text, colour profile).
constexpr qint64 thumbMaxPngSideBytes = 256 << 10;

// Big-endian; the caller makes sure that four bytes are there. The casts come before the shifts,
// so that a first byte of 0x80 or more does not reach an int's sign bit.
quint32 thumbBe32(const uchar* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }
int thumbBe16(const uchar* p) { return p[0] << 8 | p[1]; }

QString thumbSizeRefusal(qint64 width, qint64 height)
{
    if (width <= 0 || height <= 0)
        return QStringLiteral("图片尺寸无效");
    // The product is formed only once both sides are within maxSide, so it cannot overflow.
    if (width > QALThumbnailImage::maxSide || height > QALThumbnailImage::maxSide ||
        width * height > QALThumbnailImage::maxPixels)
        return QStringLiteral("图片尺寸过大 (%1x%2)").arg(width).arg(height);
    return {};
}

// Walks the chunks: the size in the header, and no more compressed image data
// than the pixels of that size can take (deflate never grows data by more
// than a few bytes per block), so that a small file cannot inflate to
// gigabytes.
QString pngRefusal(const QByteArray& bytes, QSize& size)
{
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 n = bytes.size();
    qint64 pos = 8, imageData = 0, side = 0;
    qint64 width = 0, height = 0;
    int bitsPerPixel = 0;
    bool interlaced = false, sawHeader = false, sawEnd = false;
    // A chunk takes 12 bytes beside its data: length, type and checksum. Starting at 8 skips the
    // signature.
    while (pos + 12 <= n) {
        const qint64 length = thumbBe32(b + pos);
        const QByteArray type(reinterpret_cast<const char*>(b + pos + 4), 4);
        if (length > 0x7fffffff || pos + 12 + length > n)
            return QStringLiteral("PNG 数据块超出文件");
        const uchar* data = b + pos + 8;
        if (!sawHeader) {
            // The header must come first and hold 13 bytes, so data[12] below is in range and the
            // size is known before image data is counted.
            if (type != "IHDR" || length != 13)
                return QStringLiteral("PNG 缺少文件头");
            sawHeader = true;
            width = thumbBe32(data);
            height = thumbBe32(data + 4);
            const int depth = data[8], colour = data[9];
            // Samples per pixel by colour type, 0 for an unknown one: type 6 at depth 8 gives 4 *
            // 8 = 32 bits.
            const int channels = colour == 0 ? 1 : colour == 2 ? 3 : colour == 3 ? 1 : colour == 4 ? 2 : colour == 6 ? 4 : 0;
            if (channels == 0 || depth == 0 || depth > 16)
                return QStringLiteral("PNG 颜色类型无效");
            bitsPerPixel = channels * depth;
            interlaced = data[12] != 0;
            if (const QString why = thumbSizeRefusal(width, height); !why.isEmpty())
                return why;
        } else if (type == "IDAT") {
            imageData += length;
        } else if (type == "IEND") {
            sawEnd = true;
            break;
        } else {
            side += length;
        }
        pos += 12 + length;
    }
    // A file cut off after some image data passes here; whether it can be read is left to the
    // reader.
    if (!sawHeader || (imageData == 0 && !sawEnd))
        return QStringLiteral("PNG 不完整");
    // Each row starts with its filter byte; interlacing adds rows of its passes.
    qint64 needed = ((width * bitsPerPixel + 7) / 8 + 1) * height;
    if (interlaced)
        needed += 8 * height + 64;
    // For 100x100 at 32 bits, needed is (400 + 1) * 100 = 40100, and allowed is 40100 + 2506 +
    // 4096 = 46702 bytes.
    const qint64 allowed = needed + needed / 16 + 4096;
    if (imageData > allowed)
        return QStringLiteral("PNG 图像数据超出其尺寸所需 (%1 > %2 字节)").arg(imageData).arg(allowed);
    if (side > thumbMaxPngSideBytes)
        return QStringLiteral("PNG 附加数据过多 (%1 字节)").arg(side);
    size = QSize(int(width), int(height));
    return {};
}

bool thumbIsStartOfFrame(int marker)
{
    // The three left out lie in the same range but start no frame: they hold tables or are
    // reserved.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the segments: the frame's size, and the scans counted, since each
// scan of a progressive picture is a pass over all of its coefficients.
QString jpegRefusal(const QByteArray& bytes, QSize& size)
{
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 n = bytes.size();
    qint64 pos = 2;
    int scans = 0;
    bool sawFrame = false;
    while (pos + 1 < n) {
        if (b[pos] != 0xFF) { // stray bytes between segments, as decoders allow
            ++pos;
            continue;
        }
        const int marker = b[pos + 1];
        // A marker may be padded with 0xFF bytes; one step on, the second may be the one before
        // the code.
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0xD9)
            break;
        // These markers stand alone, with no length after them.
        if (marker == 0x01 || marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        if (pos + 4 > n)
            break;
        // The length counts its own two bytes but not the marker: 17 at position 20 ends at 39.
        // Even a length of 0 moves on by two, so the walk ends.
        const qint64 end = pos + 2 + thumbBe16(b + pos + 2);
        if (end > n)
            break;
        // Nine bytes reach to the low byte of the width, at pos + 8.
        if (thumbIsStartOfFrame(marker) && end - pos >= 9) {
            const int height = thumbBe16(b + pos + 5), width = thumbBe16(b + pos + 7);
            if (const QString why = thumbSizeRefusal(width, height); !why.isEmpty())
                return why;
            size = QSize(width, height);
            sawFrame = true;
        }
        pos = end;
        if (marker != 0xDA)
            continue;
        if (++scans > QALThumbnailImage::maxJpegScans)
            return QStringLiteral("JPEG 扫描次数过多 (超过 %1)").arg(QALThumbnailImage::maxJpegScans);
        // The coded data runs up to the next marker that is neither a
        // stuffed byte nor a restart.
        while (pos + 1 < n) {
            // The last byte is left out of the search, so that a found 0xFF has a byte after it to
            // read.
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
    return {};
}

} // namespace

// The last request and its outcome. The handler holds it weakly, so an answer that comes after the
// picture object is gone finds nothing to write to.
struct QALThumbnailImage::State {
    QByteArray from;
    QSize shown;
    QImage image;
    QString refusal;
    // Tells a first request for empty bytes at a default size from a repeated one.
    bool started = false;
    bool decoding = false;
    quint64 generation = 0;
};

QALThumbnailImage::QALThumbnailImage() : m_state(std::make_shared<State>()) {}

QALThumbnailImage::~QALThumbnailImage() = default;

// Uses nothing but its arguments and the atomic counter, so that it can run on any thread.
QImage QALThumbnailImage::decode(const QByteArray& bytes, const QSize& shown, QString* refusal)
{
    const auto refuse = [refusal](const QString& why) {
        if (refusal)
            *refusal = why;
        return QImage();
    };
    QByteArray format;
    QSize size;
    QString why;
    // The literal has a ninth byte, its closing zero, so the length is given.
    if (bytes.startsWith(QByteArray::fromRawData(thumbPngSignature, 8))) {
        format = "png";
        why = pngRefusal(bytes, size);
    } else if (bytes.startsWith("\xFF\xD8\xFF")) {
        format = "jpeg";
        why = jpegRefusal(bytes, size);
    } else {
        return refuse(QStringLiteral("不是 JPEG 或 PNG 图片"));
    }
    if (!why.isEmpty())
        return refuse(why);

    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("无法读取图片"));
    // The format is the one of the signature: no guessing into the others.
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    // The limits were checked on the size found by the walk; a reader that sees another size would
    // decode something unchecked.
    if (reader.size() != size)
        return refuse(QStringLiteral("图片头无效"));
    ++thumbnailDecodes;
    QSize expected = size;
    if (!shown.isEmpty()) {
        // 1600x800 shown at 200x200 is read as 400x200. For 100x50 the covering size is larger
        // than the picture, so it is read as it is.
        const QSize covering = size.scaled(shown, Qt::KeepAspectRatioByExpanding);
        if (covering.width() < size.width() && !covering.isEmpty()) {
            reader.setScaledSize(covering);
            expected = covering;
        }
    }
    const QImage image = reader.read();
    if (image.isNull())
        return refuse(QStringLiteral("图片无法解码: ") + reader.errorString());
    // Catches a reader that did not keep to the scaled size; one pixel is left for rounding.
    if (image.width() > expected.width() + 1 || image.height() > expected.height() + 1)
        return refuse(QStringLiteral("解码后的图片大于预期"));
    if (refusal)
        refusal->clear();
    return image;
}

const QImage& QALThumbnailImage::image(const QByteArray& bytes, const QSize& shown, QObject* context,
                                       std::function<void()> ready)
{
    State& st = *m_state;
    // The bytes are shared with the entity: the same data pointer is the same
    // picture while this copy holds them.
    if (st.started && bytes.constData() == st.from.constData() && bytes.size() == st.from.size() && shown == st.shown)
        return st.image;
    st.started = true;
    st.from = bytes;
    st.shown = shown;
    // The old picture goes at once, so a new size also answers null until its decode ends.
    st.image = QImage();
    st.refusal.clear();
    st.decoding = true;
    const quint64 generation = ++st.generation;

    struct Decoded {
        QImage image;
        QString refusal;
    };
    const QALHandOff back;
    // A child of the context: if that is destroyed first, the watcher goes too and `ready` never
    // runs.
    auto* watcher = new QFutureWatcher<Decoded>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, back, weak = std::weak_ptr<State>(m_state), generation, ready = std::move(ready)] {
                         back.take();
                         const Decoded d = watcher->result();
                         watcher->deleteLater();
                         const std::shared_ptr<State> st = weak.lock();
                         // If a tile is resized during a decode, the first answer carries
                         // generation 1 while State is at 2: it is dropped without calling
                         // `ready`.
                         if (!st || st->generation != generation)
                             return;
                         st->image = d.image;
                         st->refusal = d.refusal;
                         st->decoding = false;
                         if (!d.refusal.isEmpty())
                             QALLoggerManager::warning(QStringLiteral("缩略图被拒绝: ") + d.refusal);
                         // Runs for refused bytes too, and after State is filled, so that a
                         // repaint finds the outcome and starts no new decode.
                         if (ready)
                             ready();
                     });
    // Set after the connection, so that a quick finish is not missed. The job has its own copies
    // of the arguments and never touches State.
    watcher->setFuture(qalRunInPool(
        [bytes, shown] {
            Decoded d;
            d.image = decode(bytes, shown, &d.refusal);
            return d;
        },
        back));
    return st.image;
}

bool QALThumbnailImage::isDecoding() const { return m_state->decoding; }

QString QALThumbnailImage::refusal() const { return m_state->refusal; }

int QALThumbnailImage::decodeCount() { return thumbnailDecodes.load(); }
