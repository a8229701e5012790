// Hostile pictures beside plain ones, through the picture reader: each
// hostile case decodes, in the same run, a plain picture of the same
// announced size under the same use ("vs_plain": the time ratio), and samples
// the process's resident memory while each runs ("peak_MB" and "plain_MB",
// above what was resident before; "extra_MB" the difference). The goal: no
// more than twice the plain picture's time and 64 MB over its memory.

#include "utils/picture/qal_picture_reader.h"

#include "testsupport/jpeg_craft.h"
#include "testsupport/picture_craft.h"
#include "../common/bench_once.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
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
constexpr qint64 kGib = qint64(1) << 30;

enum class Use { camera, tile, page };

QALPictureBudget budgetOf(Use use)
{
    return use == Use::camera ? QALPictureBudget::cameraThumbnail()
           : use == Use::tile ? QALPictureBudget::tile()
                              : QALPictureBudget::page();
}

QSize shownOf(Use use) { return use == Use::page ? QSize() : kTile; }

QByteArray plainPhoto()
{
    static const QByteArray bytes = [] {
        QImage image(640, 480, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
        return craft::encoded(image, "JPEG");
    }();
    return bytes;
}

// A photo of 3000x3000 with a little grain, of a camera photo's few megabytes.
QByteArray plainPhoto3000()
{
    static const QByteArray bytes = [] {
        QImage image(3000, 3000, QImage::Format_RGB32);
        quint32 grain = 1;
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                grain = grain * 1664525u + 1013904223u;
                const int g = int(grain >> 28);
                line[x] = qRgb((x + g) % 256, (y + g) % 256, (x * y + g) % 256);
            }
        }
        return craft::encoded(image, "JPEG");
    }();
    return bytes;
}

struct Figures {
    double seconds = 0; // a decode, best of a few
    double peakMB = 0;
    bool refused = false;
};

Figures measure(const QByteArray& bytes, Use use, int runs)
{
    Figures f;
    f.seconds = 1e9;
    PeakResident peak;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const QImage image = QALPictureReader::decode(bytes, shownOf(use), budgetOf(use));
        benchmark::DoNotOptimize(image.constBits());
        f.refused = image.isNull();
        f.seconds = std::min(f.seconds, t.nsecsElapsed() / 1e9);
    }
    f.peakMB = peak.stopMegabytes();
    return f;
}

// The plain picture's figures, measured once a run for each of them.
Figures plainFigures(const QString& name, const std::function<QByteArray()>& make, Use use)
{
    static QHash<QString, Figures> known;
    const QString key = name + QLatin1Char('/') + QString::number(int(use));
    if (!known.contains(key))
        known.insert(key, measure(make(), use, tarvikIterations(3)));
    return known.value(key);
}

void runPicture(benchmark::State& state, const QByteArray& bytes, Use use, const Figures& plain)
{
    PeakResident peak;
    double best = 1e9;
    bool refused = false;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const QImage image = QALPictureReader::decode(bytes, shownOf(use), budgetOf(use));
        refused = image.isNull();
        benchmark::DoNotOptimize(image.constBits());
        best = std::min(best, t.nsecsElapsed() / 1e9);
    }
    const double peakMB = peak.stopMegabytes();
    state.counters["ms"] = best * 1e3;
    state.counters["plain_ms"] = plain.seconds * 1e3;
    state.counters["vs_plain"] = best / plain.seconds;
    state.counters["peak_MB"] = peakMB;
    state.counters["plain_MB"] = plain.peakMB;
    state.counters["extra_MB"] = peakMB - plain.peakMB;
    state.counters["refused"] = refused ? 1 : 0;
    state.counters["plain_refused"] = plain.refused ? 1 : 0;
    state.counters["input_KB"] = bytes.size() / 1024.0;
}

// The last input made, kept while its rows run: some are hundreds of
// megabytes, and one at a time is held.
const QByteArray& cached(const QString& name, const std::function<QByteArray()>& make)
{
    static QString madeName;
    static QByteArray made;
    if (madeName != name) {
        made.clear();
        made = make();
        madeName = name;
    }
    return made;
}

// A plain PNG: its rows all zero, as a flat picture is.
QByteArray plainPng(int width, int height, int depth, int colour, bool interlaced = false)
{
    const int channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
    return craft::png(width, height, depth, colour, interlaced, {},
                      craft::zeros(craft::pngRawBytes(width, height, channels * depth, interlaced)));
}

