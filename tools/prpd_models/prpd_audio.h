#pragma once

// Synthetic partial-discharge audio at 96 kHz: white noise plus short
// ultrasonic pulses whose times are locked to the phase of the power grid.
// Used by the model generator and by the analysis tests, so that both see
// the same kinds of patterns.
//
// Patterns by kind (phases as fractions of a grid cycle):
//   - corona: pulses in one half cycle only;
//   - suspension (floating potential): pulses in both half cycles, half a
//     cycle apart, many per cycle at a stable phase (spread 0.025 to 0.04
//     of a cycle) and of equal size in both halves;
//   - along-surface: pulses in both halves, spread widely over the phase
//     (0.06 to 0.09 of a cycle) and of unequal size in the two halves.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace prpdsynth {

constexpr int kSampleRate = 96000;

// Uniform and normal numbers from mt19937 alone, so that the output does not
// depend on the standard library's distributions.
class Random
{
public:
    explicit Random(uint32_t seed) : m_engine(seed) {}
    double uniform() { return (m_engine() >> 8) * (1.0 / 16777216.0); }
    double uniform(double a, double b) { return a + (b - a) * uniform(); }
    double normal()
    {
        const double u1 = 1.0 - uniform();
        const double u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
    }

private:
    std::mt19937 m_engine;
};

enum class Kind { Corona, Suspension, AlongSurface };

struct Pattern
{
    double phase = 0.2;        // centre of the first cluster, fraction of a cycle
    double spread = 0.03;      // standard deviation of the pulse phases
    int pulsesPerHalf = 12;    // pulses per cluster and cycle
    double secondRatio = 1.0;  // size of the second cluster; 0 = none
    double amplitude = 0.1;    // pulse amplitude (full scale 1)
    double noise = 0.002;      // standard deviation of the white noise
};

inline Pattern prototype(Kind kind)
{
    Pattern p;
    switch (kind) {
    case Kind::Corona: p.spread = 0.03; p.secondRatio = 0.0; break;
    case Kind::Suspension: p.spread = 0.03; p.secondRatio = 1.0; break;
    case Kind::AlongSurface: p.spread = 0.075; p.secondRatio = 0.7; p.pulsesPerHalf = 16; break;
    }
    return p;
}

inline Pattern randomPattern(Kind kind, Random& rnd)
{
    Pattern p;
    p.phase = rnd.uniform(0.05, 0.45);
    p.amplitude = rnd.uniform(0.05, 0.3);
    p.noise = rnd.uniform(0.001, 0.004);
    switch (kind) {
    case Kind::Corona:
        p.spread = rnd.uniform(0.02, 0.06);
        p.pulsesPerHalf = static_cast<int>(rnd.uniform(8, 20));
        p.secondRatio = 0.0;
        break;
    case Kind::Suspension:
        p.spread = rnd.uniform(0.025, 0.04);
        p.pulsesPerHalf = static_cast<int>(rnd.uniform(10, 20));
        p.secondRatio = rnd.uniform(0.85, 1.0);
        break;
    case Kind::AlongSurface:
        p.spread = rnd.uniform(0.06, 0.09);
        p.pulsesPerHalf = static_cast<int>(rnd.uniform(10, 24));
        p.secondRatio = rnd.uniform(0.6, 0.9);
        break;
    }
    return p;
}

// `seconds` of audio on a grid of gridHz; pulse phases and sizes vary from
// cycle to cycle around the pattern.
inline std::vector<float> audio(const Pattern& p, double seconds, int gridHz, Random& rnd)
{
    const int length = static_cast<int>(seconds * kSampleRate);
    const double cycle = static_cast<double>(kSampleRate) / gridHz;
    std::vector<float> out(static_cast<size_t>(length));
    for (float& v : out)
        v = static_cast<float>(p.noise * rnd.normal());
    const int cycles = static_cast<int>(length / cycle) + 1;
    for (int c = 0; c < cycles; ++c) {
        for (int half = 0; half < 2; ++half) {
            const double size = half == 0 ? 1.0 : p.secondRatio;
            if (size <= 0.0)
                continue;
            for (int k = 0; k < p.pulsesPerHalf; ++k) {
                const double phase = p.phase + 0.5 * half + p.spread * rnd.normal();
                const long start = std::lround((c + phase) * cycle);
                const double a = p.amplitude * size * rnd.uniform(0.5, 1.0);
                // A damped ultrasonic ring of about 40 kHz.
                for (int i = 0; i < 16; ++i) {
                    const long at = start + i;
                    if (at >= 0 && at < length)
                        out[static_cast<size_t>(at)] +=
                            static_cast<float>(a * std::exp(-i / 3.0) * std::sin(2.0 * M_PI * 0.42 * i));
                }
            }
        }
    }
    return out;
}

} // namespace prpdsynth
