// A 100-measurement Word report (every scene, pictures included): building
// the model and writing the .docx with our builder, next to storing the same
// pictures in a ZIP with libzip alone.

#include "cfg/qal_config.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "docx_writer.h"
#include "pdf/qal_word.h"
#include "samplegen/sample_gen.h"
#include "utils/qal_logger.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zip.h>

#include <memory>
#include <vector>

namespace {

QByteArray encoded(int w, int h, const char* format, int seed)
{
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

struct Report {
    QTemporaryDir dir;
    std::vector<std::unique_ptr<QALDataImageV1>> records;
    QALWordSource source;
    QStringList pictures;
    qint64 pictureBytes = 0;

    Report()
    {
        QALLoggerManager::setConsoleSink([](const QString&) {});
        QALConfig::workdirPath().set(dir.filePath("work"));
        QDir().mkpath(dir.filePath("work"));
        QDir().mkpath(dir.filePath("out"));
        const QByteArray cloud = encoded(600, 340, "JPG", 1);
        const QByteArray chart = encoded(600, 300, "PNG", 2);
        using samplegen::Scene;
        const Scene scenes[] = {Scene::base, Scene::power, Scene::gas, Scene::mechanical, Scene::valve};
        for (int i = 0; i < 100; ++i) {
            samplegen::SecondGenerationSpec spec;
            spec.fileName = QString("M%1").arg(i, 3, 10, QChar('0'));
            spec.scene = scenes[i % 5];
            spec.frames = 2;
            spec.seconds = 0.5;
            const QString folder = dir.filePath("records/" + spec.fileName);
            samplegen::writeMembers(folder, samplegen::secondGenerationMembers(spec));
            auto r = std::make_unique<QALDataImageV1>(spec.fileName, folder + ".qdat", folder, QALDataFileType::image);
            r->loadInfo();
            r->showSpectrogram.set(true);
            r->showFFT.set(true);
            r->firstMarkPhoto.set(true);
            QFile::remove(QDir(folder).filePath("cloud.png"));
            auto put = [&](const QString& name, const QByteArray& bytes) {
                QFile f(QDir(folder).filePath(name));
                f.open(QIODevice::WriteOnly);
                f.write(bytes);
                pictures << f.fileName();
                pictureBytes += bytes.size();
            };
            put("cloud.png", cloud);
            for (const char* name : {"WaveForm.png", "Spectrogram.png", "FFT.png"})
                put(name, chart);
            pictures << QDir(folder).filePath("mark/mark1.jpg");
            if (spec.scene == Scene::valve)
                pictures << r->getValveImagePath();
            auto* raw = r.get();
            records.push_back(std::move(r));
            QList<QALDataImageV1*>* lists[] = {&source.base, &source.power, &source.gas, &source.mechanical,
                                               &source.valve};
            lists[i % 5]->append(raw);
        }
        source.gasTotals = QALWord::gasTotalsOf(source.gas);
        source.footerData = encoded(200, 40, "PNG", 3);
    }
};

Report& report()
{
    static Report r;
    return r;
}

void Report_ModelAndDocx(benchmark::State& state)
{
    Report& r = report();
    const QString target = r.dir.filePath("out/report.docx");
    for (auto _ : state) {
        const QALWordLogo logo = QALWord::prepareWorkDirectory(r.source.footerData, true);
        const QalWordInfo info = QALWord::buildModel(r.source, logo, target);
        const QString json = r.dir.filePath("work/word_info.json");
        QFile f(json);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(qalWordInfoToJsonUtf8(info));
        f.close();
        QString error;
        if (!createword::buildDocument(json, {}, &error))
            state.SkipWithError(qPrintable(error));
    }
    state.counters["pages"] = QALWord::buildModel(r.source, QALWordLogo(), target).templatePageList.size();
    state.counters["docx_MB"] = QFileInfo(target).size() / 1e6;
}

void Report_ZipPicturesAlone(benchmark::State& state)
{
    Report& r = report();
    const QString target = r.dir.filePath("out/pictures.zip");
    for (auto _ : state) {
        QFile::remove(target);
        int err = 0;
        zip_t* z = zip_open(QFile::encodeName(target).constData(), ZIP_CREATE | ZIP_EXCL, &err);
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
            zip_set_file_compression(z, zip_uint64_t(idx), ZIP_CM_STORE, 0);
        }
        zip_close(z);
    }
    state.counters["pictures"] = r.pictures.size();
    state.counters["MB"] = r.pictureBytes / 1e6;
}

// The two halves of the report on their own.
void Report_ModelOnly(benchmark::State& state)
{
    Report& r = report();
    for (auto _ : state) {
        const QALWordLogo logo = QALWord::prepareWorkDirectory(r.source.footerData, true);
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
    f.write(qalWordInfoToJsonUtf8(QALWord::buildModel(r.source, QALWord::prepareWorkDirectory(r.source.footerData, true), target)));
    f.close();
    for (auto _ : state) {
        QString error;
        if (!createword::buildDocument(json, {}, &error))
            state.SkipWithError(qPrintable(error));
    }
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
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
