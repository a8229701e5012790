// The whole export route of a 100-measurement report (60 photos, 30 videos,
// 10 of them with an infrared video), once to PDF and once to Word: the
// capture page puts every picture on screen, captures it and hands over to the
// report builder, which writes the document. Its baseline, in the same run, is
// the work no export can skip: every captured picture drawn once and encoded,
// and the same document written from the same model.
//
// Counters: "ratio" is the fastest export over the fastest baseline of the
// same format, the two run in turns; "waiting" is the share of the export's
// wall time in which the thread of the event loop did not compute
// ("waiting_bare" the same for the baseline).

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "data/qal_media_binding.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "pdf/capture/qal_pdf_prepare_images.h"
#include "pdf/qal_pdf.h"
#include "pdf/qal_word.h"
#include "pdf/qal_word_route.h"
#include "utils/qal_import_result.h"
#include "utils/qal_logger.h"
#include "utils/qal_service_locator.h"

#include "samplegen/sample_gen.h"
#include "samplegen/sample_infrared.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "../common/bench_once.h"

#include <ctime>
#include <map>
#include <memory>

namespace {

// The gate's single run checks the route with a tenth of the report.
const int kPhotos = tarvikBenchOnce() ? 6 : 60;
const int kVideos = tarvikBenchOnce() ? 3 : 30;
const int kInfraredVideos = tarvikBenchOnce() ? 1 : 10;

bool waitUntil(const std::function<bool()>& ready, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!ready() && clock.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return ready();
}

// CPU time of the calling thread: the export's event loop runs here, so the
// rest of the wall time is time it waited (for timers, players, the machine).
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<QALDataController> controller;
    QList<QALDataViewImageV1> views;
    bool ready = false;

    Fixture()
    {
        QALConfig::workdirPath().set(dir.filePath("work"));
        QDir().mkpath(dir.filePath("work"));
        controller = std::make_shared<QALDataController>();
        controller->initConfig();
        QALServices::put(controller);
        qalBindMediaPlayers(*controller);

        const QString samples = dir.filePath("samples");
        QStringList paths;
        for (int i = 0; i < kPhotos + kVideos; ++i) {
            samplegen::SecondGenerationSpec spec;
            spec.fileName = QStringLiteral("%1_%2").arg(i < kPhotos ? "IMG" : "VID").arg(i, 3, 10, QLatin1Char('0'));
            spec.media = i < kPhotos ? samplegen::Media::image : samplegen::Media::video;
            spec.scene = i % 3 == 1 ? samplegen::Scene::power : samplegen::Scene::base;
            paths << samplegen::writeSecondGeneration(samples, spec);
        }
        for (int i = 0; i < kInfraredVideos; ++i) {
            samplegen::SecondGenerationSpec spec;
            spec.fileName = QStringLiteral("IRV_%1").arg(i, 3, 10, QLatin1Char('0'));
            spec.media = samplegen::Media::video;
            samplegen::InfraredSpec ir;
            ir.frames = int(spec.seconds) + 1;
            paths << samplegen::writeInfrared(samples, spec, ir);
        }
        bool imported = false;
        if (!controller->importBatch(paths, [&](QList<QALImportResult>) { imported = true; }))
            return;
        if (!waitUntil([&] { return imported; }, 600000))
            return;
        // The acoustic maps are read and rendered after the import; measured
        // alongside, that work would be charged to the first case.
        if (!waitUntil([&] { return controller->pendingDoaLoads() == 0; }, 600000))
            return;
        controller->selectAll();
        views = controller->getViewDataList();
        ready = true;
    }
};

// Made on first use, destroyed before the application (its players and
// records are Qt objects).
std::unique_ptr<Fixture>& fixtureSlot()
{
    static std::unique_ptr<Fixture> f;
    return f;
}

Fixture& fixture()
{
    if (!fixtureSlot())
        fixtureSlot() = std::make_unique<Fixture>();
    return *fixtureSlot();
}

// One export through the dialog's page and the builder, to its end.
bool runExport(Fixture& f, const QString& target, int* skipped, double* captureSeconds)
{
    bool ended = false;
    QALWordRoute::hooks().toast = [](const QString&) {};
    QALWordRoute::hooks().removeGroup = [&ended](const QString&) { ended = true; };
    PDFGeneratePage page(qalExportJobOf(f.controller.get(), target));
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&page, &QALCapturePage::finished, [&] { *captureSeconds = clock.nsecsElapsed() / 1e9; });
    page.start();
    const bool done = waitUntil([&] { return ended; }, 600000);
    *skipped = page.skipped().size();
    return done;
}