// A hostile picture under a use beside its plain counterpart.
void hostile(benchmark::State& state, const char* name, const std::function<QByteArray()>& make,
             const char* plainName, const std::function<QByteArray()>& makePlain, Use use)
{
    const Figures plain = plainFigures(QString::fromLatin1(plainName), makePlain, use);
    runPicture(state, cached(QString::fromLatin1(name), make), use, plain);
}

const auto grey3000 = [] { return plainPng(3000, 3000, 8, 0); };
const auto greyInterlaced3000 = [] { return plainPng(3000, 3000, 8, 0, true); };
const auto grey8192 = [] { return plainPng(8192, 8192, 8, 0); };
const auto rgba2400 = [] { return plainPng(2400, 2400, 8, 6); };
const auto grey64 = [] { return plainPng(64, 64, 8, 0); };

void Picture_GreyPng3000Inflating4GiB(benchmark::State& state)
{
    hostile(
        state, "grey3000_4gib", [] { return craft::png(3000, 3000, 8, 0, false, {}, craft::zeros(4 * kGib)); },
        "grey3000", grey3000, Use(state.range(0)));
}

void Picture_InterlacedGreyPng3000Inflating4GiB(benchmark::State& state)
{
    hostile(
        state, "interlaced3000_4gib", [] { return craft::png(3000, 3000, 8, 0, true, {}, craft::zeros(4 * kGib)); },
        "interlaced3000", greyInterlaced3000, Use(state.range(0)));
}

void Picture_GreyPng8192Inflating16GiB(benchmark::State& state)
{
    hostile(
        state, "grey8192_16gib", [] { return craft::png(8192, 8192, 8, 0, false, {}, craft::zeros(16 * kGib)); },
        "grey8192", grey8192, Use(state.range(0)));
}

void Picture_JpegPaddedWith40MBOfSegments(benchmark::State& state)
{
    hostile(
        state, "padded_jpeg",
        [] { return craft::padded(craft::padded(plainPhoto(), 0xFE, 24 << 20), 0xE1, 16 << 20); }, "photo",
        plainPhoto, Use(state.range(0)));
}

void Picture_Png16BitRgba2400(benchmark::State& state)
{
    hostile(
        state, "rgba16_2400", [] { return plainPng(2400, 2400, 16, 6); }, "rgba2400", rgba2400,
        Use(state.range(0)));
}

void Picture_PngSidesOf32Bits(benchmark::State& state)
{
    hostile(
        state, "sides_ffffffff",
        [] { return craft::png(-1, int(0xFFFF0168u), 8, 6, false, {}, craft::zlib("x")); }, "grey64", grey64,
        Use(state.range(0)));
}

void Picture_PngProfileInflating4GiB(benchmark::State& state)
{
    hostile(
        state, "iccp_4gib", [] { return craft::png(64, 64, 8, 0, false, craft::iCcp(craft::zeros(4 * kGib))); },
        "grey64", grey64, Use(state.range(0)));
}

void Picture_PngTextChunksOf264MB(benchmark::State& state)
{
    hostile(
        state, "text_264mb",
        [] {
            const QByteArray text = craft::zlib(QByteArray(8 << 20, 'a'));
            QByteArray chunks;
            for (int i = 0; i < 33; ++i)
                chunks += i % 2 ? craft::zTxt(text) : craft::iTxt(text);
            return craft::png(64, 64, 8, 0, false, chunks);
        },
        "grey64", grey64, Use(state.range(0)));
}

void Picture_Png16BitAtTheCap(benchmark::State& state)
{
    hostile(
        state, "rgb16_4096", [] { return craft::png(4096, 4096, 16, 2, false, {}, craft::zlib("x")); }, "photo",
        plainPhoto, Use(state.range(0)));
}

void Picture_ProgressiveJpegAnnouncingTheCap(benchmark::State& state)
{
    hostile(
        state, "progressive_4096",
        [] {
            QImage flat(16, 16, QImage::Format_RGB32);
            flat.fill(qRgb(90, 120, 150));
            return craft::announcing(craft::encoded(flat, "JPEG", true), 4096, 4096);
        },
        "photo", plainPhoto, Use(state.range(0)));
}

void Picture_GreyPng20000(benchmark::State& state)
{
    hostile(
        state, "grey20000", [] { return craft::png(20000, 20000, 8, 0, false, {}, craft::zlib("x")); }, "photo",
        plainPhoto, Use(state.range(0)));
}

