// The waveform and spectrogram pictures beside what they cannot do without:
// the waveform beside one min/max pass over the same samples, the spectrogram
// beside the bare FFTW transforms of the same blocks plus one image fill.
// The ratio of each pair is what counts.
//
// The spectrogram of the one-second window colours the spectra the record
// holds already (Spectrogram_ColoursOnly); shorter power-scene slices are
// read, transformed by the shared transform and coloured (Spectrogram_Picture,
// measured here over one second to compare with the baseline).

#include "devices/imager/data/qal_data_tools.h"
#include "charts/qal_spectrogram_chart.h"
#include "charts/qal_waveform_chart.h"
#include "utils/qal_logger.h"

#include <QALDoa5/qalfft.h>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

constexpr int kColumns = 1000;
// A view whose plot is 1000 px wide (left 40, right W - 16).
const QSize kView(kColumns + 56, 400);

QVector<float> signal(int sampleRate, double seconds)
{
    const int n = int(sampleRate * seconds);
    QVector<float> s(n);
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / sampleRate;
        s[i] = float(0.3 * std::sin(2 * M_PI * 1000 * t) + 0.2 * std::sin(2 * M_PI * 23000 * t) +
                     ((i * 2654435761u) % 1000) * 1e-4);
    }
    return s;
}

// Slices: 20 mains periods of 50 Hz at 96 kHz, one second at 96 and 208 kHz.
QVector<float> sliceFor(int index)
{
    switch (index) {
    case 0:
        return signal(96000, 0.4);
    case 1:
        return signal(96000, 1.0);
    default:
        return signal(208000, 1.0);
    }
}

const char* sliceName(int index)
{
    static const char* const names[] = {"20T_96k", "1s_96k", "1s_208k"};
    return names[index];
}

void Waveform_MinMaxPass(benchmark::State& state)
{
    const QVector<float> s = sliceFor(int(state.range(0)));
    const qsizetype n = s.size();
    std::vector<float> lo(kColumns), hi(kColumns);
    for (auto _ : state) {
        for (qsizetype c = 0; c < kColumns; ++c) {
            const qsizetype i0 = c * n / kColumns, i1 = (c + 1) * n / kColumns;
            float mn = s[i0], mx = s[i0];
            for (qsizetype i = i0 + 1; i < i1; ++i) {
                mn = std::min(mn, s[i]);
                mx = std::max(mx, s[i]);
            }
            lo[std::size_t(c)] = mn;
            hi[std::size_t(c)] = mx;
        }
        benchmark::DoNotOptimize(lo.data());
        benchmark::DoNotOptimize(hi.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(sliceName(int(state.range(0))));
}

void Waveform_Picture(benchmark::State& state)
{
    QALWaveformInput in;
    in.samples = sliceFor(int(state.range(0)));
    in.sampleRate = state.range(0) == 2 ? 208000 : 96000;
    for (auto _ : state) {
        QALChartPicture pic = QALWaveformChart::picture(in, kView);
        benchmark::DoNotOptimize(pic.polylines.data());
    }
    state.SetLabel(sliceName(int(state.range(0))));
}

// One second at 96 kHz in blocks of 1024 samples.
constexpr int kBlock = 1024;

void Spectrogram_BareFFTAndFill(benchmark::State& state)
{
    const QVector<float> s = signal(96000, 1.0);
    const int blocks = int(s.size() / kBlock);
    float* in = fftwf_alloc_real(kBlock);
    fftwf_complex* out = fftwf_alloc_complex(kBlock / 2 + 1);
    fftwf_plan plan;
    {
        // The planner is not thread-safe: plans are made under the process's one lock.
        std::lock_guard lock(qal_fftw_planner_lock());
        plan = fftwf_plan_dft_r2c_1d(kBlock, in, out, FFTW_ESTIMATE);
    }
    QImage image(blocks, kBlock / 2 + 1, QImage::Format_RGB32);
    for (auto _ : state) {
        for (int b = 0; b < blocks; ++b) {
            std::copy_n(s.constData() + qsizetype(b) * kBlock, kBlock, in);
            fftwf_execute(plan);
            benchmark::DoNotOptimize(out);
        }
        image.fill(Qt::black);
        benchmark::DoNotOptimize(image.bits());
        benchmark::ClobberMemory();
    }
    {
        std::lock_guard lock(qal_fftw_planner_lock());
        fftwf_destroy_plan(plan);
    }
    fftwf_free(out);
    fftwf_free(in);
}

void Spectrogram_Picture(benchmark::State& state)
{
    const QVector<float> s = signal(96000, 1.0);
    for (auto _ : state) {
        const QALSpectrogramData d =
            QALSpectrogramPainter::bandImage(convertFFTwithData(QALAcquisitionCardSamplesType::k96000, s));
        benchmark::DoNotOptimize(d.bands.constBits());
    }
}

} // namespace

BENCHMARK(Waveform_MinMaxPass)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(Waveform_Picture)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(Spectrogram_BareFFTAndFill)->Unit(benchmark::kMicrosecond);
BENCHMARK(Spectrogram_Picture)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen"); // label widths need fonts, not a screen
    QApplication app(argc, argv);
    // Debug lines of the transform are not what is measured.
    QALLoggerManager::setConsoleSink([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
// The two halves of the spectrogram's work: the shared transform, and the
// colours (all the view does for the record's own one-second window).
namespace {
void Spectrogram_SharedTransformOnly(benchmark::State& state)
{
    const QVector<float> s = signal(96000, 1.0);
    for (auto _ : state) {
        auto r = convertFFTwithData(QALAcquisitionCardSamplesType::k96000, s);
        benchmark::DoNotOptimize(r.data());
    }
}
void Spectrogram_ColoursOnly(benchmark::State& state)
{
    const auto r = convertFFTwithData(QALAcquisitionCardSamplesType::k96000, signal(96000, 1.0));
    for (auto _ : state) {
        auto d = QALSpectrogramPainter::bandImage(r);
        benchmark::DoNotOptimize(d.bands.constBits());
    }
}
} // namespace
BENCHMARK(Spectrogram_SharedTransformOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(Spectrogram_ColoursOnly)->Unit(benchmark::kMicrosecond);
