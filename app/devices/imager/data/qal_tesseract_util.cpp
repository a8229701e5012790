#include "devices/imager/data/qal_tesseract_util.h"

#include "devices/imager/data/qal_ocr_native.h"
#include "utils/qal_logger.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

std::unique_ptr<QALTesseractUtil>& instanceSlot()
{
    static std::unique_ptr<QALTesseractUtil> slot;
    return slot;
}

QALTesseractUtil::LibraryFactory& factorySlot()
{
    static QALTesseractUtil::LibraryFactory factory;
    return factory;
}

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// The engine goes with the application object, while the library's own
// caches still exist (they are gone by the time static objects die).
void releaseEngineAtExit()
{
    if (auto& slot = instanceSlot())
        slot->releaseEngine();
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
    slot.reset(new QALTesseractUtil(std::move(library)));
    return *slot;
}

bool QALTesseractUtil::initOcr(QString* error)
{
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
    static const bool cleanupRegistered = [] {
        qAddPostRoutine(&releaseEngineAtExit);
        return true;
    }();
    Q_UNUSED(cleanupRegistered);
    return m_api;
}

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
    if (m_library->TessBaseAPIRecognize(m_api) != 0)
        throw std::runtime_error("Tesseract 识别失败");
    char* text = m_library->TessBaseAPIGetUTF8Text(m_api);
    if (!text)
        return QString();
    const QString copy = QString::fromUtf8(text);
    m_library->TessDeleteText(text);
    // The engine ends every text with a line break, which is no part of the value.
    return copy.trimmed();
}

std::optional<QRect> QALTesseractUtil::cropRect(int width, int height, const QRectF& rect)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    auto round = [](double v) {
        const double r = std::round(v); // halves away from zero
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

QImage QALTesseractUtil::_imageToUiImage(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGBA8888);
}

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
    try {
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            QALLoggerManager::error(QStringLiteral("文件不存在: ") + path);
            return QString();
        }
        QImageReader reader(path);
        reader.setAutoTransform(false);
        const QImage image = reader.read();
        if (image.isNull()) {
            QALLoggerManager::error(QStringLiteral("图片解码失败: ") + path);
            return QString();
        }
        const std::optional<QRect> crop = cropRect(image.width(), image.height(), rect);
        if (!crop)
            throw std::runtime_error("图片没有像素");
        return ocrFromUiImage(_imageToUiImage(image.copy(*crop)));
    } catch (const std::exception& e) {
        QALLoggerManager::error(QStringLiteral("ocrFromImageFile失败: ") + errorText(e));
        return QString();
    }
}

QString QALTesseractUtil::ocrFromUiImage(const QImage& image)
{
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
    try {
        if (width <= 0 || height <= 0 || rgba.size() < qsizetype(width) * height * 4)
            throw std::runtime_error("像素数据与图像尺寸不符");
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
    try {
        return ocrFromImageFile(path, rect);
    } catch (const std::exception& e) {
        QALLoggerManager::error(QStringLiteral("ocr统一方法失败: ") + errorText(e));
        return QString();
    }
}

void QALTesseractUtil::setLibraryFactoryForTesting(LibraryFactory factory)
{
    factorySlot() = std::move(factory);
}

void QALTesseractUtil::resetForTesting()
{
    if (auto& slot = instanceSlot())
        slot->releaseEngine();
    instanceSlot().reset();
}