void Picture_Jpeg16000(benchmark::State& state)
{
    hostile(
        state, "jpeg16000",
        [] {
            QImage image(64, 64, QImage::Format_RGB32);
            image.fill(qRgb(10, 20, 30));
            return craft::announcing(craft::encoded(image, "JPEG"), 16000, 16000);
        },
        "photo", plainPhoto, Use(state.range(0)));
}

// 240 MB of chunks or segments that a picture does not need, after or within
// a plain picture: refused by their count or cut where the frame's blocks end.
constexpr qint64 kPadding = 240LL << 20;

void Picture_PngWith20MillionEmptyChunks(benchmark::State& state)
{
    hostile(
        state, "empty_idat_20m",
        [] { return craft::png(64, 64, 8, 0, false, craft::chunk("IDAT", {}).repeated(20000000)); }, "grey64",
        grey64, Use(state.range(0)));
}

// The plain photo with 240 MB of copies of one segment after its start.
QByteArray photoRepeating(const QByteArray& segment)
{
    return craft::repeating(plainPhoto(), segment, int(kPadding / segment.size()));
}

void Picture_JpegWith240MBOfTableRedefinitions(benchmark::State& state)
{
    hostile(
        state, "dqt_240mb", [] { return photoRepeating(craft::firstSegment(plainPhoto(), 0xDB)); }, "photo",
        plainPhoto, Use(state.range(0)));
}

void Picture_JpegWith240MBOfRestartSegments(benchmark::State& state)
{
    hostile(
        state, "dri_240mb", [] { return photoRepeating(craft::segment(0xDD, QByteArray(2, '\0'))); }, "photo",
        plainPhoto, Use(state.range(0)));
}

void Picture_JpegWith240MBInItsScanData(benchmark::State& state)
{
    hostile(
        state, "scan_240mb", [] { return craft::scanPadded(plainPhoto(), kPadding); }, "photo", plainPhoto,
        Use(state.range(0)));
}

// The same padding inside the scan of a photo whose frame is large enough
// that a loose bound a block would pass it.
void Picture_Jpeg3000With240MBInItsScanData(benchmark::State& state)
{
    hostile(
        state, "scan3000_240mb", [] { return craft::scanPadded(plainPhoto3000(), kPadding); }, "photo3000",
        plainPhoto3000, Use(state.range(0)));
}

// Padding within what a coder can write for the photo's blocks (53 MB):
// read, the decoder passing over it, from the input's own bytes.
void Picture_Jpeg3000With48MBInItsScanData(benchmark::State& state)
{
    hostile(
        state, "scan3000_48mb", [] { return craft::scanPadded(plainPhoto3000(), 48 << 20); }, "photo3000",
        plainPhoto3000, Use(state.range(0)));
}

// A photo of 3000x3000 of gently graded colours, as of a wall or the sky:
// the least coded data a block that a photo holds, so that padding costs
// the decoder most beside it. Sequential (4:2:0) or progressive.
QByteArray smoothPhoto3000(bool progressive)
{
    QImage image(3000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb(60 + x / 30, 90 + y / 40, 140 + (x + y) / 100);
    }
    return craft::encoded(image, "JPEG", progressive);
}
const auto smooth3000 = [] { return smoothPhoto3000(false); };
const auto smoothProgressive3000 = [] { return smoothPhoto3000(true); };

void Picture_SmoothJpeg3000With48MBInItsScanData(benchmark::State& state)
{
    hostile(
        state, "smooth3000_48mb", [] { return craft::scanPadded(smooth3000(), 48 << 20); }, "smooth3000", smooth3000,
        Use(state.range(0)));
}

void Picture_SmoothProgressiveJpeg3000With48MBInItsScanData(benchmark::State& state)
{
    hostile(
        state, "smoothprogressive3000_48mb", [] { return craft::scanPadded(smoothProgressive3000(), 48 << 20); },
        "smoothprogressive3000", smoothProgressive3000, Use(state.range(0)));
}

// Padding that brings the coded data to 16 bytes a block (the 4:2:0
// photo's 212,064 blocks), as much as the decoder is handed unwalked.
void Picture_SmoothJpeg3000PaddedUpToTheWalk(benchmark::State& state)
{
    hostile(
        state, "smooth3000_unwalked",
        [] {
            const QByteArray plain = smooth3000();
            const int scan = plain.lastIndexOf("\xFF\xDA");
            const int header = uchar(plain[scan + 2]) << 8 | uchar(plain[scan + 3]);
            const qint64 coded = plain.lastIndexOf("\xFF\xD9") - (scan + 2 + header);
            return craft::scanPadded(plain, 16 * 212064 - coded);
        },
        "smooth3000", smooth3000, Use(state.range(0)));
}

