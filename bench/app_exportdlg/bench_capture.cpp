// Capturing the pictures of a 100-measurement report (photo records) through
// the capture page, against building the same widgets and rendering them
// into PNG files in a plain loop. Both decode the photos and write the files.

#include "cfg/qal_config.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "pdf/capture/qal_pdf_prepare_images.h"
#include "utils/qal_logger.h"

#include "samplegen/sample_gen.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "../common/bench_once.h"

#include <memory>

namespace {

// Times two routes from one set of photo records to encoded pictures. A shared fixture writes the
// records' photo files on first use, ahead of either timed loop, and both benchmarks then read the
// same views. One hands the views to a capture page and spins an event loop until the page reports
// its end; the other takes the item list from the page class and builds, captures and writes each
// widget in turn. The application object has to exist before either runs, as both create widgets.
constexpr int kMeasurements = 100;

struct Fixture {
    QTemporaryDir dir;
    QList<QALDataViewImageV1> views;

    Fixture()
    {
        // Encoded once and written under every record, so all 100 measurements decode identical
        // bytes.
        const QByteArray photo = samplegen::picture(960, 540, QStringLiteral("photo"));
        for (int i = 0; i < kMeasurements; ++i) {
            const QString name = QStringLiteral("M%1").arg(i);
            const QString folder = dir.filePath(name);
            QDir().mkpath(folder);
            auto r = std::make_shared<QALDataImageV1>(name, folder + ".qdat", folder, QALDataFileType::image);
            r->gpsValid.set(true);
            r->gpsLongitude.set(120.25);
            QFile f(r->getCameraPhoto());
            f.open(QIODevice::WriteOnly);
            f.write(photo);
            views << QALDataViewImageV1{r, QALDisplayType::none};
        }
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_CapturePage(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        PDFGeneratePage page(QALExportJobV1{{}, f.views, {}, {}});
        // The finish callback must arrive while exec() is running: a quit() issued before it is
        // lost, and the loop would then wait forever.
        QEventLoop loop;
        page.setFinish([&loop] { loop.quit(); });
        page.start();
        loop.exec();
        if (!page.skipped().isEmpty())
            state.SkipWithError("an item was skipped");
    }
    state.SetItemsProcessed(state.iterations() * kMeasurements);
}

void BM_BareRender(benchmark::State& state)
{
    Fixture& f = fixture();
    // Built outside the timed loop, so the host page's construction is not counted, whereas
    // BM_CapturePage pays for a new page in each iteration.
    PDFGeneratePage host;
    const QList<QALCaptureItem> items = PDFGeneratePage::itemsOf(f.views);
    for (auto _ : state) {
        for (const QALCaptureItem& item : items) {
            auto* record = qobject_cast<QALDataImageV1*>(item.record.data());
            // Owned here, so each widget is destroyed before the next is built and its destruction
            // is timed too.
            std::unique_ptr<QWidget> area(PDFGeneratePage::_cloudPhotoForm(host, item, *record));
            QALCapturePage::writeImage(QALCapturePage::captureArea(area.get()), item.path(), "PNG");
        }
    }
    state.SetItemsProcessed(state.iterations() * kMeasurements);
}

} // namespace

BENCHMARK(BM_CapturePage)->Unit(benchmark::kMillisecond)->Iterations(tarvikIterations(3));
BENCHMARK(BM_BareRender)->Unit(benchmark::kMillisecond)->Iterations(tarvikIterations(3));

int main(int argc, char** argv)
{
    // Must precede QApplication, which picks its platform plugin while being constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir logs;
    QALLoggerManager::setLogsDir(logs.path());
    QALLoggerManager::setConsoleSink([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
