/*
 * Builds a single energy-map frame and a renderer that reads it without a file. The constructor
 * resolves the library's functions, makes and fills the frame, publishes it through g_frame, and
 * then creates and initialises the renderer. The binding in doa gets the four reader functions
 * defined here and takes its other symbols from library. scene() keeps one instance for the whole
 * process, and ok() tells whether both renderer and frame exist.
 */
#pragma once

// A renderer over one synthetic 64 x 48 energy map, made in the signal-
// processing library and handed to the application's binding as the only
// frame of a result file. Shared by the benchmarks of the acoustic picture.

#include "devices/imager/data/qal_data_tools.h"
#include "native/qal_doa_native.h"

#include "QALDoaHandle/qal_doa_handle.h"

#include <QLoggingCategory>

#include <cmath>
#include <memory>
#include <string>

namespace benchdoa {

constexpr int kRows = 64, kCols = 48;

// Each blob falls off as a Gaussian with s in cells: 4 rows from the peak at (20, 30) its share is
// 1e-2 * exp(-0.5), about 6.1e-3. The 1e-5 floor keeps each cell above zero.
inline float blobs(int r, int c)
{
    const auto blob = [&](float h, float br, float bc, float s) {
        const float dr = r - br, dc = c - bc;
        return h * std::exp(-(dr * dr + dc * dc) / (2 * s * s));
    };
    return 1e-5f + blob(1e-2f, 20, 30, 4) + blob(5e-3f, 45, 12, 3) + blob(3e-3f, 52, 38, 2.5f) +
           blob(2e-3f, 8, 8, 2) + blob(1.5e-3f, 33, 20, 2) + blob(1e-3f, 60, 44, 2);
}

// The reader of a result file is stood in for by one frame made in the library.
inline EngMapResult* g_frame = nullptr;
extern "C" {
int oneFrame(void*) { return 1; }
void* frameAt(void*, int) { return g_frame; }
int imgRows(void*) { return 480; }
int imgCols(void*) { return 640; }
}

struct Scene {
    // Declared before doa, so destroyed after it: doa's resolver holds a raw pointer to this
    // object.
    std::unique_ptr<QALDoaNativeLibrary> library = QALDoaNativeLibrary::open();
    std::unique_ptr<QALDoaNativeLibrary> doa;
    void* renderer = nullptr;
    decltype(&::DoaObjectUpdateImagerRGB) render = nullptr;
    decltype(&::releaseResultHandle) release = nullptr;

    Scene()
    {
        // The library's debug log lines are not what is measured.
        QLoggingCategory::setFilterRules(QStringLiteral("qaldoahandle*.debug=false"));
        QALDoaNativeLibrary* lib = library.get();
        doa = std::make_unique<QALDoaNativeLibrary>([lib](const char* name) -> void* {
            const std::string n = name;
            if (n == "getResultFrame")
                return reinterpret_cast<void*>(&oneFrame);
            if (n == "getResultHandleFromIndex")
                return reinterpret_cast<void*>(&frameAt);
            if (n == "getImgRows")
                return reinterpret_cast<void*>(&imgRows);
            if (n == "getImgCols")
                return reinterpret_cast<void*>(&imgCols);
            return lib->resolve(name);
        });
        auto create = reinterpret_cast<decltype(&::createResultHandle)>(lib->resolve("createResultHandle"));
        auto map = reinterpret_cast<decltype(&::getResEngMap)>(lib->resolve("getResEngMap"));
        auto logFolder = reinterpret_cast<decltype(&::setLogFolder)>(lib->resolve("setLogFolder"));
        render = reinterpret_cast<decltype(render)>(lib->resolve("DoaObjectUpdateImagerRGB"));
        release = reinterpret_cast<decltype(release)>(lib->resolve("releaseResultHandle"));
        // Leaving here keeps renderer and g_frame null, so ok() is false and the destructor does
        // not call release, which may be null.
        if (!create || !map || !render || !release)
            return;
        if (logFolder)
            logFolder("/tmp/app-picture-bench-log");
        // 480 and 640 must agree with imgRows() and imgCols(), which report the same picture size
        // to the binding.
        g_frame = create(kRows, kCols, 480, 640, 1024);
        mat2d_fp32* m = map(g_frame);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                m->data[r][c] = blobs(r, c);
        renderer = doa->CreateDoaObject();
        doa->DoaObjectInit(renderer);
    }
    ~Scene()
    {
        if (g_frame)
            release(g_frame);
        g_frame = nullptr;
    }
    bool ok() const { return renderer && g_frame; }

    static QALDoaRenderSettings settings()
    {
        QALDoaRenderSettings s;
        s.dynamicRange = 12;
        s.threshold = 80;
        s.multiPoints = QALScenarioMultiPointType::three;
        s.zoomVal = 1;
        return s;
    }
};

inline Scene& scene()
{
    static Scene s;
    return s;
}

} // namespace benchdoa
