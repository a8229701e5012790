// A 100-measurement report: the writer with its layout against a bare
// QPdfWriter that draws the same pictures at the same places. Reported per
// page, with the file size against the embedded pictures.

#include "pdf/layout/qal_pdf_layout.h"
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

// Times two pairs of benchmarks, each with a baseline that does less layout work. The report pair
// shares one lazily built Fixture, whose three picture files are read by path and whose page list
// goes to QALPdf. The table pair each makes its own SummaryTable and only measures text, drawing
// no page. Inputs are built before the timed loops, and main must create the application before
// any benchmark runs. This count sets both the pages built and the divisor of the per-page
// figures, so both writers must keep to it plus two.
constexpr int kMeasurements = 100;

// Members are destroyed in reverse order, so the directory, and the picture files in it, goes
// last.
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
            // Closing flushes the buffered bytes; without it the size read from disk two lines
            // down could fall short.
            f.close();
            pictures << path;
            pictureBytes += QFileInfo(path).size();
        }
        QList<TemplatePageList> pages;
        pages << TemplatePageList({}, {}, {}, {Text("name", "Benchmark report")}, TemplatePageType::cover);
        QList<QStringList> rows;
        for (int i = 0; i < kMeasurements; ++i)
            rows << QStringList{QString("GAS_%1").arg(i), "Asset", "ID", "61.0", "1.2", "34.0", "5.6"};
        // One table holds a seven-column row for each measurement, so its layout grows with
        // kMeasurements while it stays a single entry in the page list.
        pages << TemplatePageList({}, {Table("table1", TemplatePageType::gas, rows, {})}, {}, {},
                                  TemplatePageType::overview);
        for (int i = 0; i < kMeasurements; ++i) {
            QList<Image> images;
            for (int k = 0; k < 3; ++k)
                images << Image(170, QString("image%1").arg(k), pictures[k], 300);
            // Every gas page names the same three files, so a writer that embeds each use
            // separately stores pictureBytes once a page.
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
    // Built on the first call, which both callers make ahead of their timed loop. It is destroyed
    // after main returns, and the temporary directory is removed then.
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
    // One cover, one overview and 100 gas entries make 102. This is counted from the page list,
    // not read back from the PDF.
    const double pages = kMeasurements + 2;
    // The rate is pages times iterations over time, and kInvert turns it into seconds a page: 3
    // iterations in 0.306 s give 1000 pages/s, so 0.001 s, which the console prints with an SI
    // suffix.
    state.counters["per_page_us"] =
        benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // Each iteration writes to the same path, so this is the size of the last file.
    const qint64 size = QFileInfo(target).size();
    state.counters["file_kB"] = size / 1024.0;
    state.counters["pictures_kB"] = f.pictureBytes * kMeasurements / 1024.0;
    // The divisor is the pictures counted once a gas page plus a fixed 200 KiB. With 60 KiB for
    // the three pictures it is 6200 KiB, so a 6200 KiB file gives 1.0 and a larger one more.
    state.counters["size_ratio"] = double(size) / double(f.pictureBytes * kMeasurements + 200 * 1024);
}

