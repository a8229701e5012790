// Importing 100 measurement archives (image records of every scene) against
// unpacking the same archives with libzip alone; the ratio is what counts.
// Also the resident memory of a controller holding 150 imported records.

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "native/qal_doa_native.h"
#include "utils/qal_import_result.h"
#include "utils/qal_logger.h"
#include "utils/qal_service_locator.h"
#include "utils/qal_zip_file.h"

#include "samplegen/sample_gen.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "../common/bench_once.h"
#include <zip.h>

#include <unistd.h>

#include <fstream>
#include <memory>

namespace {

struct Samples {
    QTemporaryDir dir;
    QStringList images;
    QStringList videos;

    Samples()
    {
        const samplegen::Scene scenes[] = {samplegen::Scene::base,       samplegen::Scene::power,
                                           samplegen::Scene::gas,        samplegen::Scene::mechanical,
                                           samplegen::Scene::soundLevelMeter, samplegen::Scene::valve};
        // The gate's single run checks the steps with a tenth of the records.
        const int imageCount = tarvikBenchOnce() ? 10 : 100;
        const int videoCount = tarvikBenchOnce() ? 5 : 50;
        for (int i = 0; i < imageCount + videoCount; ++i) {
            const bool image = i < imageCount;
            samplegen::SecondGenerationSpec spec;
            spec.scene = scenes[i % 6];
            spec.media = image ? samplegen::Media::image : samplegen::Media::video;
            spec.fileName = QStringLiteral("%1_20240315_%2").arg(image ? "IMG" : "VID").arg(i, 4, 10, QLatin1Char('0'));
            const QString path = samplegen::writeSecondGeneration(dir.filePath("in"), spec);
            (image ? images : videos) << path;
        }
    }
};

Samples& samples()
{
    static Samples s;
    return s;
}

// Unpacks with nothing but libzip: every entry written under target/name.
bool bareUnzip(const QString& archive, const QString& target)
{
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
    if (!za)
        return false;
    const QString folder = target + "/" + QFileInfo(archive).completeBaseName();
    QDir().mkpath(folder);
    std::vector<char> buffer(1 << 20);
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), 0));
        const QString path = folder + "/" + name;
        if (name.endsWith('/')) {
            QDir().mkpath(path);
            continue;
        }
        QDir().mkpath(QFileInfo(path).path());
        zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0);
        QFile out(path);
        if (!f || !out.open(QIODevice::WriteOnly)) {
            if (f)
                zip_fclose(f);
            zip_discard(za);
            return false;
        }
        zip_int64_t got;
        while ((got = zip_fread(f, buffer.data(), buffer.size())) > 0)
            out.write(buffer.data(), got);
        zip_fclose(f);
    }
    zip_discard(za);
    return true;
}

void waitUntil(const std::function<bool()>& ready)
{
    while (!ready()) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

struct Workspace {
    QTemporaryDir dir;
    std::shared_ptr<QALDataController> controller;

    Workspace()
    {
        QALServices::resetForTesting();
        QALConfig::workdirPath().set(dir.filePath("work"));
        controller = std::make_shared<QALDataController>();
        controller->initConfig();
        QALServices::put(controller);
    }
    ~Workspace()
    {
        controller.reset();
        QALServices::resetForTesting();
    }
    void importAll(const QStringList& paths, bool waitForMaps)
    {
        bool done = false;
        controller->importBatch(paths, [&](QList<QALImportResult> failures) {
            done = true;
            if (!failures.isEmpty())
                qFatal("import failed: %d files", int(failures.size()));
        });
        waitUntil([&] { return done; });
        if (waitForMaps)
            waitUntil([&] { return controller->pendingDoaLoads.get() == 0; });
    }
};

// A refused render leaves a picture without colour (a renderer that is not
// set up refuses every frame).
bool hasColouredPixels(const QImage& picture)
{
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* line = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x)
            if (line[4 * x + 3] != 0)
                return true;
    }
    return false;
}

double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

qint64 bytesOf(const QStringList& paths)
{
    qint64 n = 0;
    for (const QString& p : paths)
        n += QFileInfo(p).size();
    return n;
}

void BM_BareUnzip100(benchmark::State& state)
{
    const QStringList& archives = samples().images;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir target;
        state.ResumeTiming();
        for (const QString& a : archives) {
            if (!bareUnzip(a, target.path()))
                state.SkipWithError("unzip failed");
        }
        state.PauseTiming();
        target.remove();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytesOf(archives));
}

// The application's own unpacker on the same archives (checks every entry).
void BM_AppUnZip100(benchmark::State& state)
{
    const QStringList& archives = samples().images;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir target;
        state.ResumeTiming();
        for (const QString& a : archives) {
            if (!QALZipFile::unZipFile({a, target.path()}))
                state.SkipWithError("unzip failed");
        }
        state.PauseTiming();
        target.remove();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytesOf(archives));
}

