// A report mark of an 8000x6000 photo followed by 240 MiB of stuffed bytes
// (0xFF 0x00, data to a decoder) beside its honest twin: the paints of each
// at three sizes, on the window's thread ("worst_paint_ms": the longest of
// the three, a new size each), and the header each costs on the pool
// ("header_ms", with "scan_MB_read": what it looked at). The goal: the padded
// mark's paints within three times its twin's, its header within a small
// multiple of its twin's.

#include "pages/workpage/report/card/qal_markform.h"
#include "utils/picture/qal_picture_reader.h"

#include "../common/bench_once.h"
#include "../common/bench_widgets_main.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QThreadPool>

#include <algorithm>

namespace {

QByteArray photo8000()
{
    static const QByteArray bytes = [] {
        QImage image(8000, 6000, QImage::Format_RGB32);
        quint32 grain = 3;
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                grain = grain * 1664525u + 1013904223u;
                const int g = int(grain >> 28);
                line[x] = qRgb((x / 8 + g) % 256, (y / 8 + g) % 256, (x * y / 64 + g) % 256);
            }
        }
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "jpeg").write(image);
        return out;
    }();
    return bytes;
}

// The two files, written once a run and removed at its end. A run of the
// gate's (one iteration each) pads with 8 MiB alone.
struct MarkFiles {
    QString padded, twin;
    ~MarkFiles()
    {
        QFile::remove(padded);
        QFile::remove(twin);
    }
};

QString markFile(bool padded)
{
    static MarkFiles files;
    QString& path = padded ? files.padded : files.twin;
    if (path.isEmpty()) {
        path = QDir::temp().filePath(QStringLiteral("tarvik-bench-mark-%1-%2.jpg")
                                         .arg(padded ? "padded" : "twin")
                                         .arg(QCoreApplication::applicationPid()));
        const QByteArray jpeg = photo8000();
        const int end = jpeg.lastIndexOf("\xFF\xD9");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(jpeg.left(end));
            if (padded) {
                const QByteArray stuffed = QByteArray("\xFF\x00", 2).repeated(1 << 20);
                for (int i = 0; i < (tarvikBenchOnce() ? 4 : 120); ++i)
                    file.write(stuffed);
            }
            file.write(jpeg.mid(end));
        }
    }
    return path;
}

void paintAtThreeSizes(benchmark::State& state, bool padded)
{
    const QString path = markFile(padded);
    double worst = 0;
    int size = 0;
    for (auto _ : state) {
        QALMarkFormWidget mark(path);
        mark.show();
        for (const QSize& at : {QSize(240, 160), QSize(480, 320), QSize(960, 640)}) {
            // A new size each iteration, as a zoom gives; painted through
            // its paint event, as the window paints it.
            mark.resize(at + QSize(size % 7, size % 5));
            ++size;
            QImage shot(mark.size(), QImage::Format_ARGB32_Premultiplied);
            QElapsedTimer t;
            t.start();
            mark.render(&shot);
            worst = std::max(worst, t.nsecsElapsed() / 1e6);
            benchmark::DoNotOptimize(shot.constBits());
            // The read of this size lands before the next: that one paints
            // the picture read (or its placeholder) scaled.
            state.PauseTiming();
            QALPictureReader::pool()->waitForDone();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    }
    state.counters["worst_paint_ms"] = worst;
}

void header(benchmark::State& state, bool padded)
{
    const QString path = markFile(padded);
    double best = 1e9;
    qint64 read = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const QALPictureHeader h = QALPictureReader::headerOfFile(path, QALPictureBudget::tile());
        best = std::min(best, t.nsecsElapsed() / 1e6);
        read = h.scanBytesRead;
        benchmark::DoNotOptimize(h.size);
    }
    state.counters["header_ms"] = best;
    state.counters["scan_MB_read"] = double(read) / (1 << 20);
}

void Mark_TwinPaintsAtThreeSizes(benchmark::State& state) { paintAtThreeSizes(state, false); }
void Mark_PaddedPaintsAtThreeSizes(benchmark::State& state) { paintAtThreeSizes(state, true); }
void Mark_TwinHeader(benchmark::State& state) { header(state, false); }
void Mark_PaddedHeader(benchmark::State& state) { header(state, true); }

BENCHMARK(Mark_TwinPaintsAtThreeSizes)->Unit(benchmark::kMillisecond)->Iterations(tarvikIterations(3));
BENCHMARK(Mark_PaddedPaintsAtThreeSizes)->Unit(benchmark::kMillisecond)->Iterations(tarvikIterations(3));
BENCHMARK(Mark_TwinHeader)->Unit(benchmark::kMillisecond)->Iterations(tarvikIterations(3));
BENCHMARK(Mark_PaddedHeader)->Unit(benchmark::kMillisecond)->Iterations(tarvikIterations(3));

} // namespace

int main(int argc, char** argv) { return tarvikWidgetsBenchMain(argc, argv); }
