/*
 * Reads text out of a rectangle of a picture with a single Tesseract engine. Work runs as jobs on
 * one OCR thread: the static entry points post themselves there through onOcr unless they already
 * run on it, so the instance slot, the factory slot and the engine handle need no lock of their
 * own. An image is read, cropped, turned into tightly packed RGBA and handed to setImage, then
 * recognize. The recognising calls do not create the engine, so initOcr must have succeeded first;
 * without it they log the error and return an empty string.
 */
#include "devices/imager/data/qal_tesseract_util.h"

#include "devices/imager/data/qal_ocr_native.h"
#include "utils/qal_hand_off.h"
#include "utils/qal_logger.h"
#include "utils/picture/qal_picture_reader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

// Set by OcrThread::run for its own thread and false on others. onOcr and the static calls test it
// to run directly: a job that posted another job and waited for it would wait forever, as the one
// thread is busy with the first.
thread_local bool onOcrThread = false;

// The one thread that uses the engine; jobs run in the order they were posted.
// Standard primitives, so that the thread checker sees every hand-over.
class OcrThread {
public:
    static OcrThread& instance()
    {
        static OcrThread thread;
        return thread;
    }
    ~OcrThread() { stop(); }

    // Starts the thread on the first post and again after a stop, which leaves m_thread moved from
    // and therefore not joinable. m_stopping is reset here, before the new thread can test it.
    void post(std::function<void()> job)
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable()) {
            m_stopping = false;
            m_thread = std::thread([this] { run(); });
        }
        m_jobs.push_back(std::move(job));
        m_wake.notify_one();
    }

    // Lets the queued jobs finish, then ends the thread (the next post starts
    // a new one).
    void stop()
    {
        // The handle is taken out under the lock but joined outside it: run needs m_mutex to fetch
        // the remaining jobs, so joining with the lock held would deadlock. Never call stop from a
        // job, as a thread cannot join itself.
        std::thread ending;
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_wake.notify_all();
            ending = std::move(m_thread);
        }
        if (ending.joinable())
            ending.join();
    }

private:
    OcrThread() = default;

    void run()
    {
        onOcrThread = true;
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                // An empty queue here means the wait ended because of m_stopping. With three jobs
                // left at a stop, the wait passes at once three more times and all of them run
                // before the thread returns.
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            // Runs with the lock released, so other threads can post during a long recognition. A
            // job must not let an exception out: it would leave the thread function and terminate
            // the process.
            job();
        }
    }

    // Guards m_jobs, m_stopping and m_thread.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

// Runs `fn` on the OCR thread and waits for its result (or exception); at
// once when called there.
template <class F>
auto onOcr(F fn) -> decltype(fn())
{
    using Result = decltype(fn());
    if (onOcrThread)
        return fn();
    // std::function needs a copyable callable and a packaged_task can only be moved, hence the
    // shared pointer. The task also stores an exception thrown by `fn`, which get() then rethrows
    // in the waiting thread.
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(fn));
    std::future<Result> result = task->get_future();
    OcrThread::instance().post([task] { (*task)(); });
    return result.get();
}

std::unique_ptr<QALTesseractUtil>& instanceSlot()
{
    static std::unique_ptr<QALTesseractUtil> slot;
    return slot;
}

// While this is empty, instance() opens the installed library.
QALTesseractUtil::LibraryFactory& factorySlot()
{
    static QALTesseractUtil::LibraryFactory factory;
    return factory;
}

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// The engine goes with the application object, while the library's own
// caches still exist (they are gone by the time static objects die), and so
// does its thread.
void releaseEngineAtExit()
{
    // The engine must go before the thread is stopped, because its release is itself a job on that
    // thread.
    onOcr([] {
        if (auto& slot = instanceSlot())
            slot->releaseEngine();
    });
    OcrThread::instance().stop();
}

} // namespace

QALTesseractUtil::QALTesseractUtil(std::unique_ptr<QALOcrNativeLibrary> library) : m_library(std::move(library)) {}

// The engine lives until the process ends, as the library may still be
// running threads of its own at exit; only tests drop it.
QALTesseractUtil::~QALTesseractUtil() = default;

QALTesseractUtil& QALTesseractUtil::instance()
{
    auto& slot = instanceSlot();
    if (slot)
        return *slot;
    QString error;
    std::unique_ptr<QALOcrNativeLibrary> library =
        factorySlot() ? factorySlot()(&error) : QALOcrNativeLibrary::open(&error);
    if (!library)
        throw std::runtime_error(("OCR库加载失败: " + error).toStdString());
    // The constructor is private, so make_unique cannot reach it. The slot is filled only after
    // the library opened, which is what makes a failed call repeatable.
    slot.reset(new QALTesseractUtil(std::move(library)));
    return *slot;
}

bool QALTesseractUtil::initOcr(QString* error)
{
    // The raw `error` pointer may cross to the other thread because onOcr returns only after the
    // job has ended.
    if (!onOcrThread)
        return onOcr([error] { return initOcr(error); });
    try {
        QALTesseractUtil& util = instance();
        util.init();
        util.setVariable();
        return true;
    } catch (const std::exception& e) {
        QALLoggerManager::error(QStringLiteral("Tesseract初始化失败: ") + errorText(e));
        if (error)
            *error = errorText(e);
        return false;
    }
}

