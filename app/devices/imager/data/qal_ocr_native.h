#pragma once

#include "app/app_export.h"

#include <QString>

#include <functional>
#include <memory>

// Binding of the OCR library's C interface. Each function is looked up by
// name on its first use and kept; a missing function throws
// std::runtime_error, which the OCR front-end turns into a log line.
class APP_EXPORT QALOcrNativeLibrary {
public:
    // Maps a C function name to its address (null when missing).
    using Resolver = std::function<void*(const char*)>;

    explicit QALOcrNativeLibrary(Resolver resolver);
    ~QALOcrNativeLibrary();
    QALOcrNativeLibrary(const QALOcrNativeLibrary&) = delete;
    QALOcrNativeLibrary& operator=(const QALOcrNativeLibrary&) = delete;

    // Opens Tesseract 5 by name through the platform's library search
    // ("libtesseract.so.5" here). Null, with `error` set, when it cannot.
    static std::unique_ptr<QALOcrNativeLibrary> open(QString* error = nullptr);

    void* TessBaseAPICreate();
    // The engine mode is always 3, the library's default.
    int TessBaseAPIInit2(void* api, const char* dataPath, const char* language);
    int TessBaseAPISetVariable(void* api, const char* name, const char* value);
    // Always 4 bytes per pixel.
    void TessBaseAPISetImage(void* api, const unsigned char* pixels, int width, int height, int bytesPerLine);
    int TessBaseAPIRecognize(void* api);
    char* TessBaseAPIGetUTF8Text(void* api);
    void TessBaseAPIDelete(void* api);
    // Frees a text of TessBaseAPIGetUTF8Text; false when the library lacks it.
    bool TessDeleteText(const char* text);
    // Makes the library's parallel regions run on the calling thread alone, in
    // the OpenMP runtime the library itself uses (a setting of that thread
    // only); false when the library has none.
    bool limitParallelRegionsToCallingThread();

private:
    void* require(const char* name);
    void* optional(const char* name);

    struct Private;
    std::unique_ptr<Private> d;
};
