#include "prpd/qalprpdclassifier.h"

#include "QALDoaHandle/qalblas.h"

namespace {

constexpr int kN = QALPrpdClassifier::kCycleLength;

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
    s.max = QALBlas::findMax(avg.data(), kN);
    s.min = QALBlas::findMin(avg.data(), kN);
    for (int k = 0; k < kN; ++k)
        s.norm[k] = (avg[k] - s.min) / (s.max - s.min);

    const float* norm = s.norm.data();
    const float r = QALBlas::Rms(norm, kN, false);
    const float m = r / static_cast<float>(kN);
    const float var = QALBlas::Var(norm, kN, m);
    s.features = {var, QALBlas::Skew(norm, kN, m, var), QALBlas::Kurt(norm, kN, m, var),
                  QALBlas::ShapeFactor(norm, kN, r)};
    return s;
}

QALPrpdClassifier::Decision QALPrpdClassifier::classify(const Features& x) const
{
    // A decision that is not a number (a flat cycle) is not positive.
    return m_model2.decision(x.data()) > 0.0f ? Suspension : AlongSurface;
}
