/*
 * Times the V4 kernel's frame and front end, a distance query and a picked-up block, with bare
 * FFTW transforms beside them as lower bounds. The frame, front-end and distance cases share one
 * V4Setup, built at first use; the pickup case makes its own rig. The distance query works on the
 * spectrum that V4's executeFFT produces, so that call has to come first. Cases that change the
 * OpenMP thread count put it back to the processor count when they end.
 */
#include <benchmark/benchmark.h>
#include <omp.h>

#include "bench_threads.h"

#include <mutex>
#include <vector>

#include "QALDoa5/kernel/qaldoadistance.h"
#include "QALDoa5/kernel/qaldoafreqbands.h"
#include "QALDoa5/kernel/qaldoapickup.h"
#include "QALDoa5/kernel/qaldoaquantizev4.h"
#include "QALDoa5/qalfft.h"
#include "QALDoa5/qalfftwindow.h"
#include "bench_kernel_common.h"

namespace {

struct V4Setup {
    BenchRig rig;
    QALDoaFreqBands bands{1024, 96000};
    QALDoaQuantizeV4 v4;
    mat2d_fp32* frame = benchFrame(128, 1024);
    mat2d_fp32* map = create_mat2d_fp32(64, 48);
    int bins = 0;

    V4Setup()
    {
        // Set before doaInit, which is handed this configuration.
        rig.cfg.doaVersion = 4;
        v4.doaInit(&rig.cfg);
        QALFFTWindow w(1024, Tukey, 0.0f, 0.0f, 0.2f);
        v4.updateFFTWin(w.data()->data, 1024);
        bands.updateBands({{20000, 40000, 1}});
        bins = int(bands.data().size());
    }
    static V4Setup& get()
    {
        static V4Setup s;
        return s;
    }
};

// The lower bound of one V4 bin: a bare 66 x 66 complex FFT.
void BM_Bare66x66Fft(benchmark::State& state)
{
    const int G = 66;
    fftwf_complex* in = fftwf_alloc_complex(G * G);
    fftwf_complex* out = fftwf_alloc_complex(G * G);
    // Filling before planning works because FFTW_ESTIMATE leaves the arrays untouched;
    // FFTW_MEASURE would overwrite them.
    for (int i = 0; i < G * G; ++i) {
        in[i][0] = float(i % 7);
        in[i][1] = 0.0f;
    }
    fftwf_plan plan;
    {
        std::lock_guard<std::mutex> g(qal_fftw_planner_lock());
        plan = fftwf_plan_dft_2d(G, G, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
    }
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    {
        std::lock_guard<std::mutex> g(qal_fftw_planner_lock());
        fftwf_destroy_plan(plan);
    }
    fftwf_free(in);
    fftwf_free(out);
}
BENCHMARK(BM_Bare66x66Fft)->Unit(benchmark::kMicrosecond);

// V4 per frame at the defaults (214 bins); time per bin is the frame time
// divided by the bins, on one core against the bare FFT above.
void BM_V4Frame(benchmark::State& state)
{
    V4Setup& s = V4Setup::get();
    omp_set_num_threads(threadsOf(state));
    for (auto _ : state) {
        s.v4.executeDOA(s.frame, s.bands, s.map);
        benchmark::ClobberMemory();
    }
    // The inverted rate is time / (frames * bins * 1e-6), which is microseconds per bin: a 10 ms
    // frame with 214 bins gives about 46.7.
    state.counters["us_per_bin"] =
        benchmark::Counter(double(state.iterations()) * s.bins * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()) / kRealTimeFps, benchmark::Counter::kIsRate);
    state.counters["threads"] = threadsOf(state);
    omp_set_num_threads(omp_get_num_procs());
}
BENCHMARK(BM_V4Frame)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Front end: window, 128 real FFTs and the spectrum rows, against the 128
// bare r2c transforms alone.
void BM_FrontEndFft(benchmark::State& state)
{
    V4Setup& s = V4Setup::get();
    // One thread, to match the serial loop over the plans in BM_Bare128R2C.
    omp_set_num_threads(1);
    for (auto _ : state) {
        s.v4.executeFFT(s.frame);
        benchmark::ClobberMemory();
    }
    omp_set_num_threads(omp_get_num_procs());
}
BENCHMARK(BM_FrontEndFft)->Unit(benchmark::kMicrosecond);

void BM_Bare128R2C(benchmark::State& state)
{
    const int n = 1024;
    std::vector<float*> in(128);
    std::vector<fftwf_complex*> out(128);
    std::vector<fftwf_plan> plans(128);
    for (int m = 0; m < 128; ++m) {
        in[size_t(m)] = fftwf_alloc_real(n);
        out[size_t(m)] = fftwf_alloc_complex(n / 2 + 1);
        for (int t = 0; t < n; ++t)
            in[size_t(m)][t] = float((t * 7 + m) % 13);
        // The guard lasts to the end of this loop pass, so it covers the planning but not the
        // allocation and filling above.
        std::lock_guard<std::mutex> g(qal_fftw_planner_lock());
        plans[size_t(m)] = fftwf_plan_dft_r2c_1d(n, in[size_t(m)], out[size_t(m)], FFTW_ESTIMATE);
    }
    // The 128 plans run one after another on separate buffers, so one iteration stands for one
    // frame's worth of microphones.
    for (auto _ : state) {
        for (fftwf_plan p : plans)
            fftwf_execute(p);
        benchmark::ClobberMemory();
    }
    for (int m = 0; m < 128; ++m) {
        {
            // Only the plan's destruction needs the planner lock; the buffers are freed after it
            // is released.
            std::lock_guard<std::mutex> g(qal_fftw_planner_lock());
            fftwf_destroy_plan(plans[size_t(m)]);
        }
        fftwf_free(in[size_t(m)]);
        fftwf_free(out[size_t(m)]);
    }
}
BENCHMARK(BM_Bare128R2C)->Unit(benchmark::kMicrosecond);

// One distance query (214 bins, 11 x 11 grid) against the frame budget.
void BM_DistanceQuery(benchmark::State& state)
{
    V4Setup& s = V4Setup::get();
    static QALDoaDistance distance;
    // Runs once, at the first case, and later thread counts reuse the result. The configuration
    // belongs to the static V4Setup, so it stays valid between cases.
    static bool ready = distance.initDistance(&s.rig.cfg);
    omp_set_num_threads(threadsOf(state));
    // Done once outside the loop, so the figure is the query alone. Cell 32, 24 below is the
    // middle of the 64 x 48 grid.
    s.v4.executeFFT(s.frame);
    float dist = 0.0f;
    for (auto _ : state)
        benchmark::DoNotOptimize(distance.executeDoa(s.v4.getFFTMean(), s.bands, {0.0f, 32, 24}, dist));
    // 1024 samples at 96 kHz last 10.67 ms, the time one frame leaves for the work.
    state.counters["frame_budget_ms"] = 10.67;
    // Reported as 1 or 0, so a failed initDistance shows beside the timing.
    state.counters["ready"] = ready;
    omp_set_num_threads(omp_get_num_procs());
}
BENCHMARK(BM_DistanceQuery)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// One picked-up block (214 bins) against the frame budget.
void BM_PickupBlock(benchmark::State& state)
{
    BenchRig rig;
    QALDoaFreqBands bands(1024, 96000);
    bands.updateBands({{20000, 40000, 1}});
    QALDoaPickup pickup;
    pickup.initPickup(&rig.cfg);
    // Two frames with different noise; k++ & 1 picks 0, 1, 0, 1, so consecutive blocks are not
    // identical.
    mat2d_fp32* frames[2] = {benchFrame(128, 1024, 1), benchFrame(128, 1024, 2)};
    vec_fp32* out = create_vec_fp32(1024);
    omp_set_num_threads(threadsOf(state));
    int k = 0;
    for (auto _ : state) {
        pickup.executePickup(frames[k++ & 1], bands, out);
        benchmark::DoNotOptimize(out->data);
    }
    state.counters["frame_budget_ms"] = 10.67;
    omp_set_num_threads(omp_get_num_procs());
    destroy_vec_fp32(out);
    destroy_mat2d_fp32(frames[0]);
    destroy_mat2d_fp32(frames[1]);
}
BENCHMARK(BM_PickupBlock)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
