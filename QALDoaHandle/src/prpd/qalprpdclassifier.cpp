/*
 * Reduces the first three cycles of a frame to four shape features and lets the second model
 * choose between suspension and along-surface discharge. loadModels has to come before classify.
 * If loading leaves the second model empty, its decision is 0, which counts as along-surface.
 */
#include "prpd/qalprpdclassifier.h"

#include "QALDoaHandle/qalblas.h"

namespace {

constexpr int kN = QALPrpdClassifier::kCycleLength;

} // namespace



void QALPrpdClassifier::loadModels(const std::string& folder)
{
    m_model1.load(folder + "/SVM1.txt");
    // classify hands over exactly kFeatureCount values, so support vectors of another length must
    // be refused here.
    m_model2.load(folder + "/SVM2.txt", kFeatureCount);
}

QALPrpdClassifier::CycleStats QALPrpdClassifier::cycleStats(const float* frame, int cycleLength)
{
    CycleStats s;
    // Lengths outside 1 to 239 become 240, which also keeps the arrays in bounds.
    const int n = cycleLength > 0 && cycleLength < kN ? cycleLength : kN;
    s.length = n;
    std::array<float, kN> avg{};
    for (int k = 0; k < n; ++k)
        avg[k] = (frame[k] + frame[k + n] + frame[k + 2 * n]) / 3.0f;
    s.max = QALBlas::findMax(avg.data(), n);
    s.min = QALBlas::findMin(avg.data(), n);
    for (int k = 0; k < n; ++k)
        s.norm[k] = (avg[k] - s.min) / (s.max - s.min);
    const float* norm = s.norm.data();
    const float r = QALBlas::Rms(norm, n, false);
    const float m = r / static_cast<float>(n);
    const float var = QALBlas::Var(norm, n, m);
    s.features = {var, QALBlas::Skew(norm, n, m, var), QALBlas::Kurt(norm, n, m, var),
                  QALBlas::ShapeFactor(norm, n, r)};
    return s;
}

QALPrpdClassifier::Decision QALPrpdClassifier::classify(const Features& x) const
{
    // A decision that is not a number (a flat cycle) is not positive.
    return m_model2.decision(x.data()) > 0.0f ? Suspension : AlongSurface;
}
