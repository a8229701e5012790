#pragma once

#include "prpd/qalsvmmodel.h"

#include <array>
#include <string>

// Decides between along-surface and suspension discharge for a PRPD frame
// whose twice-per-cycle component is at least as strong as the once-per-cycle
// one. The frame is reduced to four shape features of its mean cycle, which
// model 2 ("SVM2.txt") classifies; model 1 ("SVM1.txt") is read and kept.
class QALPrpdClassifier
{
public:
    static constexpr int kCycleLength = 240;
    static constexpr int kFeatureCount = 4;
    enum Decision { AlongSurface = 2, Suspension = 3 };

    // Feature vector order: variance, skewness, kurtosis, shape factor.
    using Features = std::array<float, kFeatureCount>;

    struct CycleStats
    {
        float max = 0.0f;
        float min = 0.0f;
        // The first `length` values are the cycle.
        std::array<float, kCycleLength> norm{};
        int length = kCycleLength;
        Features features{};
    };

    // Reads folder + "/SVM1.txt" and folder + "/SVM2.txt".
    void loadModels(const std::string& folder);

    // The mean of the first three cycles of the frame (rows of cycleLength
    // values: 240 at 50 Hz, 200 at 60 Hz; the frame needs three of them),
    // normalised to 0..1, and its features. The moments are centred on
    // rms / cycleLength, which the shipped models are trained with.
    static CycleStats cycleStats(const float* frame, int cycleLength = kCycleLength);
    static Features features(const float* frame, int cycleLength = kCycleLength)
    {
        return cycleStats(frame, cycleLength).features;
    }
    Decision classify(const Features& x) const;

    QALSvmModel& model1() { return m_model1; }
    QALSvmModel& model2() { return m_model2; }
    const QALSvmModel& model2() const { return m_model2; }

private:
    QALSvmModel m_model1;
    QALSvmModel m_model2;
};
