#include "prpd/qalprpdclassifier.h"

#include <cmath>

namespace {

constexpr int kN = QALPrpdClassifier::kCycleLength;

float rms(const float* v, int n)
{
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += v[i] * v[i];
    return std::sqrt(sum / static_cast<float>(n));
}

float variance(const float* v, int n, float mean)
{
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) {
        const double d = static_cast<double>(v[i]) - mean;
        sum += static_cast<float>(d * d);
    }
    return sum / static_cast<float>(n);
}

// Sum of (v - mean)^power over n times sqrt(var)^power, with the powers in
// double precision and the sum in single precision.
float normalisedMoment(const float* v, int n, float mean, float var, int power)
{
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += static_cast<float>(std::pow(static_cast<double>(v[i]) - mean, power));
    const float sd = static_cast<float>(std::sqrt(static_cast<double>(var)));
    const float scale = static_cast<float>(std::pow(static_cast<double>(sd), power));
    return sum / (static_cast<float>(n) * scale);
}

} // namespace

void QALPrpdClassifier::loadModels(const std::string& folder)
{
    m_model1.load(folder + "/SVM1.txt");
    m_model2.load(folder + "/SVM2.txt", kFeatureCount);
}

QALPrpdClassifier::CycleStats QALPrpdClassifier::cycleStats(const float* frame)
{
    CycleStats s;
    std::array<float, kN> avg{};
    for (int k = 0; k < kN; ++k)
        avg[k] = (frame[k] + frame[k + kN] + frame[k + 2 * kN]) / 3.0f;
    s.max = avg[0];
    s.min = avg[0];
    for (int k = 1; k < kN; ++k) {
        if (avg[k] > s.max)
            s.max = avg[k];
        if (avg[k] < s.min)
            s.min = avg[k];
    }
    for (int k = 0; k < kN; ++k)
        s.norm[k] = (avg[k] - s.min) / (s.max - s.min);

    const float* norm = s.norm.data();
    const float r = rms(norm, kN);
    const float m = r / static_cast<float>(kN);
    const float var = variance(norm, kN, m);
    float absSum = 0.0f;
    for (int k = 0; k < kN; ++k)
        absSum += std::fabs(norm[k]);
    s.features = {var, normalisedMoment(norm, kN, m, var, 3), normalisedMoment(norm, kN, m, var, 4) - 3.0f,
                  r / (absSum / static_cast<float>(kN))};
    return s;
}

QALPrpdClassifier::Decision QALPrpdClassifier::classify(const Features& x) const
{
    // A decision that is not a number (a flat cycle) is not positive.
    return m_model2.decision(x.data()) > 0.0f ? Suspension : AlongSurface;
}
