// A 100-measurement Word report (every scene, with every picture it names:
// the captures an export writes and the records' own): building the model
// and writing the .docx with our builder, next to storing the same pictures
// in a ZIP with libzip alone. A picture the document would go without fails
// the run: a report without them is not what users export.

#include "cfg/qal_config.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "docx_check.h"
#include "docx_writer.h"
#include "pdf/qal_word_route.h"
#include "pdf/qal_word.h"
#include "samplegen/sample_gen.h"
#include "utils/qal_logger.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "../common/bench_once.h"

#include <benchmark/benchmark.h>
#include <zip.h>

#include <memory>
#include <vector>

namespace {

// The picture depends on nothing but the arguments, so every run embeds the same bytes. The seed
// shifts the red channel, which makes the footer, cloud and chart pictures differ in content as
// well as size.
QByteArray encoded(int w, int h, const char* format, int seed)
{
    // A QImage of this kind starts with undefined pixels, so the loops below have to set every
    // one.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x + seed) & 255, (y * 3) & 255, (x ^ y) & 255));
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, format);
    return out;
}

// The data all four benchmarks share, built once by the constructor. `source` holds plain pointers
// into `records`, which owns the measurements, so a record must stay there as long as `source` is
// used. `dir` is declared first and so destroyed last: the folder outlives everything that points
// into it.
struct Report {
    QTemporaryDir dir;
    std::vector<std::unique_ptr<QALDataImageV1>> records;
    QALWordSource source;
    // Every picture the model names, once each: what the document embeds.
    QStringList pictures;
    // Size on disk of the files in `pictures`, a path named on several pages counting once.
    qint64 pictureBytes = 0;
    // Why the report would not be the one users export; empty when it is.
    QString problem;

    Report()
    {
        QALLoggerManager::setConsoleSink([](const QString&) {});
        QALConfig::workdirPath().set(dir.filePath("work"));
        QDir().mkpath(dir.filePath("work"));
        QDir().mkpath(dir.filePath("out"));
        using samplegen::Scene;
        const Scene scenes[] = {Scene::base, Scene::power, Scene::gas, Scene::mechanical, Scene::valve};
        // The gate's single run under the sanitizer keeps to one record of
        // each scene twice over.
        const int count = tarvikBenchOnce() ? 10 : 100;
        for (int i = 0; i < count; ++i) {
            samplegen::SecondGenerationSpec spec;
            spec.fileName = QString("M%1").arg(i, 3, 10, QChar('0'));
            // The same remainder picks the scene here and the list further down, so `scenes` and
            // `lists` must keep the same order. Record 7 is M007: 7 % 5 = 2, a gas scene that goes
            // into `source.gas`. 100 records give 20 of each scene.
            spec.scene = scenes[i % 5];
            spec.frames = 2;
            spec.seconds = 0.5;
            const QString folder = dir.filePath("records/" + spec.fileName);
            // The members have to be on disk before loadInfo() is called on the record of this
            // folder.
            samplegen::writeMembers(folder, samplegen::secondGenerationMembers(spec));
            auto r = std::make_unique<QALDataImageV1>(spec.fileName, folder + ".qdat", folder, QALDataFileType::image);
            r->loadInfo();
            r->showSpectrogram.set(true);
            r->showFFT.set(true);
            r->firstMarkPhoto.set(true);
            // Taken before the move, which leaves `r` null. The record itself stays where it is
            // when the vector grows, so the pointer in the list remains valid.
            auto* raw = r.get();
            records.push_back(std::move(r));
            QList<QALDataImageV1*>* lists[] = {&source.base, &source.power, &source.gas, &source.mechanical,
                                               &source.valve};
            lists[i % 5]->append(raw);
        }
        // Needs the complete gas list, hence after the loop.
        source.gasTotals = QALWord::gasTotalsOf(source.gas);
        source.footerData = encoded(200, 40, "PNG", 3);

        // The captures an export writes before the document is built: the
        // pictures the model names that the records do not hold.
        const QByteArray cloud = encoded(600, 340, "PNG", 1);
        const QByteArray chart = encoded(600, 300, "PNG", 2);
        // This first model is built only to learn which picture paths the report names; the
        // benchmarks build their own.
        const QalWordInfo info =
            QALWord::buildModel(source, QALWord::prepareWorkDirectory(source.footerData, true), "r.docx");
        for (const TemplatePageList& page : info.templatePageList)
            for (const Image& image : page.image) {
                if (image.path.isEmpty() || pictures.contains(image.path))
                    continue;
                pictures << image.path;
                if (!QFileInfo::exists(image.path)) {
                    QDir().mkpath(QFileInfo(image.path).absolutePath());
                    QFile f(image.path);
                    const QByteArray& bytes = QFileInfo(image.path).baseName() == "cloud" ? cloud : chart;
                    // `f` closes at the end of this block, so the bytes are flushed before the
                    // size is read below.
                    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                        problem = "cannot write " + image.path;
                }
                pictureBytes += QFileInfo(image.path).size();
            }
        // Asked only now that the absent pictures have been written. A write error noted above
        // takes precedence over this message.
        const QStringList missing = QALWordRoute::missingPictures(info);
        if (problem.isEmpty() && !missing.isEmpty())
            problem = QString("%1 pictures of the report cannot be read, the first: %2")
                          .arg(missing.size())
                          .arg(missing.first());
    }