// The baseline: the same pictures at the same places, no layout or text.
void BM_BareWriter(benchmark::State& state)
{
    Fixture& f = fixture();
    // Read ahead of the loop, so disk reads stay out of the baseline's time; decoding does not, as
    // fromData runs again for each of the 300 draws.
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
        // Comes before the painter, because beginning to paint opens the first page with the
        // layout set by then.
        qalpdf::setUpWriter(writer, qalpdf::PageFormat());
        QPainter p(&writer);
        for (int i = 0; i < kMeasurements + 2; ++i) {
            // The painter has already opened page one, so a new page is asked for only from the
            // second on.
            if (i > 0)
                writer.newPage();
            // The first two pages stay blank, standing for the cover and the overview, so both
            // writers divide by the same 102.
            if (i < 2)
                continue;
            qreal y = 85;
            for (const QByteArray& b : bytes) {
                p.drawImage(QRectF(298, y, 230.77, 130.77), QImage::fromData(b));
                // A picture's height of 130.77 plus a gap of 10: the tops fall at 85, 225.77 and
                // 366.54.
                y += 140.77;
            }
        }
        // Ending the painter completes the document in the buffer, so the size must be taken after
        // it.
        p.end();
        benchmark::DoNotOptimize(out.size());
    }
    state.counters["per_page_us"] = benchmark::Counter(
        kMeasurements + 2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A gas summary of 20 records in German, its columns shared by the table's
// ranked order: what one table's widths cost beside measuring each of its
// cells once on one line (the baseline below).
struct SummaryTable {
    QBuffer out;
    // Holds a pointer to the buffer, so the buffer must stay declared above it: made first,
    // destroyed last.
    QPdfWriter writer{&out};
    QVector<QStringList> rows;

    SummaryTable()
    {
        out.open(QIODevice::WriteOnly);
        rows << QStringList{"Dateiname", "Anlagenname", "Anlagen-ID", "Schalldruck", "Leckrate",
                            QString::fromUtf8("Schätzung des wirtschaftlichen Verlusts"), "CO2-Emissionen"};
        for (int i = 0; i < 20; ++i)
            rows << QStringList{QString("Druckluftleitung_Kompressorstation_%1").arg(i), "Kompressor 7", "A-17",
                                "61.0 dB", "7.44K mL/s", QString::fromUtf8("42683.19CNY ¥/Jahr"),
                                "25609.91 kg/Jahr"};
    }

    // Makes new items on each call, so no width kept inside an item can carry over from one
    // iteration to the next. The building is therefore part of the time.
    qalpdf::ItemPtr table() const
    {
        QVector<qalpdf::TableRow> cells;
        for (const QStringList& r : rows) {
            qalpdf::TableRow row;
            for (const QString& t : r) {
                qalpdf::TableCell c;
                c.content = qalpdf::text(t, qalpdf::TextStyle{9});
                c.flex = 1;
                c.padding = qalpdf::Insets{2.5, 2, 2.5, 2};
                row << c;
            }
            cells << row;
        }
        return qalpdf::table(cells, Qt::gray, 0.5, 1);
    }
};

void BM_SummaryTableWidths(benchmark::State& state)
{
    SummaryTable t;
    const qalpdf::LayoutContext ctx(&t.writer, {"Noto Sans", "Noto Sans CJK SC"});
    for (auto _ : state)
        benchmark::DoNotOptimize(t.table()->measure(ctx, 482).height());
    state.counters["per_table_us"] =
        benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SummaryCellsOnOneLine(benchmark::State& state)
{
    SummaryTable t;
    const qalpdf::LayoutContext ctx(&t.writer, {"Noto Sans", "Noto Sans CJK SC"});
    for (auto _ : state) {
        qreal w = 0;
        for (const QStringList& r : t.rows)
            for (const QString& s : r)
                w += qalpdf::text(s, qalpdf::TextStyle{9})->measure(ctx, 1e6).width();
        benchmark::DoNotOptimize(w);
    }
    state.counters["per_table_us"] =
        benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Registration happens before main, but the functions run only inside RunSpecifiedBenchmarks, when
// the application exists.
BENCHMARK(BM_SummaryTableWidths)->Unit(benchmark::kMillisecond)->Iterations(tarvikIterations(5));
BENCHMARK(BM_SummaryCellsOnOneLine)->Unit(benchmark::kMillisecond)->Iterations(tarvikIterations(5));
BENCHMARK(BM_ReportWriter)->Unit(benchmark::kMillisecond)->Iterations(tarvikIterations(3));
BENCHMARK(BM_BareWriter)->Unit(benchmark::kMillisecond)->Iterations(tarvikIterations(3));

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, which picks the platform plugin; it lets the
    // run do without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
