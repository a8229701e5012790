/*
 * Shifts the band above a base frequency down into the audible range. The feedSignal overloads
 * scale samples into one input buffer; readAll empties it, weakens what lies below the base,
 * multiplies by a cosine carrier, filters again, sets the gain and keeps one sample of two as
 * 16-bit output. readMutex covers filters, carrier and phase, bufferMutex the input and its count;
 * code that needs both takes readMutex first. Before init, fed samples are ignored and reads give
 * nothing.
 */
#include "QALDoaHandle/qalsuperheterodyne.h"
#include "qal_test_points_p.h"

#include <QALDoa5/iir/qalfilter.h>
#include <QALDoa5/iir/qaliirdesigner.h>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

std::atomic<void (*)(QALTestPoint)> qalSuperHeterodyneTestHook{nullptr};

namespace {

constexpr int kBlocks = 5;
constexpr int kMinCarrierLength = 409600;

// One rotating choice of output block for all listeners.
std::atomic<int> g_nextBlock{0};

// A cut-off must stay inside (0, fs / 2) or the section does not settle; a
// base frequency near the Nyquist frequency would push the low-passes there.
float limitedCutoff(float f0, int fs)
{
    // At fs 96000 and a base of 45000 the first low-pass would get 48000 - 45000 - 4540 = -1540
    // Hz; it becomes 10 Hz.
    return std::clamp(f0, 10.0f, 0.49f * static_cast<float>(fs));
}

} // namespace

class QALSuperHeterodynePrivate
{
public:
    std::unique_ptr<QALFilter> lp1, lp2, lp3, lp4, hpb, hp100;
    std::vector<float> carrier;
    std::vector<float> input;
    int waiting = 0;
    int phase = 0;
    float base = 38600.0f;
    std::mutex bufferMutex;
    std::mutex readMutex;
    std::atomic<bool> started{false};
    std::atomic<float> volume{1.0f};
    std::atomic<int> channel{127};
    int fs = 96000;
    std::atomic<bool> scaleEnable{true};
    std::vector<std::vector<short>> blocks;
    std::vector<float> scratch;

    bool initialised() const { return !blocks.empty(); }

    // The caller holds readMutex, as readAll uses these filters. With fs 96000 and base 38600 the
    // low-passes lie at 4860, 11900, 10900 and 9900 Hz.
    void designBandFilters()
    {
        const float half = static_cast<float>(fs / 2);
        auto lowPass = [&](float f0, float q) {
            return std::make_unique<QALFilter>(QALIIRDesigner::createLowPass(limitedCutoff(f0, fs), q, 1.0f,
                                                                             static_cast<float>(fs)));
        };
        hpb = std::make_unique<QALFilter>(
            QALIIRDesigner::createHighPass(limitedCutoff(base, fs), 1.0f, 1.0f, static_cast<float>(fs)));
        lp1 = lowPass(half - base - 4540.0f, 0.7f);
        lp2 = lowPass(half - base + 2500.0f, 2.0f);
        lp3 = lowPass(half - base + 1500.0f, 2.0f);
        lp4 = lowPass(half - base + 500.0f, 1.0f);
    }

    void makeCarrier()
    {
        // Long enough for a whole period of fs samples plus one full input.
        carrier.resize(static_cast<size_t>(std::max(kMinCarrierLength, fs + QALSuperHeterodyne::kInputLength)));
        for (size_t i = 0; i < carrier.size(); ++i) {
            const float x = (static_cast<float>(i) / static_cast<float>(fs)) * base;
            carrier[i] = static_cast<float>(std::cos(2.0 * M_PI * static_cast<double>(x)));
        }
    }

    void resetFilters()
    {
        // start() may run before init(), when the filters are still null.
        for (auto* f : {lp1.get(), lp2.get(), lp3.get(), lp4.get(), hpb.get(), hp100.get()})
            if (f)
                f->reset();
    }
};

QALSuperHeterodyne::QALSuperHeterodyne() : d(new QALSuperHeterodynePrivate) {}

QALSuperHeterodyne::~QALSuperHeterodyne()
{
    {
        // A reader, feeder or frequency change in another thread finishes first.
        qalTestPoint(qalSuperHeterodyneTestHook, QALTestPoint::Destroying);
        // Both guards end with the inner block, as the mutexes belong to d and must be unlocked
        // before the delete.
        std::lock_guard<std::mutex> read(d->readMutex);
        std::lock_guard<std::mutex> buffer(d->bufferMutex);
        d->started = false;
    }
    delete d;
}