    // The document at `path` holds every picture the model names; else why not.
    QString checkDocument(const QString& path) const
    {
        const createword::DocxCheck check = createword::checkDocx(path);
        if (!check.ok())
            return "the document is not sound: " + check.problems.join("; ");
        int media = 0;
        for (const QString& part : check.parts.keys())
            media += part.startsWith("word/media/");
        // A lower bound by count: with 40 pictures named, 39 media parts fail, while 40 or more
        // pass.
        if (media < pictures.size())
            return QString("the document holds %1 pictures of the %2 the model names").arg(media).arg(pictures.size());
        return {};
    }
};

Report& report()
{
    // Built on the first call, by whichever benchmark runs first. That call comes before the timed
    // loop, so the set-up is in no result.
    static Report r;
    return r;
}

void Report_ModelAndDocx(benchmark::State& state)
{
    Report& r = report();
    const QString target = r.dir.filePath("out/report.docx");
    // An error set before the loop makes it run no iterations, but the code after it still runs,
    // which is why the check there tests `problem` again.
    if (!r.problem.isEmpty())
        state.SkipWithError(qPrintable(r.problem));
    for (auto _ : state) {
        const QALWordLogo logo = QALWord::prepareWorkDirectory(r.source.footerData, true);
        const QalWordInfo info = QALWord::buildModel(r.source, logo, target);
        const QString json = r.dir.filePath("work/word_info.json");
        QFile f(json);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(qalWordInfoToJsonUtf8(info));
        // The builder opens the file by its path, so the buffered text must be on disk first.
        f.close();
        QString error;
        if (!createword::buildDocument(json, {}, &error))
            state.SkipWithError(qPrintable(error));
    }
    // Outside the timing, and on the document of the last iteration, since each one writes to the
    // same target.
    if (r.problem.isEmpty())
        if (const QString why = r.checkDocument(target); !why.isEmpty())
            state.SkipWithError(qPrintable(why));
    state.counters["pages"] = QALWord::buildModel(r.source, QALWordLogo(), target).templatePageList.size();
    state.counters["docx_MB"] = QFileInfo(target).size() / 1e6;
}

void Report_ZipPicturesAlone(benchmark::State& state)
{
    Report& r = report();
    const QString target = r.dir.filePath("out/pictures.zip");
    if (!r.problem.isEmpty())
        state.SkipWithError(qPrintable(r.problem));
    for (auto _ : state) {
        // ZIP_EXCL refuses an existing file, so the archive of the previous iteration has to go.
        QFile::remove(target);
        int err = 0;
        zip_t* z = zip_open(QFile::encodeName(target).constData(), ZIP_CREATE | ZIP_EXCL, &err);
        // libzip only borrows these buffers (last argument 0) and reads them in zip_close(), so
        // they must live until then.
        std::vector<QByteArray> keep;
        keep.reserve(size_t(r.pictures.size()));
        int n = 0;
        for (const QString& path : r.pictures) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            keep.push_back(f.readAll());
            zip_source_t* src = zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
            const zip_int64_t idx = zip_file_add(z, QString("media/%1").arg(++n).toUtf8().constData(), src, 0);
            // Stored without compression, so the time is that of reading, checksumming and
            // writing, not of deflating.
            zip_set_file_compression(z, zip_uint64_t(idx), ZIP_CM_STORE, 0);
        }
        // libzip writes the archive here, so this call belongs inside the timed loop.
        zip_close(z);
    }
    state.counters["pictures"] = r.pictures.size();
    state.counters["MB"] = r.pictureBytes / 1e6;
}

// The two halves of the report on their own.
void Report_ModelOnly(benchmark::State& state)
{
    Report& r = report();
    if (!r.problem.isEmpty())
        state.SkipWithError(qPrintable(r.problem));
    for (auto _ : state) {
        const QALWordLogo logo = QALWord::prepareWorkDirectory(r.source.footerData, true);
        // Includes turning the model into JSON, but writes neither the JSON nor a document.
        benchmark::DoNotOptimize(qalWordInfoToJsonUtf8(QALWord::buildModel(r.source, logo, "r.docx")));
    }
}

void Report_DocxOnly(benchmark::State& state)
{
    Report& r = report();
    const QString target = r.dir.filePath("out/report.docx");
    const QString json = r.dir.filePath("work/model.json");
    QFile f(json);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // Written once before the loop, so that only the builder is timed. The target path reaches the
    // builder through this model, not as an argument.
    f.write(qalWordInfoToJsonUtf8(QALWord::buildModel(r.source, QALWord::prepareWorkDirectory(r.source.footerData, true), target)));
    f.close();
    if (!r.problem.isEmpty())
        state.SkipWithError(qPrintable(r.problem));
    for (auto _ : state) {
        QString error;
        if (!createword::buildDocument(json, {}, &error))
            state.SkipWithError(qPrintable(error));
    }
    if (r.problem.isEmpty())
        if (const QString why = r.checkDocument(target); !why.isEmpty())
            state.SkipWithError(qPrintable(why));
}

BENCHMARK(Report_ModelOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(Report_DocxOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(Report_ZipPicturesAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(Report_ModelAndDocx)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // templates and assets resolve beside the program
    benchmark::Initialize(&argc, argv);
    // Initialize() has removed the flags it knows; anything left over, such as a mistyped one,
    // ends the program before a long run starts.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
