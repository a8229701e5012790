// Rendering a 64 x 48 energy map into a 960 x 600 picture, with the memory
// floor and an OpenCV resize + LUT of the same map to the same picture as
// baselines in the same run.

#include "QALDoaHandle/qal_doa_handle.h"
#include "QALDoaHandle/qalengmapresult.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLoggingCategory>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Times one call that paints an energy map into a three-byte-per-pixel picture, under several
// renderer settings, next to three baselines that write a picture of the same size. Each render
// benchmark builds its own Scene, whose constructor already renders once, so the timed loops start
// with the peaks stored in the frame. The loops then repeat the call on unchanged input, apart
// from the one that empties the peaks first. All of them end in the same report, which makes their
// rates comparable.
constexpr int kRows = 64, kCols = 48, kWidth = 960, kHeight = 600;
constexpr size_t kPixels = size_t(kWidth) * kHeight;

// Sums six Gaussian bumps over a floor of 1e-5, which keeps each cell above zero. At row 20,
// column 30 the first bump gives its full 1e-2, so the cell is about 0.01001. The other bumps lie
// too far away to matter there.
float blobs(int r, int c)
{
    const auto blob = [&](float h, float br, float bc, float s) {
        const float dr = r - br, dc = c - bc;
        return h * std::exp(-(dr * dr + dc * dc) / (2 * s * s));
    };
    return 1e-5f + blob(1e-2f, 20, 30, 4) + blob(5e-3f, 45, 12, 3) + blob(3e-3f, 52, 38, 2.5f)
           + blob(2e-3f, 8, 8, 2) + blob(1.5e-3f, 33, 20, 2) + blob(1e-3f, 60, 44, 2);
}

// Owns the renderer, the frame and the picture for one benchmark. The member initialisers run
// before the constructor body, so all three handles exist when it uses them. A copy would hold the
// same pointers and release them twice, so pass it by reference.
struct Scene {
    void* renderer = CreateDoaObject();
    EngMapResult* frame = createResultHandle(kRows, kCols, 480, 640, 1024);
    // A row holds 3 * 960 = 2880 bytes, three for each pixel, and there are 600 rows.
    mat1d_uint8* picture = createMat1dUint8(kHeight, 3 * kWidth);

    Scene()
    {
        // The log's debug lines are not what is measured.
        QLoggingCategory::setFilterRules(QStringLiteral("qaldoahandle*.debug=false"));
        setLogFolder("/tmp/qaldoahandle-bench-log");
        DoaObjectInit(renderer, kRows, kCols, kWidth, kHeight);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                frame->ResEngMap->data[r][c] = blobs(r, c);
        // Set before the first render, because that render already looks for the peaks.
        DoaObjectSetMinPreSdLever(renderer, 1e-4f);
        DoaObjectUpdateImagerRGB(renderer, frame, picture); // finds and stores the peaks
    }
    ~Scene()
    {
        destroyMat1dUint8(picture);
        releaseResultHandle(frame);
        ReleaseDoaObject(renderer);
    }
};

void report(benchmark::State& state)
{
    // Both totals cover the whole run: an iteration counts 960 * 600 = 576000 pixels and three
    // times as many bytes, 1728000.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixels) * 3);
}

void Render_NoRadius(benchmark::State& state)
{
    Scene s;
    for (auto _ : state) {
        DoaObjectUpdateImagerRGB(s.renderer, s.frame, s.picture);
        // A barrier for the compiler, not for the processor: pending writes to memory that other
        // code can reach must be done before the next iteration.
        benchmark::ClobberMemory();
    }
    report(state);
}

void Render_RadiusInside(benchmark::State& state)
{
    Scene s;
    DoaObjectSetRadius(s.renderer, 120, 640, 480);
    for (auto _ : state) {
        DoaObjectUpdateImagerRGB(s.renderer, s.frame, s.picture);
        benchmark::ClobberMemory();
    }
    report(state);
}

// Takes the same radius arguments as Render_RadiusInside and adds only the flag, so the difference
// between the two times is the cost of that flag.
void Render_RadiusOutside(benchmark::State& state)
{
    Scene s;
    DoaObjectSetRadius(s.renderer, 120, 640, 480);
    DoaObjectSetIsImagerOutSideRadiusShow(s.renderer, 1);
    for (auto _ : state) {
        DoaObjectUpdateImagerRGB(s.renderer, s.frame, s.picture);
        benchmark::ClobberMemory();
    }
    report(state);
}

void Render_MultiCursor5(benchmark::State& state)
{
    Scene s;
    DoaObjectSetMultCursorEnable(s.renderer, 1);
    DoaObjectSetCursorNum(s.renderer, 5);
    for (auto _ : state) {
        DoaObjectUpdateImagerRGB(s.renderer, s.frame, s.picture);
        benchmark::ClobberMemory();
    }
    report(state);
}

void Render_FirstRender(benchmark::State& state)
{
    Scene s;
    for (auto _ : state) {
        state.PauseTiming();
        // Undoes what the constructor's render and the previous iteration stored, so that each
        // timed render starts without peaks. The clearing itself falls in the pause and is not
        // counted.
        s.frame->peaks.clear();
        state.ResumeTiming();
        DoaObjectUpdateImagerRGB(s.renderer, s.frame, s.picture);
        benchmark::ClobberMemory();
    }
    report(state);
}

