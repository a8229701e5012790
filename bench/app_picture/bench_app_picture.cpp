// The acoustic picture of a 64 x 48 map at 960 x 600: the application's whole
// path (renderer set-up, render, pixel words, QImage) beside the library's
// render alone, in the same run. The difference is the application's share.

#include "devices/imager/data/qal_data_tools.h"
#include "native/qal_doa_native.h"

#include "QALDoaHandle/qal_doa_handle.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kRows = 64, kCols = 48;

float blobs(int r, int c)
{
    const auto blob = [&](float h, float br, float bc, float s) {
        const float dr = r - br, dc = c - bc;
        return h * std::exp(-(dr * dr + dc * dc) / (2 * s * s));
    };
    return 1e-5f + blob(1e-2f, 20, 30, 4) + blob(5e-3f, 45, 12, 3) + blob(3e-3f, 52, 38, 2.5f) +
           blob(2e-3f, 8, 8, 2) + blob(1.5e-3f, 33, 20, 2) + blob(1e-3f, 60, 44, 2);
}

// The reader of a result file is stood in for by one frame made in the library.
EngMapResult* g_frame = nullptr;
extern "C" {
int oneFrame(void*) { return 1; }
void* frameAt(void*, int) { return g_frame; }
int imgRows(void*) { return 480; }
int imgCols(void*) { return 640; }
}

struct Scene {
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
        if (!create || !map || !render || !release)
            return;
        if (logFolder)
            logFolder("/tmp/app-picture-bench-log");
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

Scene& scene()
{
    static Scene s;
    return s;
}

void Picture_LibraryRenderAlone(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok()) {
        state.SkipWithError("signal-processing library not available");
        return;
    }
    // Set up as the application path leaves it; the buffer is made once.
    renderDoaEngImage(*s.doa, s.renderer, {&s, 0.0}, Scene::settings());
    void* buffer = s.doa->createMat1dUint8(2880);
    for (auto _ : state) {
        s.render(s.renderer, g_frame, static_cast<mat1d_uint8*>(buffer));
        benchmark::ClobberMemory();
    }
    s.doa->destroyMat1dUint8(buffer);
}

void Picture_ApplicationPath(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok()) {
        state.SkipWithError("signal-processing library not available");
        return;
    }
    const QALDoaRenderSettings settings = Scene::settings();
    for (auto _ : state) {
        QALDoaRenderResult r = renderDoaEngImage(*s.doa, s.renderer, {&s, 0.0}, settings);
        benchmark::DoNotOptimize(r.image.constBits());
    }
}

// Only the application's own work: pixel words from a rendered buffer and the
// picture made over them.
void Picture_PixelsToImage(benchmark::State& state)
{
    std::vector<unsigned char> bgr(size_t(kDoaImageWidth) * kDoaImageHeight * 3, 0);
    for (size_t i = 0; i < bgr.size(); i += 7)
        bgr[i] = static_cast<unsigned char>(i);
    for (auto _ : state) {
        QVector<quint32> words(kDoaImageWidth * kDoaImageHeight);
        doaConvertPixels(bgr.data(), words.data(), words.size());
        QImage image = createImageFromPixels(std::move(words));
        benchmark::DoNotOptimize(image.constBits());
    }
}

void Picture_ConvertOnly(benchmark::State& state)
{
    std::vector<unsigned char> bgr(size_t(kDoaImageWidth) * kDoaImageHeight * 3, 0);
    for (size_t i = 0; i < bgr.size(); i += 7)
        bgr[i] = static_cast<unsigned char>(i);
    std::vector<quint32> words(size_t(kDoaImageWidth) * kDoaImageHeight);
    for (auto _ : state) {
        doaConvertPixels(bgr.data(), words.data(), qsizetype(words.size()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Picture_ConvertOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(Picture_LibraryRenderAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(Picture_ApplicationPath)->Unit(benchmark::kMicrosecond);
BENCHMARK(Picture_PixelsToImage)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the library is found beside the program
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
