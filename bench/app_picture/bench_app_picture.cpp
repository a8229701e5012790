// The acoustic picture of a 64 x 48 map at 960 x 600: the application's whole
// path (renderer set-up, render, pixel words, QImage) beside the library's
// render alone, in the same run. The difference is the application's share.

#include "devices/imager/data/qal_data_tools.h"
#include "native/qal_doa_native.h"

#include "QALDoaHandle/qal_doa_handle.h"

#include "../common/bench_doa_scene.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace benchdoa;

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
