// Hostile pictures beside a plain one, through the picture reader: each
// hostile case times itself against a plain 640x480 photo decoded in the same
// run ("vs_plain", the time ratio) and samples the process's resident memory
// while it runs ("peak_MB", above what was resident before).

#include "utils/qal_picture_reader.h"

#include "../../app/tests/network/picture_craft.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

qint64 residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return qint64(resident) * sysconf(_SC_PAGESIZE);
}

// The most resident memory seen while it lives, above what it started at.
class PeakResident {
public:
    PeakResident() : m_base(residentBytes()), m_peak(m_base)
    {
        m_sampler = std::thread([this] {
            while (!m_stop) {
                m_peak = std::max<qint64>(m_peak, residentBytes());
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }
    double stopMegabytes()
    {
        m_stop = true;
        m_sampler.join();
        return double(std::max<qint64>(m_peak, residentBytes()) - m_base) / (1 << 20);
    }

private:
    qint64 m_base;
    std::atomic<qint64> m_peak;
    std::atomic<bool> m_stop{false};
    std::thread m_sampler;
};

const QSize kTile(160, 130);

QByteArray plainPhoto()
{
    QImage image(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    static const QByteArray bytes = craft::encoded(image, "JPEG");
    return bytes;
}

// Seconds a decode of the plain photo takes (best of a few).
double plainSeconds()
{
    static const double seconds = [] {
        const QByteArray bytes = plainPhoto();
        double best = 1e9;
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer t;
            t.start();
            benchmark::DoNotOptimize(QALPictureReader::decode(bytes, kTile, QALPictureBudget::tile()).constBits());
            best = std::min(best, t.nsecsElapsed() / 1e9);
        }
        return best;
    }();
    return seconds;
}

void runPicture(benchmark::State& state, const QByteArray& bytes, const QALPictureBudget& budget, const QSize& shown)
{
    const double plain = plainSeconds();
    PeakResident peak;
    QElapsedTimer clock;
    clock.start();
    bool refused = false;
    for (auto _ : state) {
        QString refusal;
        const QImage image = QALPictureReader::decode(bytes, shown, budget, &refusal);
        refused = image.isNull();
        benchmark::DoNotOptimize(image.constBits());
    }
    const double each = clock.nsecsElapsed() / 1e9 / std::max<qint64>(1, state.iterations());
    state.counters["vs_plain"] = each / plain;
    state.counters["peak_MB"] = peak.stopMegabytes();
    state.counters["refused"] = refused ? 1 : 0;
    state.counters["input_KB"] = bytes.size() / 1024.0;
}

void Picture_PlainPhotoAtTile(benchmark::State& state)
{
    runPicture(state, plainPhoto(), QALPictureBudget::tile(), kTile);
}

void Picture_PngTextChunksOf264MB(benchmark::State& state)
{
    static const QByteArray bytes = [] {
        const QByteArray text = craft::zlib(QByteArray(8 << 20, 'a'));
        QByteArray chunks;
        for (int i = 0; i < 33; ++i)
            chunks += i % 2 ? craft::zTxt(text) : craft::iTxt(text);
        return craft::png(64, 64, 8, 0, false, chunks);
    }();
    runPicture(state, bytes, QALPictureBudget::cameraThumbnail(), kTile);
}

void Picture_Png16BitAtTheCap(benchmark::State& state)
{
    static const QByteArray bytes = craft::png(4096, 4096, 16, 2, false, {}, craft::zlib("x"));
    runPicture(state, bytes, QALPictureBudget::cameraThumbnail(), kTile);
}

void Picture_ProgressiveJpegAnnouncingTheCap(benchmark::State& state)
{
    static const QByteArray bytes = [] {
        QImage flat(16, 16, QImage::Format_RGB32);
        flat.fill(qRgb(90, 120, 150));
        return craft::announcing(craft::encoded(flat, "JPEG", true), 4096, 4096);
    }();
    runPicture(state, bytes, QALPictureBudget::cameraThumbnail(), kTile);
}

void Picture_GreyPng20000AsTile(benchmark::State& state)
{
    static const QByteArray bytes = craft::png(20000, 20000, 8, 0, false, {}, craft::zlib("x"));
    runPicture(state, bytes, QALPictureBudget::tile(), kTile);
}

void Picture_Jpeg16000AsPage(benchmark::State& state)
{
    static const QByteArray bytes = [] {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(qRgb(10, 20, 30));
        return craft::announcing(craft::encoded(image, "JPEG"), 16000, 16000);
    }();
    runPicture(state, bytes, QALPictureBudget::page(), {});
}

BENCHMARK(Picture_PlainPhotoAtTile)->Unit(benchmark::kMicrosecond);
BENCHMARK(Picture_PngTextChunksOf264MB)->Unit(benchmark::kMicrosecond);
BENCHMARK(Picture_Png16BitAtTheCap)->Unit(benchmark::kMicrosecond);
BENCHMARK(Picture_ProgressiveJpegAnnouncingTheCap)->Unit(benchmark::kMicrosecond);
BENCHMARK(Picture_GreyPng20000AsTile)->Unit(benchmark::kMicrosecond);
BENCHMARK(Picture_Jpeg16000AsPage)->Unit(benchmark::kMicrosecond);

} // namespace
