/*
 * Changes the sample rate of audio by picking, for each output, the input sample at or just before
 * its position, without interpolating. FastAudioReSample() does only this; doReSample() first
 * applies an optional low-pass and high-pass and then scales by the gain. Both filters are
 * designed once, in the constructor, and their states last from call to call until resetFilter().
 */
#include "QALDoaHandle/qalaudioresample.h"

#include <QALDoa5/iir/qalfilter.h>
#include <QALDoa5/iir/qaliirdesigner.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float kDefaultRate = 96000.0f;

// The anti-aliasing low-pass sits below the output's Nyquist frequency, at
// the input's rate; a cut-off at or above half the sampling rate would give
// a section that passes everything or does not settle.
IIRCoef_t lowPassFor(int inRate, int outRate)
{
    const float fs = inRate > 0 ? static_cast<float>(inRate) : kDefaultRate;
    // From 48000 to 16000 the cut-off is 0.45 x 16000 = 7200. From 16000 to 48000 it would be
    // 21600, and the next line limits it to 7200.
    float f0 = outRate > 0 ? 0.45f * static_cast<float>(outRate) : 0.45f * fs;
    f0 = std::min(f0, 0.45f * fs);
    return QALIIRDesigner::createLowPass(f0, 0.707f, 1.0f, fs);
}

IIRCoef_t highPassFor(int inRate)
{
    const float fs = inRate > 0 ? static_cast<float>(inRate) : kDefaultRate;
    return QALIIRDesigner::createHighPass(10.0f, 0.707f, 1.0f, fs);
}

// dst[i] = src[trunc(i * ratio)] in single precision while both are in range.
template <typename Put>
void pick(int inRate, int outRate, int srcLen, int dstLen, Put&& put)
{
    if (inRate <= 0 || outRate <= 0)
        return;
    const float ratio = static_cast<float>(inRate) / static_cast<float>(outRate);
    for (int i = 0; i < dstLen; ++i) {
        // From 8000 to 16000 the ratio is 0.5 and the indices run 0, 0, 1, 1, 2. They never
        // decrease, so the first one past the source ends the loop and the remaining outputs stay
        // unwritten.
        const int idx = static_cast<int>(static_cast<float>(i) * ratio);
        if (idx >= srcLen)
            break;
        put(i, idx);
    }
}

} // namespace

class QALAudioReSamplePrivate
{
public:
    QALAudioReSamplePrivate(int in, int out, float gain, bool aliasing, bool dc)
        : inRate(in), outRate(out), gain(gain), rmAliasing(aliasing), rmDC(dc), lowPass(lowPassFor(in, out)),
          highPass(highPassFor(in))
    {
    }

    int inRate;
    int outRate;
    float gain;
    bool rmAliasing;
    bool rmDC;
    QALFilter lowPass;
    QALFilter highPass;
    // Holds one piece of input, so doReSample() allocates nothing and leaves the source unchanged.
    std::vector<float> work = std::vector<float>(QALAudioReSample::kWorkLength);
};

QALAudioReSample::QALAudioReSample(int inRate, int outRate, float gainDb, bool rmAliasing, bool rmDC)
    : d(new QALAudioReSamplePrivate(inRate, outRate, gainDb, rmAliasing, rmDC))
{
}

QALAudioReSample::~QALAudioReSample()
{
    delete d;
}

void QALAudioReSample::FastAudioReSample(float* src, int srcRate, int srcLen, float* dst, int dstRate, int dstLen)
{
    if (!src || !dst)
        return;
    pick(srcRate, dstRate, srcLen, dstLen, [&](int i, int idx) { dst[i] = src[idx]; });
}

void QALAudioReSample::doReSample(float* src, int srcLen, float* dst, int dstLen)
{
    if (!src || srcLen <= 0)
        return;
    // Decibels to an amplitude factor: 20 dB gives 10 to the power 1, that is 10.
    const float g = static_cast<float>(std::pow(10.0, static_cast<double>(static_cast<float>(d->gain * 0.05))));
    // The input is filtered piece by piece into the work buffer; the filter
    // states carry over, and the outputs are picked from each piece.
    int i = 0;
    // Without a target or valid rates nothing is written, yet the input still passes the enabled
    // filters and advances their states.
    const bool picks = dst && d->inRate > 0 && d->outRate > 0;
    const float ratio = picks ? static_cast<float>(d->inRate) / static_cast<float>(d->outRate) : 0.0f;
    for (int first = 0; first < srcLen; first += kWorkLength) {
        const int count = std::min(kWorkLength, srcLen - first);
        float* work = d->work.data();
        std::copy(src + first, src + first + count, work);
        // Has to run before the picking: once samples are dropped, the frequencies that folded
        // down can no longer be separated.
        if (d->rmAliasing)
            d->lowPass.filter(work, work, count);
        if (d->rmDC)
            d->highPass.filter(work, work, count);
        if (!picks)
            continue;
        // i carries on from piece to piece. With pieces of 4 samples and ratio 3, the first yields
        // indices 0 and 3; index 6 waits for the second, where it is work[6 - 4].
        for (; i < dstLen; ++i) {
            const int idx = static_cast<int>(static_cast<float>(i) * ratio);
            if (idx >= first + count)
                break;
            dst[i] = work[idx - first] * g;
        }
    }
}

float QALAudioReSample::getGain() const { return d->gain; }
void QALAudioReSample::setGain(float gainDb) { d->gain = gainDb; }
bool QALAudioReSample::getRmAliasingEnable() const { return d->rmAliasing; }
// While switched off the filter sees no samples; switched on again, it continues from its old
// state unless resetFilter() is called.
void QALAudioReSample::setRmAliasingEnable(bool enable) { d->rmAliasing = enable; }
bool QALAudioReSample::getRmDCEnable() const { return d->rmDC; }
void QALAudioReSample::setRmDCEnable(bool enable) { d->rmDC = enable; }

// Meant for the start of an unrelated signal, so that the tail of the previous one does not leak
// into it.
void QALAudioReSample::resetFilter()
{
    d->lowPass.reset();
    d->highPass.reset();
}