// m_api is set only once the language data is loaded. On failure the half-made handle is deleted
// and m_api stays null, so the next call starts from the beginning.
void* QALTesseractUtil::init()
{
    if (m_api)
        return m_api;
    void* api = m_library->TessBaseAPICreate();
    if (!api)
        throw std::runtime_error("Tesseract 初始化失败");
    // No data path: the library's own location of its language data.
    if (m_library->TessBaseAPIInit2(api, nullptr, "eng") != 0) {
        m_library->TessBaseAPIDelete(api);
        throw std::runtime_error("Tesseract 初始化失败");
    }
    m_api = api;
    // A function-local static registers the exit routine once per process, even when the engine is
    // released and created again.
    static const bool cleanupRegistered = [] {
        qAddPostRoutine(&releaseEngineAtExit);
        return true;
    }();
    Q_UNUSED(cleanupRegistered);
    return m_api;
}

// The handle is forgotten even if deleting it throws, so later calls find no engine instead of a
// dead one.
void QALTesseractUtil::releaseEngine()
{
    if (!m_api)
        return;
    try {
        m_library->TessBaseAPIDelete(m_api);
    } catch (const std::exception&) {
    }
    m_api = nullptr;
}

void QALTesseractUtil::setVariable()
{
    if (!m_api)
        throw std::runtime_error("Tesseract API 未初始化");
    m_library->TessBaseAPISetVariable(m_api, "tessedit_char_whitelist", ".-0123456789dBN/A");
}

void QALTesseractUtil::setImage(const QByteArray& rgba, int width, int height)
{
    if (!m_api)
        throw std::runtime_error("Tesseract API 未初始化");
    // The product is computed as qsizetype so that a large picture does not overflow int. A 79 x
    // 15 crop needs 79 * 15 * 4 = 4740 bytes; a longer buffer is accepted.
    if (width <= 0 || height <= 0 || rgba.size() < qsizetype(width) * height * 4)
        throw std::runtime_error("图像尺寸与像素数据不符");
    // The library copies the pixels during the call.
    m_library->TessBaseAPISetImage(m_api, reinterpret_cast<const unsigned char*>(rgba.constData()), width, height,
                                   4 * width);
}

QString QALTesseractUtil::recognize()
{
    if (!m_api)
        throw std::runtime_error("Tesseract API 未初始化");
    m_library->limitParallelRegionsToCallingThread();
    if (m_library->TessBaseAPIRecognize(m_api) != 0)
        throw std::runtime_error("Tesseract 识别失败");
    char* text = m_library->TessBaseAPIGetUTF8Text(m_api);
    if (!text)
        return QString();
    // The text belongs to the library, so it is copied before TessDeleteText frees it.
    const QString copy = QString::fromUtf8(text);
    m_library->TessDeleteText(text);
    // The engine ends every text with a line break, which is no part of the value.
    return copy.trimmed();
}

// In an 800 x 600 picture the rectangle (696, 57)-(775, 72) gives x 696, y 57, width 79 and height
// 15. In a 640 x 480 one x is held at 639 and the width at 640 - 639 = 1. As x never exceeds width
// - 1, the upper bound width - x is at least 1 and the clamp stays valid.
std::optional<QRect> QALTesseractUtil::cropRect(int width, int height, const QRectF& rect)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    auto round = [](double v) {
        const double r = std::round(v); // halves away from zero
        // NaN and infinity count as 0, and the clamp keeps huge values inside long long, where the
        // cast would otherwise be undefined.
        if (!std::isfinite(r))
            return 0LL;
        return static_cast<long long>(std::clamp(r, -1e15, 1e15));
    };
    const long long x = std::clamp(round(rect.left()), 0LL, static_cast<long long>(width - 1));
    const long long y = std::clamp(round(rect.top()), 0LL, static_cast<long long>(height - 1));
    const long long w = std::clamp(round(rect.right() - rect.left()), 1LL, width - x);
    const long long h = std::clamp(round(rect.bottom() - rect.top()), 1LL, height - y);
    return QRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h));
}

// RGBA8888 keeps the bytes in the order R, G, B, A on any machine. An image already in that format
// is shared rather than converted, so converting twice costs next to nothing.
QImage QALTesseractUtil::_imageToUiImage(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGBA8888);
}

// Expects 4 bytes per pixel. Rows are copied one at a time, width * 4 bytes each, so the buffer
// has no gaps whatever the line length of the image.
QString QALTesseractUtil::recognizeCrop(const QImage& rgba)
{
    QByteArray pixels;
    pixels.reserve(rgba.width() * rgba.height() * 4);
    for (int row = 0; row < rgba.height(); ++row)
        pixels.append(reinterpret_cast<const char*>(rgba.constScanLine(row)), rgba.width() * 4);
    setImage(pixels, rgba.width(), rgba.height());
    const QString text = recognize();
    QALLoggerManager::debug(QStringLiteral("Tesseract ocrResult: ") + text);
    return text;
}

