/*
 * Plays the OCR library's C functions without the real library. The functions write their
 * arguments into the FakeTess behind the global `fake` and return what it prescribes.
 * FakeTesseractScope sets that pointer and installs a factory whose library finds these functions
 * through resolveFakeTesseract, so code under test reaches them by name.
 */
#include "fake_tesseract.h"

#include "devices/imager/data/qal_ocr_native.h"
#include "devices/imager/data/qal_tesseract_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

FakeTess* fake = nullptr;
// Its address serves as a non-null engine handle; the functions here ignore the handle they get.
int engine = 0;

void* fCreate()
{
    ++fake->creates;
    return &engine;
}
int fInit2(void*, const char* dataPath, const char* language, int mode)
{
    EXPECT_EQ(dataPath, nullptr);
    EXPECT_EQ(mode, 3);
    fake->language = language;
    return fake->init2Result;
}
int fSetVariable(void*, const char* name, const char* value)
{
    ++fake->setVariableCalls;
    fake->variables[name] = value;
    return 1;
}
void fSetImage(void*, const unsigned char* px, int w, int h, int bpp, int bpl)
{
    fake->width = w;
    fake->height = h;
    fake->bytesPerPixel = bpp;
    fake->bytesPerLine = bpl;
    // Copies whole lines, `bpl * h` bytes with any padding, so a test can read the pixels after
    // the caller's buffer is gone.
    fake->pixels = QByteArray(reinterpret_cast<const char*>(px), bpl * h);
}
int fRecognize(void*, void* monitor)
{
    EXPECT_EQ(monitor, nullptr);
    if (fake->onRecognize)
        fake->onRecognize();
    return fake->recognizeResult;
}
char* fGetText(void*)
{
    if (!fake->text)
        return nullptr;
    // Counts only texts really handed out, so that it can be compared with textsFreed.
    ++fake->textsOut;
    return strdup(fake->text);
}
void fDelete(void*) { ++fake->deletes; }
void fDeleteText(const char* text)
{
    ++fake->textsFreed;
    free(const_cast<char*>(text));
}

} // namespace

void* resolveFakeTesseract(const char* name)
{
    static const std::map<std::string, void*> table = {
        {"TessBaseAPICreate", reinterpret_cast<void*>(&fCreate)},
        {"TessBaseAPIInit2", reinterpret_cast<void*>(&fInit2)},
        {"TessBaseAPISetVariable", reinterpret_cast<void*>(&fSetVariable)},
        {"TessBaseAPISetImage", reinterpret_cast<void*>(&fSetImage)},
        {"TessBaseAPIRecognize", reinterpret_cast<void*>(&fRecognize)},
        {"TessBaseAPIGetUTF8Text", reinterpret_cast<void*>(&fGetText)},
        {"TessBaseAPIDelete", reinterpret_cast<void*>(&fDelete)},
        {"TessDeleteText", reinterpret_cast<void*>(&fDeleteText)},
    };
    // A null result stands for a library without that function.
    if (!fake || (std::string(name) == "TessDeleteText" && !fake->hasDeleteText))
        return nullptr;
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}

FakeTesseractScope::FakeTesseractScope(FakeTess* f)
{
    QALTesseractUtil::resetForTesting();
    fake = f;
    QALTesseractUtil::setLibraryFactoryForTesting([](QString* error) -> std::unique_ptr<QALOcrNativeLibrary> {
        if (!fake) {
            *error = QStringLiteral("no OCR library in this test");
            return nullptr;
        }
        return std::make_unique<QALOcrNativeLibrary>(&resolveFakeTesseract);
    });
}

FakeTesseractScope::~FakeTesseractScope()
{
    // Comes before `fake` is cleared, because fDelete and fDeleteText write through it unchecked.
    // An enclosing scope's fake is not restored afterwards.
    QALTesseractUtil::resetForTesting();
    QALTesseractUtil::setLibraryFactoryForTesting({});
    fake = nullptr;
}
