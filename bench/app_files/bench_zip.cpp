// Packing and unpacking a measurement folder against a plain file copy of the
// same bytes; the ratio is what counts. The peak resident size shows that a
// large entry streams through a fixed buffer instead of being held whole.

#include "utils/qal_constant.h"
#include "utils/qal_zip_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <filesystem>

namespace {

constexpr qint64 kVideoBytes = qint64(64) << 20;

struct Fixture {
    QTemporaryDir dir;
    QString folder() const { return dir.filePath("REC"); }
    QString archive() const { return dir.filePath("REC.qdat"); }

    Fixture()
    {
        QDir(dir.path()).mkpath("REC/mark");
        // The unpack replaces its folder on every run: only ours may be replaced.
        createOwnedDirectory(dir.filePath("work"));
        QFile video(folder() + "/REC.mp4");
        video.open(QIODevice::WriteOnly);
        QByteArray chunk(1 << 20, '\0');
        for (qint64 written = 0; written < kVideoBytes; written += chunk.size()) {
            for (int i = 0; i < chunk.size(); i += 4096)
                chunk[i] = char(written / 4096 + i);
            video.write(chunk);
        }
        video.close();
        QFile info(folder() + "/info.json");
        info.open(QIODevice::WriteOnly);
        info.write("{\"fileName\":\"REC\"}");
        info.close();
        QALZipFile::zipFile({folder(), ".qdat"});
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

double peakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_CopyBaseline(benchmark::State& state)
{
    Fixture& f = fixture();
    const std::filesystem::path from = (f.folder() + "/REC.mp4").toStdString();
    const std::filesystem::path to = f.dir.filePath("copy.mp4").toStdString();
    for (auto _ : state)
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    state.SetBytesProcessed(state.iterations() * kVideoBytes);
}

void BM_Pack(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(QALZipFile::zipFile({f.folder(), ".qdat"}));
    state.SetBytesProcessed(state.iterations() * kVideoBytes);
    state.counters["peakRssMiB"] = peakRssMiB();
}

void BM_Unpack(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(QALZipFile::unZipFile({f.archive(), f.dir.filePath("work")}));
    state.SetBytesProcessed(state.iterations() * kVideoBytes);
    state.counters["peakRssMiB"] = peakRssMiB();
}

} // namespace

BENCHMARK(BM_CopyBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unpack)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