// What the application does for each picture: the setters in its order, a
// fresh picture buffer, the render, the first six peaks, the buffer released.
void Render_AppSequence(benchmark::State& state)
{
    // The frame is shared by all iterations and has its peaks from the constructor on, so this
    // measures repeated renders and not the first search.
    Scene s;
    for (auto _ : state) {
        DoaObjectSetDynamic(s.renderer, 6.0f);
        DoaObjectSetPalletId(s.renderer, 0);
        DoaObjectSetMultCursorEnable(s.renderer, 1);
        DoaObjectSetCursorNum(s.renderer, 3);
        DoaObjectSetMinPreSdLever(s.renderer, 1e-4f);
        DoaObjectSetImageScale(s.renderer, 1.0f);
        DoaObjectSetRadius(s.renderer, 120, 480, 640);
        DoaObjectSetIsImagerOutSideRadiusShow(s.renderer, 1);
        // Made and destroyed inside the timed loop, so the cost of the allocation is part of the
        // result. The picture that Scene owns is not used here after the constructor.
        mat1d_uint8* picture = createMat1dUint8(kHeight, 3 * kWidth);
        DoaObjectUpdateImagerRGB(s.renderer, s.frame, picture);
        const int peaks = getPeaksNum(s.frame);
        for (int i = 0; i < peaks && i < 6; ++i)
            benchmark::DoNotOptimize(getPeaksValue(s.frame, i));
        benchmark::DoNotOptimize(getMat1dUint8Data(picture));
        destroyMat1dUint8(picture);
    }
    report(state);
}

void Baseline_Memset(benchmark::State& state)
{
    std::vector<unsigned char> out(kPixels * 3);
    for (auto _ : state) {
        std::memset(out.data(), 0, out.size());
        benchmark::ClobberMemory();
    }
    report(state);
}

// The floor of a two-pass design: read a picture of floats, write the picture's bytes.
void Baseline_TwoPassFloor(benchmark::State& state)
{
    std::vector<float> values(kPixels, 0.5f);
    std::vector<unsigned char> out(kPixels * 3);
    for (auto _ : state) {
        for (size_t i = 0; i < kPixels; ++i) {
            // The cast cuts off the fraction: 0.5 * 255 = 127.5 becomes 127.
            const unsigned char v = static_cast<unsigned char>(values[i] * 255.0f);
            out[3 * i] = v;
            out[3 * i + 1] = v;
            out[3 * i + 2] = v;
        }
        benchmark::ClobberMemory();
    }
    report(state);
}

// OpenCV single-threaded: the doubled map resized to the picture, scaled to
// bytes and coloured through a 3-channel table.
void Baseline_OpenCvResizeLut(benchmark::State& state)
{
    // The thread count is global to OpenCV, so it is kept here and put back after the loop for
    // whatever runs next.
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    // Doubled and turned on its side: x / 2 runs over the 64 map rows and y / 2 over the 48
    // columns, so x = 40, y = 60 reads blobs(20, 30), the highest peak.
    cv::Mat map(96, 128, CV_32F);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x)
            map.at<float>(y, x) = blobs(x / 2, y / 2);
    cv::Mat lut(1, 256, CV_8UC3);
    for (int i = 0; i < 256; ++i)
        lut.at<cv::Vec3b>(0, i) = cv::Vec3b(uchar(i), uchar(255 - i), uchar(i / 2));
    // Declared outside the loop, since OpenCV reuses an output whose size and type already fit;
    // only the first iteration allocates.
    cv::Mat big, bytes, grey3, out;
    for (auto _ : state) {
        cv::resize(map, big, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_LINEAR);
        // Maps 1e-2 to 255. The conversion saturates, so the highest peak, slightly above 1e-2,
        // stays at 255 and does not wrap.
        big.convertTo(bytes, CV_8U, 255.0 / 1e-2);
        // A three-channel table is applied channel by channel and needs a three-channel source.
        // Grey 100 becomes (100, 100, 100) and then (100, 155, 50).
        cv::cvtColor(bytes, grey3, cv::COLOR_GRAY2BGR);
        cv::LUT(grey3, lut, out);
        benchmark::ClobberMemory();
    }
    cv::setNumThreads(threads);
    report(state);
}

} // namespace

BENCHMARK(Baseline_Memset)->Unit(benchmark::kMicrosecond);
BENCHMARK(Baseline_TwoPassFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(Baseline_OpenCvResizeLut)->Unit(benchmark::kMicrosecond);
BENCHMARK(Render_NoRadius)->Unit(benchmark::kMicrosecond);
BENCHMARK(Render_RadiusInside)->Unit(benchmark::kMicrosecond);
BENCHMARK(Render_RadiusOutside)->Unit(benchmark::kMicrosecond);
BENCHMARK(Render_MultiCursor5)->Unit(benchmark::kMicrosecond);
BENCHMARK(Render_FirstRender)->Unit(benchmark::kMicrosecond);
BENCHMARK(Render_AppSequence)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The reader's worker threads delete themselves through the event loop.
    QCoreApplication app(argc, argv);
    // Removes the flags the library recognises from argc and argv, so it has to come before the
    // run that obeys them.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