// Until every importData has answered and the batch is merged.
void BM_Import100(benchmark::State& state)
{
    const QStringList& archives = samples().images;
    for (auto _ : state) {
        state.PauseTiming();
        auto ws = std::make_unique<Workspace>();
        state.ResumeTiming();
        ws->importAll(archives, false);
        state.PauseTiming();
        ws.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytesOf(archives));
}

// The import's own steps (checks, staging, unpacking, moving, merging) with
// the reading of each record's files left out.
void BM_Import100StepsOnly(benchmark::State& state)
{
    const QStringList& archives = samples().images;
    for (auto _ : state) {
        state.PauseTiming();
        auto ws = std::make_unique<Workspace>();
        ws->controller->recordLoader = [](QALDataImageV1&, QString*) { return true; };
        state.ResumeTiming();
        ws->importAll(archives, false);
        state.PauseTiming();
        ws.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytesOf(archives));
}

// The same, until the acoustic maps of every record are read and rendered as
// well. The counter "to_import" is the whole time over the time the import
// itself took in the same iterations (the goal: at most 2); the import ends
// when its records are merged, before the maps that wait for its end are
// rendered. A map that is not rendered (a picture without colour) ends the
// run: the figure would measure reading alone.
void BM_Import100UntilMapsRead(benchmark::State& state)
{
    const QStringList& archives = samples().images;
    double importSeconds = 0.0, wholeSeconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto ws = std::make_unique<Workspace>();
        int unreadable = 0;
        ws->controller->onUnreadableMaps = [&](const QList<QALImportResult>& records) { unreadable += records.size(); };
        QElapsedTimer clock;
        qint64 mergedAt = -1;
        const QALSubscription merged =
            ws->controller->importedDataMap.watch([&](const QALRecordMap<QALDataImageV1>& records) {
                if (mergedAt < 0 && records.size() == archives.size())
                    mergedAt = clock.nsecsElapsed();
            });
        state.ResumeTiming();
        clock.start();
        ws->importAll(archives, false);
        importSeconds += (mergedAt < 0 ? clock.nsecsElapsed() : mergedAt) / 1e9;
        waitUntil([&] { return ws->controller->pendingDoaLoads.get() == 0; });
        wholeSeconds += clock.nsecsElapsed() / 1e9;
        state.PauseTiming();
        int rendered = 0;
        for (const auto& record : ws->controller->importedDataMap.get().records())
            rendered += hasColouredPixels(record->doaImage.get()) ? 1 : 0;
        if (unreadable > 0 || rendered != archives.size()) {
            state.SkipWithError(QStringLiteral("%1 of %2 maps rendered, %3 unreadable")
                                    .arg(rendered)
                                    .arg(archives.size())
                                    .arg(unreadable)
                                    .toUtf8()
                                    .constData());
            break;
        }
        ws.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytesOf(archives));
    state.counters["to_import"] = importSeconds > 0.0 ? wholeSeconds / importSeconds : 0.0;
}

// Resident memory added by 100 image and 50 video records with their maps read.
void BM_Memory150Records(benchmark::State& state)
{
    for (auto _ : state) {
        const double before = residentMiB();
        Workspace ws;
        ws.importAll(samples().images + samples().videos, true);
        state.counters["records"] = ws.controller->importedLength();
        state.counters["resident_MiB"] = residentMiB() - before;
        state.counters["per_record_KiB"] = (residentMiB() - before) * 1024.0 / std::max(1, ws.controller->importedLength());
    }
}

} // namespace

BENCHMARK(BM_BareUnzip100)->Unit(benchmark::kMillisecond)->MinTime(tarvikMinTime(2.0));
BENCHMARK(BM_AppUnZip100)->Unit(benchmark::kMillisecond)->MinTime(tarvikMinTime(2.0));
BENCHMARK(BM_Import100)->Unit(benchmark::kMillisecond)->MinTime(tarvikMinTime(2.0));
BENCHMARK(BM_Import100StepsOnly)->Unit(benchmark::kMillisecond)->MinTime(tarvikMinTime(2.0));
BENCHMARK(BM_Import100UntilMapsRead)->Unit(benchmark::kMillisecond)->Iterations(tarvikIterations(2));
BENCHMARK(BM_Memory150Records)->Unit(benchmark::kMillisecond)->Iterations(tarvikIterations(1));

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QALLoggerManager::setLogsDir(QDir::temp().filePath("tarvik-bench-logs"));
    // The console is not part of the import; the daily file still is written.
    QALLoggerManager::setConsoleSink([](const QString&) {});
    // The shared renderer and the libraries, set up as at start-up.
    QALConfig::loadDoaLibrary();
    if (!QALConfig::doa().isLoaded())
        qFatal("the signal-processing library does not load");
    samples();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
