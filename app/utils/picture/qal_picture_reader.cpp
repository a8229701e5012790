#include "utils/picture/qal_picture_reader.h"

#include "utils/picture/qal_jpeg_segments.h"
#include "utils/picture/qal_picture_limits.h"
#include "utils/picture/qal_picture_stream.h"
#include "utils/picture/qal_png_checks.h"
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

#include <atomic>

using namespace qalpic;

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

// The header, what a decode at `shown` costs, and the refusal; with `rebuilt`,
// the stream the decoder is to get, its image data checked.
QALPictureHeader picHeader(const QByteArray& bytes, const QALPictureBudget& budget, const QALPictureAsk& ask,
                           QALPictureStream* rebuilt)
{
    QALPictureHeader h;
    QALPngImageData imageData;
    if (bytes.startsWith(QByteArray::fromRawData(picPngSignature, 8))) {
        h.kind = QALPictureHeader::Kind::png;
        h.refusal = picScanPng(bytes, budget, ask, h, rebuilt, imageData);
    } else if (bytes.startsWith("\xFF\xD8\xFF")) {
        h.kind = QALPictureHeader::Kind::jpeg;
        h.refusal = picReadJpeg(bytes, budget, ask, h, rebuilt);
    } else {
        h.refusal = QStringLiteral("不是 JPEG 或 PNG 图片");
        return h;
    }
    h.shownSize = picTurnsSideways(budget, h.orientation) ? h.size.transposed() : h.size;
    if (!h.refusal.isEmpty())
        return h;
    // A PNG scaled is made anew at the asked size; a turn is a copy too.
    const QSize asked = picScaledSize(h.size, ask.storedBox(h.size, budget, h.orientation));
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

std::function<void(const QString&)>& pictureFileHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

// The file's bytes, mapped where the system can: a large photo is not copied.
struct QALPictureFileBytes {
    QFile file;
    QByteArray bytes;
    QString refusal;
};

void picLoadFile(QALPictureFileBytes& f, const QString& path, const QALPictureBudget& budget)
{
    std::function<void(const QString&)> hook;
    {
        const QMutexLocker locker(&pictureHookLock());
        hook = pictureFileHook();
    }
    if (hook)
        hook(path);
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
class QALPictureMemoryGate {
public:
    static QALPictureMemoryGate& instance()
    {
        static QALPictureMemoryGate gate;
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
    // The stream a decode would get, made and let go: its pieces refer to the
    // input, so a header costs the walk alone.
    QALPictureStream rebuilt(bytes);
    QALPictureHeader h = picHeader(bytes, budget, {shown, false}, &rebuilt);
    if (h.ok())
        h.decoderBytes = rebuilt.size();
    return h;
}

QALPictureHeader QALPictureReader::headerOfFile(const QString& path, const QALPictureBudget& budget,
                                                const QSize& shown)
{
    QALPictureFileBytes f;
    picLoadFile(f, path, budget);
    if (!f.refusal.isEmpty()) {
        QALPictureHeader h;
        h.refusal = f.refusal;
        return h;
    }
    return header(f.bytes, budget, shown);
}

QSize QALPictureReader::shownSizeOfFile(const QString& path, const QALPictureBudget& budget)
{
    return headerOfFile(path, budget).shownSize;
}

namespace {

QImage picDecode(const QByteArray& bytes, const QALPictureAsk& ask, const QALPictureBudget& budget, QString* refusal,
                 QALPictureHeader* seen)
{
    const auto refuse = [refusal](const QString& why) {
        if (refusal)
            *refusal = why;
        return QImage();
    };
    QALPictureStream rebuilt(bytes);
    QALPictureHeader h = picHeader(bytes, budget, ask, &rebuilt);
    if (h.ok())
        h.decoderBytes = rebuilt.size();
    if (seen)
        *seen = h;
    if (!h.ok())
        return refuse(h.refusal);
    const bool png = h.kind == QALPictureHeader::Kind::png;
    QALPictureStreamDevice buffer(rebuilt);
    if (!buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return refuse(QStringLiteral("无法读取图片"));
    // The format is the one of the signature: no guessing into the others.
    QImageReader reader(&buffer, png ? "png" : "jpeg");
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(budget.turn && !png);
    if (reader.size() != h.size)
        return refuse(QStringLiteral("图片头无效"));
    // Scaled as stored, then turned.
    const QSize asked = picScaledSize(h.size, ask.storedBox(h.size, budget, h.orientation));
    if (asked != h.size)
        reader.setScaledSize(asked);
    QALPictureMemoryGate::instance().enter(h.decodeBytes);
    const struct GateLeft {
        qint64 bytes;
        ~GateLeft() { QALPictureMemoryGate::instance().leave(bytes); }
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

QImage picRead(const QString& path, const QALPictureAsk& ask, const QALPictureBudget& budget, QString* refusal)
{
    QALPictureFileBytes f;
    picLoadFile(f, path, budget);
    QString why = f.refusal;
    QImage image;
    if (why.isEmpty())
        image = picDecode(f.bytes, ask, budget, &why, nullptr);
    // A file that is not there is no refusal; any other failure is told.
    if (image.isNull() && f.file.isOpen())
        picTellRefusal(path, why);
    if (refusal)
        *refusal = why;
    return image;
}

void picReadLater(const QString& path, const QALPictureAsk& ask, const QALPictureBudget& budget, QObject* context,
                  std::function<void(const QImage&, const QString&)> done)
{
    struct Read {
        QImage image;
        QString refusal;
    };
    qalRunInPool(
        QALPictureReader::pool(),
        [path, ask, budget] {
            Read read;
            read.image = picRead(path, ask, budget, &read.refusal);
            return read;
        },
        context,
        [done = std::move(done)](const Read& read) {
            if (done)
                done(read.image, read.refusal);
        },
        QALIfContextGoes::skipWork);
}

} // namespace

QImage QALPictureReader::decode(const QByteArray& bytes, const QSize& shown, const QALPictureBudget& budget,
                                QString* refusal, QALPictureHeader* seen)
{
    return picDecode(bytes, {shown, false}, budget, refusal, seen);
}

QImage QALPictureReader::read(const QString& path, const QSize& shown, const QALPictureBudget& budget,
                              QString* refusal)
{
    return picRead(path, {shown, false}, budget, refusal);
}

QImage QALPictureReader::readWithin(const QString& path, const QSize& box, const QALPictureBudget& budget,
                                    QString* refusal)
{
    return picRead(path, {box, true}, budget, refusal);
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
    picReadLater(path, {shown, false}, budget, context, std::move(done));
}

void QALPictureReader::readWithinLater(const QString& path, const QSize& box, const QALPictureBudget& budget,
                                       QObject* context, std::function<void(const QImage&, const QString&)> done)
{
    picReadLater(path, {box, true}, budget, context, std::move(done));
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

void QALPictureReader::setWalkEveryScanForTesting(bool every) { picSetWalkEveryScan(every); }

void QALPictureReader::setDecodeHookForTesting(std::function<void()> hook)
{
    const QMutexLocker locker(&pictureHookLock());
    pictureDecodeHook() = std::move(hook);
}

void QALPictureReader::setFileReadHookForTesting(std::function<void(const QString&)> hook)
{
    const QMutexLocker locker(&pictureHookLock());
    pictureFileHook() = std::move(hook);
}

int QALPictureReader::decodeCount() { return pictureDecodes.load(); }

int QALPictureReader::decodesWaitingForMemory() { return QALPictureMemoryGate::instance().waiting(); }
