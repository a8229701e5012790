// Four voice-mark lines built on the window's thread, as a result card builds
// them, beside the same four lines each joined by the player opened on its
// file there (what a line did when it opened its player as it was built):
// - max_line_ms: the longest a single line held the window's thread;
// - line_ms: the mean.
// The first line of the process carries the media system's start in the twin
// that opens players; both run in the same process, in this order.

#include "utils/audioPlayer/qal_audio_player.h"
#include "utils/qal_logger.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaPlayer>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include "../common/bench_once.h"
#include "../common/bench_widgets_main.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kLines = 4;

// Two seconds of 16-bit silence at 16 kHz.
QByteArray silentWav()
{
    const quint32 rate = 16000, dataBytes = rate * 2 * 2;
    QByteArray h(44, '\0');
    auto put16 = [&h](int at, quint16 v) { qToLittleEndian(v, h.data() + at); };
    auto put32 = [&h](int at, quint32 v) { qToLittleEndian(v, h.data() + at); };
    memcpy(h.data(), "RIFF", 4);
    put32(4, 36 + dataBytes);
    memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, rate);
    put32(28, rate * 2);
    put16(32, 2);
    put16(34, 16);
    memcpy(h.data() + 36, "data", 4);
    put32(40, dataBytes);
    return h + QByteArray(int(dataBytes), '\0');
}

struct Marks {
    QTemporaryDir dir;
    QStringList files;
    Marks()
    {
        const QByteArray wav = silentWav();
        for (int i = 0; i < kLines; ++i) {
            files << dir.filePath(QStringLiteral("m%1.wav").arg(i));
            QFile f(files.back());
            f.open(QIODevice::WriteOnly);
            f.write(wav);
        }
    }
};

void settle()
{
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void buildLines(benchmark::State& state, bool openAtBuild)
{
    Marks marks;
    qint64 longest = 0, total = 0, lines = 0;
    for (auto _ : state) {
        QWidget row;
        std::vector<std::unique_ptr<QMediaPlayer>> opened;
        for (const QString& f : marks.files) {
            QElapsedTimer held;
            held.start();
            new QALAudioPlayer(f, 40, 200, &row);
            if (openAtBuild) {
                opened.push_back(std::make_unique<QMediaPlayer>());
                opened.back()->setNotifyInterval(100);
                opened.back()->setMedia(QUrl::fromLocalFile(f));
            }
            const qint64 ns = held.nsecsElapsed();
            longest = std::max(longest, ns);
            total += ns;
            ++lines;
        }
        state.PauseTiming();
        settle();
        opened.clear();
        state.ResumeTiming();
    }
    state.counters["max_line_ms"] = double(longest) / 1e6;
    state.counters["line_ms"] = lines ? double(total) / double(lines) / 1e6 : 0.0;
}

void BM_VoiceLinesBuilt(benchmark::State& state) { buildLines(state, false); }
void BM_VoiceLinesOpenedAtBuild(benchmark::State& state) { buildLines(state, true); }

} // namespace

BENCHMARK(BM_VoiceLinesBuilt)->Unit(benchmark::kMillisecond)->Iterations(tarvikIterations(10));
BENCHMARK(BM_VoiceLinesOpenedAtBuild)->Unit(benchmark::kMillisecond)->Iterations(tarvikIterations(10));

int main(int argc, char** argv)
{
    return tarvikWidgetsBenchMain(argc, argv);
}
