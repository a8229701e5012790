#pragma once

#include <cstdlib>

// With TARVIK_BENCH_ONCE set, every benchmark runs one iteration: the gate
// checks that each one runs and reports no error, while its figures come
// from runs of their own.
inline bool tarvikBenchOnce()
{
    static const bool once = std::getenv("TARVIK_BENCH_ONCE") != nullptr;
    return once;
}

inline int tarvikIterations(int n) { return tarvikBenchOnce() ? 1 : n; }

// A minimum time that one iteration always exceeds in the gate's runs.
inline double tarvikMinTime(double seconds) { return tarvikBenchOnce() ? 1e-6 : seconds; }
