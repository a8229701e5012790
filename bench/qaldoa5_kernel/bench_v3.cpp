/*
 * Times a whole V3 frame against two yardsticks from the same process: a plain memory copy and a
 * float delay-and-sum over the same bins and cells. Both frame benchmarks draw on one V3Setup
 * built at first use, and the float one takes its spectrum from that V3's executeFFT. Each of them
 * sets the OpenMP thread count for its case and puts it back to the processor count at the end,
 * because the setting outlasts the benchmark. The steering build uses a rig and kernel of its own.
 */
#include <benchmark/benchmark.h>

#include "../common/bench_once.h"
#include "bench_threads.h"
#include <omp.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "QALDoa5/kernel/qaldoafreqbands.h"
#include "QALDoa5/kernel/qaldoaquantizev3.h"
#include "QALDoa5/qalfftwindow.h"
#include "bench_kernel_common.h"
#include "kernel/qaldoageometry.h"

namespace {

// One V3 at the defaults, built once for all cases (about 400 MB of steering).
struct V3Setup {
    // cfg points into the rig's own vectors, so the rig has to stay in place as long as the kernel
    // may read them; here both live in the same static object.
    BenchRig rig;
    QALDoaFreqBands bands{1024, 96000};
    QALDoaQuantizeV3 v3;
    mat2d_fp32* frame = benchFrame(128, 1024);
    mat2d_fp32* map = create_mat2d_fp32(64, 48);
    int bins = 0;

    V3Setup()
    {
        v3.doaInit(&rig.cfg);
        QALFFTWindow w(1024, Tukey, 0.0f, 0.0f, 0.2f);
        v3.updateFFTWin(w.data()->data, 1024);
        // Bins are 96000 / 1024 = 93.75 Hz apart, so this band covers roughly 213 bin spacings.
        bands.updateBands({{20000, 40000, 1}});
        bins = int(bands.data().size());
    }
    static V3Setup& get()
    {
        static V3Setup s;
        return s;
    }
};

// Copy bandwidth of the machine in the same run: bytes copied per second.
void BM_MemcpyBandwidth(benchmark::State& state)
{
    // 256 MiB, meant to be bounded by memory rather than cache. Filling both vectors touches their
    // pages before the timing starts.
    const size_t bytes = size_t(256) << 20;
    std::vector<char> a(bytes, 1), b(bytes, 0);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_MemcpyBandwidth)->Unit(benchmark::kMillisecond)->UseRealTime();

// V3 per frame at the defaults: steering bytes streamed per second and
// frames per second against real time.
void BM_V3Frame(benchmark::State& state)
{
    V3Setup& s = V3Setup::get();
    omp_set_num_threads(threadsOf(state));
    for (auto _ : state) {
        s.v3.executeDOA(s.frame, s.bands, s.map);
        benchmark::ClobberMemory();
    }
    // Two bytes per bin, microphone and cell: 214 bins give 214 * 2 * 128 * 3072, about 168 MB a
    // frame.
    const int64_t steerBytes = int64_t(s.bins) * 2 * 128 * 64 * 48;
    state.SetBytesProcessed(int64_t(state.iterations()) * steerBytes);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Frames per second divided by 93.75, so 187.5 fps shows as 2.
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()) / kRealTimeFps, benchmark::Counter::kIsRate);
    state.counters["threads"] = threadsOf(state);
    omp_set_num_threads(omp_get_num_procs());
}
// Wall time is used because the main thread's CPU time leaves out the work of the other OpenMP
// threads.
BENCHMARK(BM_V3Frame)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain float delay-and-sum over the same bins and cells, with float
// steering precomputed for the band only: what the 8-bit path saves.
struct FloatReference {
    std::vector<int> bins;
    // Flat array with 2 * M floats per cell and the cells of one bin side by side. At 214 bins it
    // takes about 673 MB, four times the 8-bit steering.
    std::vector<float> steer; // [bin][cell][cos M, sin M]
    std::vector<float> acc;
    int cells = 64 * 48;
    int M = 128;

