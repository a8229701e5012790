/*
 * Converts float rows to signed bytes under one factor per row, chosen so that the row's largest
 * magnitude lands on 127. The factor is computed first and then passed to the row quantiser; a
 * factor of 0 turns the whole row into zeros.
 */
#pragma once

#include <cmath>
#include <cstdint>

// Row-level helpers shared by the beamformers.

// 127 / largest magnitude, 0 for a row without a finite non-zero value.
inline float qalQuantScale(const float* x, int n)
{
    float peak = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float a = std::fabs(x[i]);
        // A NaN fails the comparison and is skipped, while an infinity stays in peak and is caught
        // below.
        peak = a > peak ? a : peak;
    }
    if (!(peak > 0.0f) || !std::isfinite(peak))
        return 0.0f;
    return 127.0f / peak;
}

inline int8_t qalQuantValue(float x, float s)
{
    const float v = std::round(x * s);
    // Only NaN differs from itself; casting it to int8_t would be undefined.
    if (!(v == v))
        return 0;
    if (v > 127.0f)
        return 127;
    if (v < -127.0f)
        return -127;
    return int8_t(v);
}

inline void qalQuantRow(const float* x, int n, float s, int8_t* q)
{
    for (int i = 0; i < n; ++i)
        q[i] = qalQuantValue(x[i], s);
}

// Factors 2 and 4 give 0.125; a zero factor gives 0 instead of infinity.
inline float qalDequantScale(float a, float b)
{
    const float p = a * b;
    if (!(p != 0.0f) || !std::isfinite(p))
        return 0.0f;
    return 1.0f / p;
}

inline float qalPower(const float* x, unsigned n)
{
    float s = 0.0f;
    for (unsigned i = 0; i < n; ++i)
        s += x[i] * x[i];
    return s;
}