// Replaces filters and carrier and discards waiting samples, but leaves started as it was. A rate
// of zero or less becomes 96000.
void QALSuperHeterodyne::init(int fs)
{
    std::lock_guard<std::mutex> read(d->readMutex);
    std::lock_guard<std::mutex> buffer(d->bufferMutex);
    d->fs = fs > 0 ? fs : 96000;
    d->blocks.assign(kBlocks, std::vector<short>(kOutputLength, 0));
    d->designBandFilters();
    d->hp100 = std::make_unique<QALFilter>(QALIIRDesigner::createHighPass(100.0f, 1.0f, 1.0f, static_cast<float>(d->fs)));
    d->input.assign(kInputLength, 0.0f);
    d->scratch.assign(kInputLength, 0.0f);
    d->waiting = 0;
    d->makeCarrier();
}

void QALSuperHeterodyne::init()
{
    init(192000);
}

void QALSuperHeterodyne::start()
{
    std::lock_guard<std::mutex> read(d->readMutex);
    std::lock_guard<std::mutex> buffer(d->bufferMutex);
    d->resetFilters();
    d->waiting = 0;
    d->phase = 0;
    d->started = true;
}

// Samples already waiting stay: readAll still delivers them and answers -1 when none are left.
void QALSuperHeterodyne::stop()
{
    std::lock_guard<std::mutex> buffer(d->bufferMutex);
    d->started = false;
}

bool QALSuperHeterodyne::isStart() const
{
    return d->started;
}

template <typename T>
void QALSuperHeterodyne::append(const T* s, int n, float scale)
{
    if (!s || n <= 0)
        return;
    std::lock_guard<std::mutex> buffer(d->bufferMutex);
    if (!d->initialised())
        return;
    // Waiting samples that leave no room are dropped; of a block longer than
    // the buffer only its newest samples stay.
    if (d->waiting > kFlushAbove || d->waiting + n > kInputLength)
        d->waiting = 0;
    // The check above has set waiting to 0 for such a block, so it fills the input from its start.
    if (n > kInputLength) {
        s += n - kInputLength;
        n = kInputLength;
    }
    float* dst = d->input.data() + d->waiting;
    for (int i = 0; i < n; ++i)
        dst[i] = static_cast<float>(s[i]) * scale;
    d->waiting += n;
}

void QALSuperHeterodyne::feedSignal(short* s, int n)
{
    append(s, n, 1.0f / 32767.0f);
}

void QALSuperHeterodyne::feedSignal(float* s, int n)
{
    append(s, n, 1.0f);
}

void QALSuperHeterodyne::feedSignal(float* s, int n, float scale)
{
    append(s, n, scale);
}

