#pragma once

#include "app/app_export.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QALOcrNativeLibrary;

class QObject;

// The process's one OCR engine (English, restricted to the characters of a dB
// text) and the reading of a rectangle of a picture. The engine is used on one
// thread of its own, one job after the other, so two recognitions never
// interleave on it and the event loop never waits for one. The static calls
// below hand their work to that thread and wait for it; ocrAsync does not wait.
// On that thread the library's parallel regions run on one thread: its spinning
// workers cost seconds a picture on a loaded machine and gain nothing on a dB text.
class APP_EXPORT QALTesseractUtil {
public:
    // The instance; opens the library on the first call and on every call
    // until that succeeds. Throws std::runtime_error when it cannot.
    static QALTesseractUtil& instance();

    // instance, init and setVariable. False, with a log line and `error` set,
    // when the library or its English data is missing; a later call tries again.
    static bool initOcr(QString* error = nullptr);

    // The engine handle, created and initialised on the first call. Throws.
    void* init();
    // Restricts recognition to ".-0123456789dBN/A". Throws without engine.
    void setVariable();
    // Hands RGBA pixels (4 bytes each, rows without gaps) to the engine. Throws.
    void setImage(const QByteArray& rgba, int width, int height);
    // Recognises the picture set last; the text without surrounding blanks
    // and line breaks. Throws on failure.
    QString recognize();

    // The text inside `rect` of the image file; "" on any failure.
    static QString ocr(const QString& path, const QRectF& rect);
    static QString ocrFromImageFile(const QString& path, const QRectF& rect);
    static QString ocrFromUiImage(const QImage& image);
    // The text inside `rect` of a `width` x `height` RGBA picture.
    static QString ocrFromUint8List(const QByteArray& rgba, int width, int height, const QRectF& rect);
    static QImage _imageToUiImage(const QImage& image);

    // initOcr, then ocr, on the OCR thread without waiting. `done` runs on the
    // thread of `context`, in the order of the calls, unless `context` is gone
    // by then; `ready` is false when the engine could not be set up.
    using OcrDone = std::function<void(bool ready, const QString& text)>;
    static void ocrAsync(const QString& path, const QRectF& rect, QObject* context, OcrDone done);
    // As above, the rectangle found on the OCR thread too (it may read the
    // picture's header).
    static void ocrAsync(const QString& path, std::function<QRectF()> rect, QObject* context, OcrDone done);

    // The crop of a W x H picture for `rect` (left, top, right, bottom),
    // rounded half away from zero and kept inside the picture with at least
    // one pixel each way; nothing for a picture without pixels.
    static std::optional<QRect> cropRect(int width, int height, const QRectF& rect);

    // Tests: the library to use instead of the installed one (null restores
    // it), and forgetting the instance with its engine.
    using LibraryFactory = std::function<std::unique_ptr<QALOcrNativeLibrary>(QString* error)>;
    static void setLibraryFactoryForTesting(LibraryFactory factory);
    static void resetForTesting();

    ~QALTesseractUtil();
    // Destroys the engine; the next init creates a new one.
    void releaseEngine();

private:
    explicit QALTesseractUtil(std::unique_ptr<QALOcrNativeLibrary> library);
    QString recognizeCrop(const QImage& rgba);

    std::unique_ptr<QALOcrNativeLibrary> m_library;
    void* m_api = nullptr;
};