// Every captured picture drawn once into an image of its size and encoded as
// the capture does, then the document written from the report model.
void runBare(Fixture& f, const QList<QALCaptureItem>& items, const QList<QImage>& pictures, const QString& target)
{
    for (int i = 0; i < items.size(); ++i) {
        QImage image(pictures[i].size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.drawImage(0, 0, pictures[i]);
        painter.end();
        QALCapturePage::writeImage(image, items[i].path(), "PNG");
    }
    const QALWordSource source = qalExportJobOf(f.controller.get(), target).selection;
    const QalWordInfo info = QALWord::buildModel(source, QALWord::prepareWorkDirectory(source.footerData, true), target);
    if (!QALWordRoute::isWordTarget(target)) {
        QALPdf(info).saveToPdf(target, {});
        return;
    }
    bool finished = false;
    QALWordRoute::runWordBuilder(info, QALWord::workDir(), [&](bool, const QString&) { finished = true; });
    waitUntil([&] { return finished; }, 600000);
    Q_UNUSED(f);
}

struct Timed {
    double wall = 0;
    double busy = 0;
};

template <class Work>
Timed timed(Work work)
{
    const double cpu = threadSeconds();
    QElapsedTimer clock;
    clock.start();
    work();
    return {clock.nsecsElapsed() / 1e9, threadSeconds() - cpu};
}

// Each iteration runs the export and its baseline one after the other, so
// that both meet the same load of the machine; the iteration's time is the
// export's. The counters compare the fastest run of each.
void exportCase(benchmark::State& state, const char* extension)
{
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("the measurements could not be imported");
        return;
    }
    const QString target = f.dir.filePath(QStringLiteral("report.") + QLatin1String(extension));
    const QString bareTarget = f.dir.filePath(QStringLiteral("bare.") + QLatin1String(extension));
    const QList<QALCaptureItem> items = PDFGeneratePage::itemsOf(f.views);
    Timed bestExport{1e9, 0}, bestBare{1e9, 0};
    double capture = 0;
    int skipped = 0;
    for (auto _ : state) {
        double captured = 0;
        const Timed e = timed([&] {
            if (!runExport(f, target, &skipped, &captured))
                state.SkipWithError("the export did not end");
        });
        state.SetIterationTime(e.wall);
        state.PauseTiming();
        QList<QImage> pictures;
        for (const QALCaptureItem& item : items)
            pictures << QImage(item.path());
        const Timed b = timed([&] { runBare(f, items, pictures, bareTarget); });
        state.ResumeTiming();
        if (e.wall < bestExport.wall) {
            bestExport = e;
            capture = captured;
        }
        if (b.wall < bestBare.wall)
            bestBare = b;
    }
    if (skipped > 0)
        state.SkipWithError("a capture was skipped");
    state.counters["pictures"] = items.size();
    state.counters["export_s"] = bestExport.wall;
    state.counters["capture_s"] = capture;
    state.counters["bare_s"] = bestBare.wall;
    state.counters["ratio"] = bestBare.wall > 0 ? bestExport.wall / bestBare.wall : 0;
    // Waiting: the share of the wall time in which the event loop's thread
    // did not compute; the baseline never waits, so its share is what the
    // machine's load alone makes of it.
    state.counters["waiting"] = bestExport.wall > 0 ? 1.0 - bestExport.busy / bestExport.wall : 0;
    state.counters["waiting_bare"] = bestBare.wall > 0 ? 1.0 - bestBare.busy / bestBare.wall : 0;
}

void BM_ExportPdf(benchmark::State& state) { exportCase(state, "pdf"); }
void BM_ExportWord(benchmark::State& state) { exportCase(state, "docx"); }

} // namespace

BENCHMARK(BM_ExportPdf)->Unit(benchmark::kMillisecond)->Iterations(tarvikIterations(3))->UseManualTime();
BENCHMARK(BM_ExportWord)->Unit(benchmark::kMillisecond)->Iterations(tarvikIterations(3))->UseManualTime();

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir logs;
    QALLoggerManager::setLogsDir(logs.path());
    QALLoggerManager::setConsoleSink([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    fixtureSlot().reset();
    QALServices::releaseAll();
    return 0;
}