// Returns a block owned by this object, with n output samples. Started but without input it gives
// n = 0 and a valid pointer; before init, or stopped with nothing waiting, n = -1 and null. The
// block counter is shared, so the block can be overwritten from the fifth further successful read
// on, counted over all listeners.
short* QALSuperHeterodyne::readAll(int& n)
{
    std::lock_guard<std::mutex> read(d->readMutex);
    int m = 0;
    {
        std::lock_guard<std::mutex> buffer(d->bufferMutex);
        if (!d->initialised() || (!d->started && d->waiting == 0)) {
            n = -1;
            return nullptr;
        }
        m = d->waiting;
        std::copy_n(d->input.begin(), m, d->scratch.begin());
        d->waiting = 0;
    }
    int index = g_nextBlock.load();
    // A failed exchange reloads index, so two threads cannot take the same step of the counter; 4
    // is followed by 0.
    while (!g_nextBlock.compare_exchange_weak(index, (index + 1) % kBlocks)) {
    }
    short* out = d->blocks[static_cast<size_t>(index)].data();

    float* x = d->scratch.data();
    // With the base at 38600, a tone at 37200 Hz would mix down to 1400 Hz just like one at 40000
    // Hz; the high-pass weakens it first.
    d->hpb->filter(x, x, m);
    const float* carrier = d->carrier.data() + d->phase;
    for (int i = 0; i < m; ++i)
        x[i] *= carrier[i];
    // At fs 192000, mixing 40000 Hz with 38600 Hz gives 1400 Hz and 78600 Hz; the low-passes
    // weaken the sum.
    for (QALFilter* f : {d->lp1.get(), d->lp2.get(), d->lp3.get(), d->lp4.get(), d->hp100.get()})
        f->filter(x, x, m);

    float gain = static_cast<float>(static_cast<double>(d->volume.load()) * 29.54242509);
    // Levels above 60 are pulled back to 60: at 80 the gain is multiplied by 10^(-20 * 0.05) =
    // 0.1. Silence gives minus infinity and leaves the gain alone; an empty block would divide by
    // zero in the mean.
    if (d->scaleEnable && m > 0) {
        const float level = 20.0f * std::log10(rmsCalculate(x, m)) + 120.0f + 3.0f;
        if (level > 60.0f)
            gain = gain * static_cast<float>(std::pow(10.0, static_cast<double>((60.0f - level) * 0.05f)));
    }
    // Taking every second sample halves the rate; with m = 5 the output is x[0] and x[2].
    for (int i = 0; i < m / 2; ++i) {
        // Saturate: a wrapped 16-bit value would turn a loud peak into a click.
        const float v = x[2 * i] * 32767.0f * gain;
        out[i] = static_cast<short>(std::clamp(std::trunc(v), -32767.0f, 32767.0f));
    }
    // The carrier repeats after fs samples, as the base frequency is a whole
    // number of hertz, so the phase wraps there without a jump.
    d->phase = (d->phase + m) % d->fs;
    n = m / 2;
    return out;
}

void QALSuperHeterodyne::flushBuffer()
{
    std::lock_guard<std::mutex> buffer(d->bufferMutex);
    d->waiting = 0;
}

// Holds readMutex throughout, so readAll waits for the new filters and carrier. stop and
// flushBuffer take bufferMutex alone and may be called here; start would lock readMutex a second
// time, so its steps are repeated below.
void QALSuperHeterodyne::setBaseFrequency(float hz)
{
    std::lock_guard<std::mutex> read(d->readMutex);
    qalTestPoint(qalSuperHeterodyneTestHook, QALTestPoint::InsideCall);
    // Rounding to whole hundreds, 38640 to 38600 and 38650 to 38700, keeps the carrier periodic
    // over fs samples.
    d->base = static_cast<float>(std::round(hz / 100.0f) * 100.0);
    if (!d->initialised())
        return;
    const bool wasStarted = d->started;
    if (wasStarted) {
        stop();
        QThread::msleep(50);
    }
    d->designBandFilters();
    d->makeCarrier();
    flushBuffer();
    if (wasStarted) {
        {
            std::lock_guard<std::mutex> buffer(d->bufferMutex);
            d->resetFilters();
            d->waiting = 0;
            d->phase = 0;
            d->started = true;
        }
        QThread::msleep(50);
    }
}

float QALSuperHeterodyne::baseFrequency() const
{
    return d->base;
}

void QALSuperHeterodyne::setVolume(float db)
{
    d->volume = static_cast<float>(std::pow(10.0, static_cast<double>(db * 0.05f)));
}

float QALSuperHeterodyne::getVolume() const
{
    return 20.0f * std::log10(d->volume.load());
}

void QALSuperHeterodyne::setAvaliveScaleEnable(bool enable)
{
    d->scaleEnable = enable;
}

void QALSuperHeterodyne::setChannel(int channel)
{
    d->channel = channel;
}

int QALSuperHeterodyne::channel() const
{
    return d->channel;
}

// Measures the deviation from the mean, so a constant offset does not count: 1 and 3 give 1. m
// must be above 0.
float QALSuperHeterodyne::rmsCalculate(float* x, int m)
{
    float mean = 0.0f;
    for (int i = 0; i < m; ++i)
        mean += x[i];
    mean /= static_cast<float>(m);
    float sum = 0.0f;
    for (int i = 0; i < m; ++i) {
        const double dev = static_cast<double>(x[i]) - mean;
        sum += static_cast<float>(dev * dev);
    }
    return static_cast<float>(std::pow(static_cast<double>(sum / static_cast<float>(m)), 0.5));
}

// A value of 1 gives 120 and 0.001 gives 60; 0 gives minus infinity.
float QALSuperHeterodyne::getDecibel(float x)
{
    return 20.0f * std::log10(x) + 120.0f;
}
