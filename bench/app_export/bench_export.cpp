// The whole export route of a 100-measurement report (60 photos, 30 videos,
// 10 of them with an infrared video), once to PDF and once to Word: the
// capture page puts every picture on screen, captures it and hands over to the
// report builder, which writes the document. Its baseline, in the same run, is
// the work no export can skip: every captured picture drawn once and encoded,
// and the same document written from the same model.
//
// Counters: "ratio" is the export's time over the baseline of its format
// (reported by the baseline cases, which run after the export cases);
// "waiting" is the share of the wall time in which the thread of the event
// loop did not compute, for the export and for the baseline alike.

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "data/qal_media_binding.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/pdf/imager/qal_pdf_prepare_images.h"
#include "pdf/qal_pdf.h"
#include "pdf/qal_word.h"
#include "pdf/qal_word_route.h"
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

#include <ctime>
#include <map>
#include <memory>

namespace {

constexpr int kPhotos = 60;
constexpr int kVideos = 30;
constexpr int kInfraredVideos = 10;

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

std::map<std::string, double>& exportSeconds()
{
    static std::map<std::string, double> s;
    return s;
}

// One export through the dialog's page and the builder, to its end.
bool runExport(Fixture& f, const QString& target, int* skipped, double* captureSeconds)
{
    QALWord::exportFilePath() = target;
    bool ended = false;
    QALWordRoute::hooks().toast = [](const QString&) {};
    QALWordRoute::hooks().removeGroup = [&ended](const QString&) { ended = true; };
    PDFGeneratePage page(f.views);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&page, &QALCapturePage::finished, [&] { *captureSeconds += clock.nsecsElapsed() / 1e9; });
    page.start();
    const bool done = waitUntil([&] { return ended; }, 600000);
    *skipped = page.skipped().size();
    return done;
}

void exportCase(benchmark::State& state, const char* extension)
{
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("the measurements could not be imported");
        return;
    }
    const QString target = f.dir.filePath(QStringLiteral("report.") + QLatin1String(extension));
    double seconds = 0, busy = 0, capture = 0;
    int skipped = 0;
    for (auto _ : state) {
        const double cpu = threadSeconds();
        QElapsedTimer clock;
        clock.start();
        if (!runExport(f, target, &skipped, &capture))
            state.SkipWithError("the export did not end");
        seconds += clock.nsecsElapsed() / 1e9;
        busy += threadSeconds() - cpu;
    }
    if (skipped > 0)
        state.SkipWithError("a capture was skipped");
    exportSeconds()[extension] = seconds / std::max<int64_t>(1, state.iterations());
    state.counters["waiting"] = seconds > 0 ? 1.0 - busy / seconds : 0;
    state.counters["pictures"] = PDFGeneratePage::itemsOf(f.views).size();
    state.counters["capture_s"] = capture / std::max<int64_t>(1, state.iterations());
}

// Every captured picture drawn once into an image of its size and encoded as
// the capture does, then the document written from the report model.
void baselineCase(benchmark::State& state, const char* extension)
{
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("the measurements could not be imported");
        return;
    }
    const QList<QALCaptureItem> items = PDFGeneratePage::itemsOf(f.views);
    QList<QImage> pictures;
    for (const QALCaptureItem& item : items)
        pictures << QImage(item.path());
    const QString target = f.dir.filePath(QStringLiteral("bare.") + QLatin1String(extension));
    double seconds = 0, busy = 0;
    for (auto _ : state) {
        const double cpu = threadSeconds();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < items.size(); ++i) {
            QImage image(pictures[i].size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.drawImage(0, 0, pictures[i]);
            painter.end();
            QALCapturePage::writeImage(image, items[i].path(), "PNG");
        }
        const QALWordSource source = QALWord::currentSource();
        const QalWordInfo info =
            QALWord::buildModel(source, QALWord::prepareWorkDirectory(source.footerData, true), target);
        if (QLatin1String(extension) == QLatin1String("pdf")) {
            QALPdf(info).saveToPdf(target, {});
        } else {
            bool finished = false;
            QALWordRoute::runWordBuilder(info, QALWord::workDir(), [&](bool) { finished = true; });
            waitUntil([&] { return finished; }, 600000);
        }
        seconds += clock.nsecsElapsed() / 1e9;
        busy += threadSeconds() - cpu;
    }
    // The same measure over work that never waits: what the machine's load
    // alone makes of it.
    state.counters["waiting"] = seconds > 0 ? 1.0 - busy / seconds : 0;
    const double bare = seconds / std::max<int64_t>(1, state.iterations());
    const auto it = exportSeconds().find(extension);
    if (it != exportSeconds().end() && bare > 0)
        state.counters["ratio"] = it->second / bare;
}

void BM_ExportPdf(benchmark::State& state) { exportCase(state, "pdf"); }
void BM_ExportWord(benchmark::State& state) { exportCase(state, "docx"); }
void BM_BarePdf(benchmark::State& state) { baselineCase(state, "pdf"); }
void BM_BareWord(benchmark::State& state) { baselineCase(state, "docx"); }

} // namespace

BENCHMARK(BM_ExportPdf)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_BarePdf)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ExportWord)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_BareWord)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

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
