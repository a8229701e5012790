// A 100-measurement report: the writer with its layout against a bare
// QPdfWriter that draws the same pictures at the same places. Reported per
// page, with the file size against the embedded pictures.

#include "pdf/qal_pdf.h"

#include "samplegen/sample_gen.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "../common/bench_once.h"

namespace {

constexpr int kMeasurements = 100;

struct Fixture {
    QTemporaryDir dir;
    QalWordInfo info;
    QStringList pictures;
    qint64 pictureBytes = 0;

    Fixture()
    {
        for (int i = 0; i < 3; ++i) {
            const QString path = dir.filePath(QString("picture%1.jpg").arg(i));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(samplegen::picture(960, 600, QString("picture %1").arg(i)));
            f.close();
            pictures << path;
            pictureBytes += QFileInfo(path).size();
        }
        QList<TemplatePageList> pages;
        pages << TemplatePageList({}, {}, {}, {Text("name", "Benchmark report")}, TemplatePageType::cover);
        QList<QStringList> rows;
        for (int i = 0; i < kMeasurements; ++i)
            rows << QStringList{QString("GAS_%1").arg(i), "Asset", "ID", "61.0", "1.2", "34.0", "5.6"};
        pages << TemplatePageList({}, {Table("table1", TemplatePageType::gas, rows, {})}, {}, {},
                                  TemplatePageType::overview);
        for (int i = 0; i < kMeasurements; ++i) {
            QList<Image> images;
            for (int k = 0; k < 3; ++k)
                images << Image(170, QString("image%1").arg(k), pictures[k], 300);
            pages << TemplatePageList(images, {}, {},
                                      {Text("fileName", QString("GAS_%1").arg(i)), Text("dB", "61.0"),
                                       Text("leakage", "1.2"), Text("leakageUnit", "L/min")},
                                      TemplatePageType::gas);
        }
        info = QalWordInfo(Settings("", "Footer", "Header", "", "", false, "", ""), pages);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_ReportWriter(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString target = f.dir.filePath("report.pdf");
    for (auto _ : state) {
        QALPdf pdf(f.info);
        benchmark::DoNotOptimize(pdf.saveToPdf(target, {}));
    }
    const double pages = kMeasurements + 2;
    state.counters["per_page_us"] =
        benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    const qint64 size = QFileInfo(target).size();
    state.counters["file_kB"] = size / 1024.0;
    state.counters["pictures_kB"] = f.pictureBytes * kMeasurements / 1024.0;
    state.counters["size_ratio"] = double(size) / double(f.pictureBytes * kMeasurements + 200 * 1024);
}

// The baseline: the same pictures at the same places, no layout or text.
void BM_BareWriter(benchmark::State& state)
{
    Fixture& f = fixture();
    QList<QByteArray> bytes;
    for (const QString& p : f.pictures) {
        QFile file(p);
        file.open(QIODevice::ReadOnly);
        bytes << file.readAll();
    }
    for (auto _ : state) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QPdfWriter writer(&out);
        qalpdf::setUpWriter(writer, qalpdf::PageFormat());
        QPainter p(&writer);
        for (int i = 0; i < kMeasurements + 2; ++i) {
            if (i > 0)
                writer.newPage();
            if (i < 2)
                continue;
            qreal y = 85;
            for (const QByteArray& b : bytes) {
                p.drawImage(QRectF(298, y, 230.77, 130.77), QImage::fromData(b));
                y += 140.77;
            }
        }
        p.end();
        benchmark::DoNotOptimize(out.size());
    }
    state.counters["per_page_us"] = benchmark::Counter(
        kMeasurements + 2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ReportWriter)->Unit(benchmark::kMillisecond)->Iterations(tarvikIterations(3));
BENCHMARK(BM_BareWriter)->Unit(benchmark::kMillisecond)->Iterations(tarvikIterations(3));

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