QString QALTesseractUtil::ocrFromImageFile(const QString& path, const QRectF& rect)
{
    if (!onOcrThread)
        return onOcr([path, rect] { return ocrFromImageFile(path, rect); });
    try {
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            QALLoggerManager::error(QStringLiteral("文件不存在: ") + path);
            return QString();
        }
        QString why;
        const QImage image = QALPictureReader::read(path, {}, QALPictureBudget::page(), &why);
        if (image.isNull()) {
            QALLoggerManager::error(QStringLiteral("图片解码失败: ") + path + QStringLiteral(": ") + why);
            return QString();
        }
        const std::optional<QRect> crop = cropRect(image.width(), image.height(), rect);
        if (!crop)
            throw std::runtime_error("图片没有像素");
        // Cropping comes first, so only the small rectangle is converted and not the whole page.
        return ocrFromUiImage(_imageToUiImage(image.copy(*crop)));
    } catch (const std::exception& e) {
        QALLoggerManager::error(QStringLiteral("ocrFromImageFile失败: ") + errorText(e));
        return QString();
    }
}

QString QALTesseractUtil::ocrFromUiImage(const QImage& image)
{
    if (!onOcrThread)
        return onOcr([image] { return ocrFromUiImage(image); });
    try {
        if (image.isNull())
            return QString();
        return instance().recognizeCrop(_imageToUiImage(image));
    } catch (const std::exception& e) {
        QALLoggerManager::error(QStringLiteral("ocrFromUiImage失败: ") + errorText(e));
        return QString();
    }
}

QString QALTesseractUtil::ocrFromUint8List(const QByteArray& rgba, int width, int height, const QRectF& rect)
{
    if (!onOcrThread)
        return onOcr([rgba, width, height, rect] { return ocrFromUint8List(rgba, width, height, rect); });
    try {
        if (width <= 0 || height <= 0 || rgba.size() < qsizetype(width) * height * 4)
            throw std::runtime_error("像素数据与图像尺寸不符");
        // `picture` only borrows the bytes of `rgba`, which must outlive it; the copy below gives
        // the crop pixels of its own.
        const QImage picture(reinterpret_cast<const uchar*>(rgba.constData()), width, height, width * 4,
                             QImage::Format_RGBA8888);
        const std::optional<QRect> crop = cropRect(width, height, rect);
        if (!crop)
            throw std::runtime_error("图片没有像素");
        return instance().recognizeCrop(picture.copy(*crop));
    } catch (const std::exception& e) {
        QALLoggerManager::error(QStringLiteral("ocrFromUint8List失败: ") + errorText(e));
        return QString();
    }
}

QString QALTesseractUtil::ocr(const QString& path, const QRectF& rect)
{
    if (!onOcrThread)
        return onOcr([path, rect] { return ocr(path, rect); });
    try {
        return ocrFromImageFile(path, rect);
    } catch (const std::exception& e) {
        QALLoggerManager::error(QStringLiteral("ocr统一方法失败: ") + errorText(e));
        return QString();
    }
}

void QALTesseractUtil::ocrAsync(const QString& path, const QRectF& rect, QObject* context, OcrDone done)
{
    ocrAsync(path, [rect] { return rect; }, context, std::move(done));
}

// Call it on the thread of `context`: the relay is created on the calling thread, so `done` runs
// there and the check of `target` cannot race with its destruction. That thread needs a running
// event loop for the answer to arrive. `rect` is called on the OCR thread, and only when the
// engine is ready, so it must not touch objects of the caller's thread.
void QALTesseractUtil::ocrAsync(const QString& path, std::function<QRectF()> rect, QObject* context, OcrDone done)
{
    // The answer goes through a relay on the caller's thread that lives until
    // it has answered: the OCR thread never posts to a context that may be gone.
    auto* relay = new QObject;
    QPointer<QObject> target(context);
    OcrThread::instance().post([path, rect, relay, target, done = std::move(done)]() mutable {
        const bool ready = initOcr();
        const QString text = ready ? ocr(path, rect()) : QString();
        QMetaObject::invokeMethod(
            relay,
            [relay, target, ready, text, done = std::move(done), back = QALHandOff()] {
                back.take();
                relay->deleteLater();
                if (target && done)
                    done(ready, text);
            },
            Qt::QueuedConnection);
    });
}

// Capturing by reference is fine as onOcr waits. An instance that already exists keeps its library
// until resetForTesting.
void QALTesseractUtil::setLibraryFactoryForTesting(LibraryFactory factory)
{
    onOcr([&factory] { factorySlot() = std::move(factory); });
}

void QALTesseractUtil::resetForTesting()
{
    // The engine is released first, while m_library, through which it is deleted, still exists;
    // the destructor does not delete it.
    onOcr([] {
        if (auto& slot = instanceSlot())
            slot->releaseEngine();
        instanceSlot().reset();
    });
}
