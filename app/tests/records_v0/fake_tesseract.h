#pragma once

#include <QByteArray>

#include <functional>
#include <map>
#include <string>

// A stand-in for the OCR library's C interface that records what it is given.
struct FakeTess {
    int creates = 0;
    int deletes = 0;
    int init2Result = 0;
    std::string language;
    std::map<std::string, std::string> variables;
    int setVariableCalls = 0;
    int width = 0, height = 0, bytesPerPixel = 0, bytesPerLine = 0;
    QByteArray pixels;
    int recognizeResult = 0;
    // Runs inside each recognition, on the thread that recognises.
    std::function<void()> onRecognize;
    const char* text = "75.3dB\n";
    int textsOut = 0;
    int textsFreed = 0;
    bool hasDeleteText = true;
};

// Resolves the OCR library's function names to the fake's functions, which
// record into `fake` (set by FakeTesseractScope).
void* resolveFakeTesseract(const char* name);

// Makes the OCR front-end use `fake` for its life (a fresh instance before
// and after), or no library at all when `fake` is null.
class FakeTesseractScope {
public:
    explicit FakeTesseractScope(FakeTess* fake);
    ~FakeTesseractScope();
    FakeTesseractScope(const FakeTesseractScope&) = delete;
    FakeTesseractScope& operator=(const FakeTesseractScope&) = delete;
};