// 200 MB of fill bytes (0xFF) before the scan's marker.
QByteArray withFill(const QByteArray& jpeg)
{
    const int scan = jpeg.lastIndexOf("\xFF\xDA");
    return jpeg.left(scan) + QByteArray(200 << 20, '\xFF') + jpeg.mid(scan);
}

void Picture_JpegWith200MBOfFillBytes(benchmark::State& state)
{
    hostile(
        state, "fill_200mb", [] { return withFill(plainPhoto()); }, "photo", plainPhoto, Use(state.range(0)));
}

void Picture_Jpeg3000With200MBOfFillBytes(benchmark::State& state)
{
    hostile(
        state, "fill3000_200mb", [] { return withFill(plainPhoto3000()); }, "photo3000", plainPhoto3000,
        Use(state.range(0)));
}

// A photo of 3000x3000 of noise at the highest quality, arithmetic-coded,
// beside its Huffman-coded twin: refused, not decoded many times slower.
QImage noise3000()
{
    QImage image(3000, 3000, QImage::Format_RGB32);
    quint32 state = 7;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = state >> 8;
        }
    }
    return image;
}

// Honest photos whose coded data is dense enough to be walked: the walk's
// cost is what these pay over the decoder's own (each against itself).
QByteArray densePhoto3000(bool progressive, int quality)
{
    return craft::jpeg(QImage::fromData(plainPhoto3000()), {quality, progressive, false, false});
}

void Picture_DenseProgressiveJpeg3000(benchmark::State& state)
{
    const auto photo = [] {
        static const QByteArray bytes = densePhoto3000(true, 92);
        return bytes;
    };
    hostile(state, "denseprogressive3000", photo, "denseprogressive3000", photo, Use(state.range(0)));
}

void Picture_DenseJpeg3000(benchmark::State& state)
{
    const auto photo = [] {
        static const QByteArray bytes = densePhoto3000(false, 92);
        return bytes;
    };
    hostile(state, "dense3000", photo, "dense3000", photo, Use(state.range(0)));
}

void Picture_NoiseProgressiveJpeg3000(benchmark::State& state)
{
    const auto photo = [] {
        static const QByteArray bytes = craft::jpeg(noise3000(), {100, true, false, false});
        return bytes;
    };
    hostile(state, "noiseprogressive3000", photo, "noiseprogressive3000", photo, Use(state.range(0)));
}

void Picture_ArithmeticJpeg3000OfNoise(benchmark::State& state)
{
    hostile(
        state, "arithmetic3000", [] { return craft::jpeg(noise3000(), {100, false, true, false}); }, "noise3000",
        [] { return craft::jpeg(noise3000(), {100, false, false, false}); }, Use(state.range(0)));
}

// Fill bytes before each restart marker of the plain photo's scan: read as
// its twin is.
QByteArray restartPhoto3000(int fill)
{
    const QByteArray bytes = craft::jpeg(QImage::fromData(plainPhoto3000()), {90, false, false, false, 4});
    if (fill == 0)
        return bytes;
    QByteArray out;
    int from = 0;
    for (int at = bytes.indexOf('\xFF', bytes.indexOf("\xFF\xDA") + 2); at >= 0 && at + 1 < bytes.size();
         at = bytes.indexOf('\xFF', at + 2)) {
        const uchar next = uchar(bytes[at + 1]);
        if (next < 0xD0 || next > 0xD7)
            continue;
        out += bytes.mid(from, at - from) + QByteArray(fill, '\xFF');
        from = at;
    }
    return out + bytes.mid(from);
}

void Picture_Jpeg3000WithFillBeforeRestarts(benchmark::State& state)
{
    hostile(
        state, "restart3000_fill", [] { return restartPhoto3000(1); }, "restart3000",
        [] { return restartPhoto3000(0); }, Use(state.range(0)));
}

void useArguments(benchmark::internal::Benchmark* b, std::initializer_list<Use> uses)
{
    b->ArgName("use");
    for (const Use use : uses)
        b->Arg(int(use));
    b->Unit(benchmark::kMillisecond)->MinTime(tarvikMinTime(0.5));
}