    FloatReference()
    {
        V3Setup& s = V3Setup::get();
        for (const doaFreqInfo& e : s.bands.data())
            bins.push_back(e.bin);
        const float h = float(0.70710677 / std::tan(43.0 * std::numbers::pi / 180.0));
        const std::vector<float> phase = qalDoaFarFieldPhase(s.rig.cfg, 64, 48, h);
        steer.resize(bins.size() * size_t(cells) * size_t(2 * M));
#pragma omp parallel for schedule(dynamic, 1)
        // Each k writes only its own slice of steer, so the threads need no lock.
        for (size_t k = 0; k < bins.size(); ++k) {
            for (int p = 0; p < cells; ++p) {
                float* out = steer.data() + (k * size_t(cells) + size_t(p)) * size_t(2 * M);
                for (int m = 0; m < M; ++m) {
                    // The phase table holds the phase per unit of bin index, so one table serves
                    // all bins: bin 400 turns twice as far as bin 200.
                    const double ph = double(bins[k]) * phase[size_t(p * M + m)];
                    out[m] = float(std::cos(ph));
                    out[M + m] = float(std::sin(ph));
                }
            }
        }
        acc.resize(size_t(cells));
    }
    void run(mat2d_fp32* rows)
    {
        std::fill(acc.begin(), acc.end(), 0.0f);
#pragma omp parallel
        {
            // Each thread sums into its own map and adds it to acc once at the end, so the
            // critical section is entered once per thread and not once per bin.
            std::vector<float> local(size_t(cells), 0.0f);
#pragma omp for schedule(dynamic, 1)
            for (size_t k = 0; k < bins.size(); ++k) {
                // The row must hold at least 4 * M floats, 512 here: the first 2 * M give the real
                // sum and the next 2 * M the imaginary one, both against the same cosines and
                // sines.
                const float* x = rows->data[bins[k]];
                for (int p = 0; p < cells; ++p) {
                    const float* st = steer.data() + (k * size_t(cells) + size_t(p)) * size_t(2 * M);
                    float re = 0.0f, im = 0.0f;
                    for (int i = 0; i < 2 * M; ++i) {
                        re += x[i] * st[i];
                        im += x[2 * M + i] * st[i];
                    }
                    // Power is summed over the bins, so phase between bins has no effect on the
                    // map.
                    local[size_t(p)] += re * re + im * im;
                }
            }
#pragma omp critical(qaldoa_bench_acc)
            for (int p = 0; p < cells; ++p)
                acc[size_t(p)] += local[size_t(p)];
        }
    }
};

void BM_FloatDelayAndSumFrame(benchmark::State& state)
{
    V3Setup& s = V3Setup::get();
    // Built on the first call, before the timed loop, and kept for later calls.
    static FloatReference ref;
    omp_set_num_threads(threadsOf(state));
    s.v3.executeFFT(s.frame);
    for (auto _ : state) {
        // Timed along with the sum, so that this case starts from the raw frame as BM_V3Frame
        // does.
        s.v3.executeFFT(s.frame);
        ref.run(s.v3.getFFTMean());
        benchmark::DoNotOptimize(ref.acc.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ref.bins.size()) * 2 * 128 * 64 * 48 * 4);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()) / kRealTimeFps, benchmark::Counter::kIsRate);
    omp_set_num_threads(omp_get_num_procs());
}
BENCHMARK(BM_FloatDelayAndSumFrame)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Set-up: building the default steering from scratch.
void BM_V3SteeringBuild(benchmark::State& state)
{
    for (auto _ : state) {
        // Declared before v3 so that it outlives it; building and destroying both count in the
        // measured time.
        BenchRig rig;
        QALDoaQuantizeV3 v3;
        v3.doaInit(&rig.cfg);
    }
}
BENCHMARK(BM_V3SteeringBuild)->Unit(benchmark::kMillisecond)->Iterations(tarvikIterations(1))->UseRealTime();

} // namespace

BENCHMARK_MAIN();
