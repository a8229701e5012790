/*
 * Turns frequency bands in Hz into a sorted list of FFT bins and hands out copies without
 * duplicates. updateBands builds the new list outside the lock and then swaps it in, so a reader
 * gets either the old list or the new one, whole.
 */
#include "QALDoa5/kernel/qaldoafreqbands.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

class QALDoaFreqBandsPrivate {
public:
    std::vector<doaFreqInfo> list;
    int frameSize = 0;
    int sampleRate = 0;
    mutable std::mutex lock;
};

QALDoaFreqBands::QALDoaFreqBands(int frameSize, int sampleRate) : d(std::make_unique<QALDoaFreqBandsPrivate>())
{
    d->frameSize = frameSize;
    d->sampleRate = sampleRate;
}

QALDoaFreqBands::~QALDoaFreqBands() = default;

void QALDoaFreqBands::updateBands(const std::vector<freqBandWidth>& bands)
{
    std::vector<doaFreqInfo> next;
    const int64_t n = d->frameSize;
    const int64_t fs = d->sampleRate;
    if (n > 0 && fs > 0) {
        for (const freqBandWidth& band : bands) {
            const int64_t lo = std::max(band.low, 0);
            // Capped at half the sample rate. A band lying wholly above it ends up with hi < lo
            // and adds nothing.
            const int64_t hi = std::min<int64_t>(band.high, fs / 2);
            const int64_t step = band.step < 1 ? 1 : band.step;
            if (hi > lo) {
                // Both ends round down: 1000 to 2000 Hz with n = 1024 and fs = 96000 gives bins 10
                // to 21, and bin 10 is listed as 937 Hz. The step counts bins, not Hz.
                const int64_t first = lo * n / fs;
                const int64_t last = hi * n / fs;
                for (int64_t bin = first; bin <= last; bin += step)
                    next.push_back(doaFreqInfo{int(fs * bin / n), int(bin)});
            } else if (hi == lo) {
                const int64_t bin = hi * n / fs;
                next.push_back(doaFreqInfo{int(fs * bin / n), int(bin)});
            }
        }
    }
    // Overlapping bands can add the same bin twice. Sorting makes the copies neighbours, which
    // constData relies on to drop them.
    std::sort(next.begin(), next.end(), [](const doaFreqInfo& a, const doaFreqInfo& b) { return a.bin < b.bin; });
    std::lock_guard<std::mutex> guard(d->lock);
    d->list.swap(next);
}

std::vector<doaFreqInfo> QALDoaFreqBands::constData() const
{
    std::vector<doaFreqInfo> out;
    std::lock_guard<std::mutex> guard(d->lock);
    out.reserve(d->list.size());
    for (const doaFreqInfo& e : d->list) {
        if (out.empty() || out.back().bin != e.bin)
            out.push_back(e);
    }
    return out;
}

std::vector<doaFreqInfo> QALDoaFreqBands::data()
{
    return constData();
}