// use: 0 camera thumbnail, 1 tile, 2 page photo.
BENCHMARK(Picture_GreyPng3000Inflating4GiB)->Apply([](auto* b) { useArguments(b, {Use::camera, Use::tile}); });
BENCHMARK(Picture_InterlacedGreyPng3000Inflating4GiB)->Apply([](auto* b) { useArguments(b, {Use::camera}); });
BENCHMARK(Picture_GreyPng8192Inflating16GiB)->Apply([](auto* b) { useArguments(b, {Use::page}); });
BENCHMARK(Picture_JpegPaddedWith40MBOfSegments)->Apply([](auto* b) { useArguments(b, {Use::tile, Use::page}); });
BENCHMARK(Picture_Png16BitRgba2400)->Apply([](auto* b) { useArguments(b, {Use::tile, Use::page}); });
BENCHMARK(Picture_PngSidesOf32Bits)->Apply([](auto* b) { useArguments(b, {Use::camera, Use::page}); });
BENCHMARK(Picture_PngProfileInflating4GiB)->Apply([](auto* b) { useArguments(b, {Use::camera}); });
BENCHMARK(Picture_PngTextChunksOf264MB)->Apply([](auto* b) { useArguments(b, {Use::camera}); });
BENCHMARK(Picture_Png16BitAtTheCap)->Apply([](auto* b) { useArguments(b, {Use::camera}); });
BENCHMARK(Picture_ProgressiveJpegAnnouncingTheCap)->Apply([](auto* b) { useArguments(b, {Use::camera}); });
BENCHMARK(Picture_GreyPng20000)->Apply([](auto* b) { useArguments(b, {Use::tile}); });
BENCHMARK(Picture_Jpeg16000)->Apply([](auto* b) { useArguments(b, {Use::page}); });
BENCHMARK(Picture_PngWith20MillionEmptyChunks)->Apply([](auto* b) { useArguments(b, {Use::tile, Use::page}); });
BENCHMARK(Picture_JpegWith240MBOfTableRedefinitions)->Apply([](auto* b) { useArguments(b, {Use::tile, Use::page}); });
BENCHMARK(Picture_JpegWith240MBOfRestartSegments)->Apply([](auto* b) { useArguments(b, {Use::tile, Use::page}); });
BENCHMARK(Picture_JpegWith240MBInItsScanData)->Apply([](auto* b) { useArguments(b, {Use::tile, Use::page}); });
BENCHMARK(Picture_Jpeg3000With240MBInItsScanData)->Apply([](auto* b) { useArguments(b, {Use::tile, Use::page}); });
BENCHMARK(Picture_Jpeg3000With48MBInItsScanData)->Apply([](auto* b) { useArguments(b, {Use::tile, Use::page}); });
BENCHMARK(Picture_SmoothJpeg3000With48MBInItsScanData)->Apply([](auto* b) { useArguments(b, {Use::tile, Use::page}); });
BENCHMARK(Picture_SmoothProgressiveJpeg3000With48MBInItsScanData)
    ->Apply([](auto* b) { useArguments(b, {Use::tile, Use::page}); });
BENCHMARK(Picture_SmoothJpeg3000PaddedUpToTheWalk)->Apply([](auto* b) { useArguments(b, {Use::tile, Use::page}); });
BENCHMARK(Picture_JpegWith200MBOfFillBytes)->Apply([](auto* b) { useArguments(b, {Use::tile, Use::page}); });
BENCHMARK(Picture_Jpeg3000With200MBOfFillBytes)->Apply([](auto* b) { useArguments(b, {Use::tile, Use::page}); });
BENCHMARK(Picture_ArithmeticJpeg3000OfNoise)->Apply([](auto* b) { useArguments(b, {Use::tile, Use::page}); });
BENCHMARK(Picture_DenseProgressiveJpeg3000)->Apply([](auto* b) { useArguments(b, {Use::tile, Use::page}); });
BENCHMARK(Picture_DenseJpeg3000)->Apply([](auto* b) { useArguments(b, {Use::tile, Use::page}); });
BENCHMARK(Picture_NoiseProgressiveJpeg3000)->Apply([](auto* b) { useArguments(b, {Use::tile}); });
BENCHMARK(Picture_Jpeg3000WithFillBeforeRestarts)->Apply([](auto* b) { useArguments(b, {Use::tile, Use::page}); });

} // namespace
