// Windowed real FFT against a bare FFTW real-to-complex plan of the same size,
// both planned with FFTW_ESTIMATE; the ratio of the two is what counts.

#include <QALDoa5/qalfft.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// The same deterministic signal feeds both benchmarks: two sinusoids with periods of about 17 and
// 4.8 samples.
std::vector<float> block(int n)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = std::sin(0.37f * static_cast<float>(i)) + 0.1f * std::cos(1.3f * static_cast<float>(i));
    return x;
}

void BM_WindowedFFT(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    QALFFTTrans t;
    t.init(n);
    std::vector<float> x = block(n);
    for (auto _ : state) {
        t.fftExecute(x.data(), n);
        benchmark::ClobberMemory();
    }
    // Items are input samples, so the rates can be compared across sizes.
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_BareFFTWr2c(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    float* in = fftwf_alloc_real(static_cast<size_t>(n));
    // A real transform of n samples has n / 2 + 1 distinct bins, 513 for n = 1024.
    fftwf_complex* out = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    fftwf_plan plan;
    {
        // FFTW's planner is not thread-safe, so making and destroying plans both take the shared
        // lock; fftwf_execute needs none.
        std::lock_guard<std::mutex> guard(qal_fftw_planner_lock());
        plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
    }
    std::vector<float> x = block(n);
    // Filled after planning, an order that would also hold with planner flags that overwrite the
    // arrays.
    std::copy(x.begin(), x.end(), in);
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
    {
        std::lock_guard<std::mutex> guard(qal_fftw_planner_lock());
        fftwf_destroy_plan(plan);
    }
    fftwf_free(out);
    fftwf_free(in);
}

} // namespace

BENCHMARK(BM_WindowedFFT)->Arg(1024)->Arg(2048)->Arg(4096)->Arg(8192);
BENCHMARK(BM_BareFFTWr2c)->Arg(1024)->Arg(2048)->Arg(4096)->Arg(8192);

BENCHMARK_MAIN();
