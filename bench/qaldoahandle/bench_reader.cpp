// Reading a .doa file of 2,000 default frames from the page cache, against a
// plain read of the same file into memory in the same run: a first load (its
// scratch chunks made anew) beside a read into fresh pages, a second load (the
// chunks of the load before reused) beside a read into reused memory.

#include "QALDoaHandle/qal_doa_handle.h"
#include "QALDoaHandle/qalmemorymap.h"
#include "QALDoaHandle/qaldoaresultserialize.h"
#include "QALDoaHandle/qalengmapresult.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <sys/mman.h>

#include <cmath>
#include <thread>

namespace {

constexpr int kFrames = 2000;

struct ReaderFixture {
    QTemporaryDir dir;
    QString path;
    QString cache;

    ReaderFixture()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qaldoahandle*.debug=false"));
        path = dir.filePath(QStringLiteral("bench.doa"));
        cache = dir.filePath(QStringLiteral("cache"));
        QALDoaResultSerialize writer(cache);
        writer.startSave(path, 64, 48, 480, 640, 1024);
        EngMapResult* frame = createResultHandle(64, 48, 480, 640, 1024);
        frame->peaks = {{1e-3f, 20, 30, 0, 0, false}, {5e-4f, 40, 12, 1, 0, false}};
        for (int k = 0; k < kFrames; ++k) {
            for (int r = 0; r < 64; ++r)
                for (int c = 0; c < 48; ++c)
                    frame->ResEngMap->data[r][c] = 1e-5f + 1e-3f * std::exp(-((r - k % 64) * (r - k % 64) + (c - 24) * (c - 24)) / 18.0f);
            for (int i = 0; i < 513; ++i)
                frame->PowerSpec->data[i] = 1e-6f * (i + k);
            writer.Save(frame);
        }
        releaseResultHandle(frame);
        // Warm the page cache.
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(file.readAll().size());
    }
};

ReaderFixture& fixture()
{
    static ReaderFixture f;
    return f;
}

// One load from the reader's creation to its completion, as the application
// sees it; the reader is destroyed outside the timed part.
void load(benchmark::State& state, const QByteArray& path, const QByteArray& cache, bool timed)
{
    void* reader = createResultSerializeHandle(path.constData(), cache.constData());
    while (!getIsOpenFileComplete(reader))
        std::this_thread::yield();
    if (timed)
        state.PauseTiming();
    if (getResultFrame(reader) != kFrames)
        state.SkipWithError("frames missing");
    destoryResultSerializeHandle(reader);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (timed)
        state.ResumeTiming();
}

void Read_Doa2000Frames_FirstLoad(benchmark::State& state)
{
    ReaderFixture& f = fixture();
    const QByteArray path = f.path.toUtf8(), cache = f.cache.toUtf8();
    for (auto _ : state) {
        state.PauseTiming();
        QALMemoryMap::releaseSpareChunks();
        state.ResumeTiming();
        load(state, path, cache, true);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * QFile(f.path).size());
}

void Read_Doa2000Frames(benchmark::State& state)
{
    ReaderFixture& f = fixture();
    const QByteArray path = f.path.toUtf8(), cache = f.cache.toUtf8();
    load(state, path, cache, false);
    for (auto _ : state)
        load(state, path, cache, true);
    state.SetBytesProcessed(int64_t(state.iterations()) * QFile(f.path).size());
}

// What a load costs whatever the file: the worker's start and the hand-over.
void Read_DoaEmptyFile(benchmark::State& state)
{
    ReaderFixture& f = fixture();
    const QString empty = f.dir.filePath(QStringLiteral("empty.doa"));
    QFile(empty).open(QIODevice::WriteOnly);
    const QByteArray path = empty.toUtf8(), cache = f.cache.toUtf8();
    for (auto _ : state) {
        void* reader = createResultSerializeHandle(path.constData(), cache.constData());
        while (!getIsOpenFileComplete(reader))
            std::this_thread::yield();
        state.PauseTiming();
        destoryResultSerializeHandle(reader);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void Baseline_PlainRead(benchmark::State& state)
{
    ReaderFixture& f = fixture();
    for (auto _ : state) {
        QFile file(f.path);
        file.open(QIODevice::ReadOnly);
        QByteArray bytes = file.readAll();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * QFile(f.path).size());
}

// The same read into memory never touched before (as a first read, or the
// reader's new scratch pages, costs): each page is faulted in anew.
void Baseline_PlainReadFreshPages(benchmark::State& state)
{
    ReaderFixture& f = fixture();
    const qint64 size = QFile(f.path).size();
    for (auto _ : state) {
        void* buffer = ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        QFile file(f.path);
        file.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(file.read(static_cast<char*>(buffer), size));
        ::munmap(buffer, size_t(size));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

} // namespace

BENCHMARK(Baseline_PlainReadFreshPages)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Baseline_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Read_Doa2000Frames_FirstLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Read_Doa2000Frames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Read_DoaEmptyFile)->Unit(benchmark::kMillisecond)->UseRealTime();
