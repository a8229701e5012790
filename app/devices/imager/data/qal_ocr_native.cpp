#include "devices/imager/data/qal_ocr_native.h"

#include <QLibrary>

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#if defined(Q_OS_UNIX)
#include <dlfcn.h>
#endif

struct QALOcrNativeLibrary::Private {
    Resolver resolver;
    std::map<std::string, void*> cache;
    std::unique_ptr<QLibrary> library; // kept loaded for the life of the process
};

QALOcrNativeLibrary::QALOcrNativeLibrary(Resolver resolver) : d(std::make_unique<Private>())
{
    d->resolver = std::move(resolver);
}

QALOcrNativeLibrary::~QALOcrNativeLibrary() = default;

std::unique_ptr<QALOcrNativeLibrary> QALOcrNativeLibrary::open(QString* error)
{
    auto library = std::make_unique<QLibrary>(QStringLiteral("tesseract"), 5);
    if (!library->load()) {
        if (error)
            *error = library->errorString();
        return nullptr;
    }
    QLibrary* raw = library.get();
    auto binding = std::make_unique<QALOcrNativeLibrary>([raw](const char* name) -> void* {
#if defined(Q_OS_UNIX)
        // The library's calls into its OpenMP runtime bind to the program's
        // runtime first (the library is loaded privately, after it): a
        // program built with another runtime than the library's runs the
        // library's regions in its own, where the setting must then go.
        if (std::strncmp(name, "omp_", 4) == 0)
            if (void* loaded = dlsym(RTLD_DEFAULT, name))
                return loaded;
#endif
        return reinterpret_cast<void*>(raw->resolve(name));
    });
    binding->d->library = std::move(library);
    return binding;
}

void* QALOcrNativeLibrary::require(const char* name)
{
    auto it = d->cache.find(name);
    if (it != d->cache.end() && it->second)
        return it->second;
    void* fn = d->resolver ? d->resolver(name) : nullptr;
    if (!fn)
        throw std::runtime_error(std::string("OCR library function not found: ") + name);
    d->cache[name] = fn;
    return fn;
}

void* QALOcrNativeLibrary::TessBaseAPICreate()
{
    return reinterpret_cast<void* (*)()>(require("TessBaseAPICreate"))();
}

int QALOcrNativeLibrary::TessBaseAPIInit2(void* api, const char* dataPath, const char* language)
{
    using Fn = int (*)(void*, const char*, const char*, int);
    return reinterpret_cast<Fn>(require("TessBaseAPIInit2"))(api, dataPath, language, 3);
}

int QALOcrNativeLibrary::TessBaseAPISetVariable(void* api, const char* name, const char* value)
{
    using Fn = int (*)(void*, const char*, const char*);
    return reinterpret_cast<Fn>(require("TessBaseAPISetVariable"))(api, name, value);
}

void QALOcrNativeLibrary::TessBaseAPISetImage(void* api, const unsigned char* pixels, int width, int height,
                                              int bytesPerLine)
{
    using Fn = void (*)(void*, const unsigned char*, int, int, int, int);
    reinterpret_cast<Fn>(require("TessBaseAPISetImage"))(api, pixels, width, height, 4, bytesPerLine);
}

int QALOcrNativeLibrary::TessBaseAPIRecognize(void* api)
{
    using Fn = int (*)(void*, void*);
    return reinterpret_cast<Fn>(require("TessBaseAPIRecognize"))(api, nullptr);
}

char* QALOcrNativeLibrary::TessBaseAPIGetUTF8Text(void* api)
{
    using Fn = char* (*)(void*);
    return reinterpret_cast<Fn>(require("TessBaseAPIGetUTF8Text"))(api);
}

void QALOcrNativeLibrary::TessBaseAPIDelete(void* api)
{
    using Fn = void (*)(void*);
    reinterpret_cast<Fn>(require("TessBaseAPIDelete"))(api);
}

void* QALOcrNativeLibrary::optional(const char* name)
{
    try {
        return require(name);
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool QALOcrNativeLibrary::TessDeleteText(const char* text)
{
    void* fn = optional("TessDeleteText");
    if (!fn)
        return false;
    reinterpret_cast<void (*)(const char*)>(fn)(text);
    return true;
}

bool QALOcrNativeLibrary::limitParallelRegionsToCallingThread()
{
    // Found through the library's own dependencies. No active parallel level
    // on this thread: a region runs on the thread that reaches it, and the
    // other threads of the process keep their own setting.
    void* fn = optional("omp_set_max_active_levels");
    if (!fn)
        return false;
    reinterpret_cast<void (*)(int)>(fn)(0);
    return true;
}
