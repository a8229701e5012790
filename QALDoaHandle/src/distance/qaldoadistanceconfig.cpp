/*
 * Turns a stream of distance readings into one settled distance, or -1 while the readings scatter.
 * feedDis judges the last ten accepted readings by their variance and moves the status, and the
 * getters answer from it. An in-progress status falls back to idle only when
 * getDistanceProcessStatus is called, over a second after the last timer reset.
 */
#include "QALDoaHandle/qaldoadistanceconfig.h"

#include "QALDoaHandle/qalblas.h"
#include "QALDoaHandle/qalrttimer.h"

#include <QList>

#include <cmath>

namespace {

constexpr int kWindow = 10;

} // namespace

class QALDoaDistanceConfigPrivate
{
public:
    QList<float> window;
    float result = -1.0f;
    int status = QALDoaDistanceConfig::Idle;
    QALRtTimer timer{1000000};
};

QALDoaDistanceConfig::QALDoaDistanceConfig() : d(new QALDoaDistanceConfigPrivate) {}

QALDoaDistanceConfig::~QALDoaDistanceConfig()
{
    delete d;
}

void QALDoaDistanceConfig::feedDis(float dist)
{
    // The negated test also drops NaN.
    if (!(dist > 0.0f))
        return;
    d->window.append(dist);
    // Nothing is judged before the eleventh reading; from then on each new one pushes out the
    // oldest.
    if (d->window.size() <= kWindow)
        return;
    d->window.removeFirst();

    float values[kWindow];
    for (int i = 0; i < kWindow; ++i)
        values[i] = d->window.at(i);
    const float mean = QALBlas::Mean(values, kWindow);
    const float var = QALBlas::Var(values, kWindow, mean);
    float sum = 0.0f;
    int count = 0;
    for (float v : values) {
        // Leaves out outliers: with nine readings of 2.0 and one of 2.5 the mean is 2.05, and the
        // result 2.0.
        if (std::fabs(static_cast<double>(v) - mean) < 0.2) {
            sum += v;
            ++count;
        }
    }
    const float a = count > 0 ? sum / static_cast<float>(count) : mean;
    // One decimal, cut toward zero; the small allowance keeps an average of
    // 2.3, which single precision holds as 2.2999997, at 2.3.
    const float settled = static_cast<float>(static_cast<int>(a * 10.0f + 1e-4f)) / 10.0f;

    if (static_cast<double>(var) < 0.1) {
        d->status = Settled;
        d->result = settled;
    } else if (static_cast<double>(var) <= 0.2) {
        // Between 0.1 and 0.2 a settled result is kept, so small swings do not make it flicker.
        if (d->status != Settled) {
            d->status = InProgress;
            d->timer.reset();
        }
    } else if (d->status == Settled) {
        d->status = InProgress;
        d->timer.reset();
    }
}

float QALDoaDistanceConfig::getDistanceResult()
{
    return d->status == Settled ? d->result : -1.0f;
}

int QALDoaDistanceConfig::getDistanceProcessStatus()
{
    if (d->status == InProgress && d->timer.timeMs() > 1000.0f)
        d->status = Idle;
    return d->status;
}
