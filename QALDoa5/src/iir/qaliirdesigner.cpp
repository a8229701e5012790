/*
 * Computes the coefficients of second-order filter sections from a frequency, a quality factor, a
 * gain and a sample rate. Each create method takes the shared terms from prewarp, builds six raw
 * coefficients and has normalised divide them by a0, so the result always carries a0 = 1. The gain
 * has no effect on the low-pass and high-pass sections.
 */
#include <QALDoa5/iir/qaliirdesigner.h>

#include <cmath>

namespace {

struct Prewarp {
    float c;
    float s;
    float alpha;
    float A;
};

Prewarp prewarp(float f0, float q, float gainDb, float fs)
{
    const float w0 = static_cast<float>(2.0 * 3.14159265358979323846 * static_cast<double>(f0) / static_cast<double>(fs));
    Prewarp p;
    p.c = static_cast<float>(std::cos(static_cast<double>(w0)));
    p.s = static_cast<float>(std::sin(static_cast<double>(w0)));
    p.alpha = p.s / (2.f * q);
    // Dividing by 40 rather than 20 gives the square root of the amplitude gain: 20 dB gives A =
    // 3.16, and the sections below reach A * A = 10.
    p.A = static_cast<float>(std::pow(10.0, static_cast<double>(gainDb) / 40.0));
    return p;
}

IIRCoef_t normalised(float b0, float b1, float b2, float a0, float a1, float a2)
{
    return IIRCoef_t{b0 / a0, b1 / a0, b2 / a0, 1.f, a1 / a0, a2 / a0};
}

} // namespace

IIRCoef_t QALIIRDesigner::createLowPass(float f0, float q, float gainDb, float fs)
{
    const Prewarp p = prewarp(f0, q, gainDb, fs);
    const float b = (1.f - p.c) / 2.f;
    // Gain is 1 at zero frequency. With f0 = fs / 4 and q = 0.5, c is 0 and alpha 1, giving b =
    // 0.25, 0.5, 0.25 and a1 = a2 = 0.
    return normalised(b, 1.f - p.c, b, 1.f + p.alpha, -2.f * p.c, 1.f - p.alpha);
}

IIRCoef_t QALIIRDesigner::createHighPass(float f0, float q, float gainDb, float fs)
{
    const Prewarp p = prewarp(f0, q, gainDb, fs);
    const float b = (1.f + p.c) / 2.f;
    return normalised(b, -(1.f + p.c), b, 1.f + p.alpha, -2.f * p.c, 1.f - p.alpha);
}

IIRCoef_t QALIIRDesigner::createLowShift(float f0, float q, float gainDb, float fs)
{
    const Prewarp p = prewarp(f0, q, gainDb, fs);
    const float A = p.A;
    const float k = 2.f * std::sqrt(A) * p.alpha;
    return normalised(A * ((A + 1.f) - (A - 1.f) * p.c + k),
                      2.f * A * ((A - 1.f) - (A + 1.f) * p.c),
                      A * ((A + 1.f) - (A - 1.f) * p.c - k),
                      (A + 1.f) + (A - 1.f) * p.c + k,
                      -2.f * ((A - 1.f) + (A + 1.f) * p.c),
                      (A + 1.f) + (A - 1.f) * p.c - k);
}

IIRCoef_t QALIIRDesigner::createHighShift(float f0, float q, float gainDb, float fs)
{
    const Prewarp p = prewarp(f0, q, gainDb, fs);
    const float A = p.A;
    const float k = 2.f * std::sqrt(A) * p.alpha;
    return normalised(A * ((A + 1.f) + (A - 1.f) * p.c + k),
                      -2.f * A * ((A - 1.f) + (A + 1.f) * p.c),
                      A * ((A + 1.f) + (A - 1.f) * p.c - k),
                      (A + 1.f) - (A - 1.f) * p.c + k,
                      2.f * ((A - 1.f) - (A + 1.f) * p.c),
                      (A + 1.f) - (A - 1.f) * p.c - k);
}

IIRCoef_t QALIIRDesigner::createNotch(float f0, float q, float gainDb, float fs)
{
    const Prewarp p = prewarp(f0, q, gainDb, fs);
    // Changes the level around f0 by gainDb, reaching A * A at f0 itself. At 0 dB numerator and
    // denominator are equal and the signal passes unchanged.
    return normalised(1.f + p.alpha * p.A, -2.f * p.c, 1.f - p.alpha * p.A,
                      1.f + p.alpha / p.A, -2.f * p.c, 1.f - p.alpha / p.A);
}
