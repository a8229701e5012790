#pragma once

#include <benchmark/benchmark.h>
#include <omp.h>

// The thread count of a case: its argument, or every processor for 0.
inline int threadsOf(const benchmark::State& state)
{
    return state.range(0) > 0 ? int(state.range(0)) : omp_get_num_procs();
}
