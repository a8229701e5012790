// A burst of 100 threshold changes (a slider drag) on one record through the
// render queue: the UI thread only queues, renders coalesce, and the picture
// shown last is that of the last setting. Measured: the time from the last
// change to its picture, beside one bare library render in the same run.

#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/qal_data_tools.h"
#include "devices/imager/painter/qal_doa_render_queue.h"
#include "native/qal_doa_native.h"
#include "utils/qal_logger.h"

#include "QALDoaHandle/qal_doa_handle.h"

#include "../common/bench_doa_scene.h"

#include <benchmark/benchmark.h>

#include "../common/bench_once.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace benchdoa;

} // namespace

// One render with the library alone: the baseline.
static void RenderQueue_BareLibraryRender(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok()) {
        state.SkipWithError("signal-processing library not available");
        return;
    }
    for (auto _ : state) {
        QALDoaRenderResult r = renderDoaEngImage(*s.doa, s.renderer, {&s, 0.0}, Scene::settings());
        benchmark::DoNotOptimize(r.image.constBits());
    }
}

// 100 changes, `range(0)` microseconds apart (0: all at once), then the wait
// for the last setting's picture. Counters: the latest wait after the last
// change, the longest request() call on the UI thread, and renders started.
static void RenderQueue_Burst100(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok()) {
        state.SkipWithError("signal-processing library not available");
        return;
    }
    QALDoaRenderQueue queue([&s](const QALDoaRenderInput&, const QALDoaRenderSettings& settings) {
        return renderDoaEngImage(*s.doa, s.renderer, {&s, 0.0}, settings);
    });
    QALDataImageV1 record(QStringLiteral("B"), QStringLiteral("/nonexistent/B.qdat"), QStringLiteral("/nonexistent/B"),
                          QALDataFileType::image);
    record.dynamicRange.set(12);
    record.multiPoints.set(QALScenarioMultiPointType::three);
    const int gapUs = int(state.range(0));
    double lastToPicture = 0, lastToPictureSum = 0, longestCall = 0;
    int renders = 0;
    for (auto _ : state) {
        const int before = queue.rendersStarted();
        quint64 last = 0;
        QElapsedTimer clock;
        for (int i = 0; i < 100; ++i) {
            record.threshold.set(60 + (i % 40) * 0.5 + (state.iterations() % 2) * 0.25);
            clock.start();
            last = queue.request(&record);
            longestCall = std::max(longestCall, clock.nsecsElapsed() / 1e3);
            if (gapUs > 0) {
                QElapsedTimer gap;
                gap.start();
                while (gap.nsecsElapsed() < gapUs * 1000LL)
                    QCoreApplication::processEvents();
            }
        }
        clock.start();
        while (queue.lastApplied(&record) < last)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double waited = clock.nsecsElapsed() / 1e6;
        lastToPicture = std::max(lastToPicture, waited);
        lastToPictureSum += waited;
        renders += queue.rendersStarted() - before;
    }
    state.counters["last_to_picture_ms_max"] = lastToPicture;
    state.counters["last_to_picture_ms_mean"] = lastToPictureSum / double(state.iterations());
    state.counters["request_us_max"] = longestCall;
    state.counters["renders_per_burst"] = double(renders) / double(state.iterations());
}

BENCHMARK(RenderQueue_BareLibraryRender)->Unit(benchmark::kMillisecond);
BENCHMARK(RenderQueue_Burst100)->Arg(0)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(tarvikIterations(20));

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The renderer's log lines on the console are not what is measured.
    QALLoggerManager::setConsoleSink([](const QString&) {});
    QALLoggerManager::setLogsDir(QStringLiteral("/tmp/app-render-queue-bench-log"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
