#pragma once

// A fake signal-processing library for the binding: the exports the data
// tools use, recording the calls that reach them. One fake at a time (global
// state), reset by each test.

#include "native/qal_doa_native.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <string>
#include <vector>

struct FakeDoa {
    // What the reader answers.
    int frames = 10;
    bool nullFrame = false;
    int imgRows = 480, imgCols = 640;
    std::vector<fpoint2d> peaks;
    // Picture buffers.
    bool failBuffer = false;
    unsigned char fill[3] = {0, 0, 0}; // bytes the renderer writes into every pixel
    // PRPD: pages from this many fed blocks on; fed samples are kept.
    int prpdPagesFrom = 1000000;
    int prpdBlocksFed = 0;
    std::vector<std::vector<float>> fed;

    QStringList calls; // "name(args)" in call order
    int frameAsked = -1;
    std::vector<std::unique_ptr<std::vector<unsigned char>>> buffers;

    static FakeDoa& current();
    static void reset();
    // A binding over the fake (and, for names the fake lacks, over `fallback`).
    static std::unique_ptr<QALDoaNativeLibrary> binding(QALDoaNativeLibrary::SymbolLookup fallback = {});
    static void* lookup(const char* name);
};
