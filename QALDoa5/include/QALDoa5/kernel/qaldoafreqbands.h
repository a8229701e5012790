#pragma once

#include <memory>
#include <vector>

#include "QALDoa5/qal_doa5_export.h"

// A requested band: edges in Hz and the distance between the bins taken.
struct freqBandWidth {
    int low;
    int high;
    int step;
};

// One analysed FFT bin.
struct doaFreqInfo {
    int freq;
    int bin;
};

class QALDoaFreqBandsPrivate;

// Turns frequency bands into the ascending list of FFT bins every analysis of
// a frame works on. Users take a copy of the list per operation.
class QALDOA5_EXPORT QALDoaFreqBands {
public:
    QALDoaFreqBands(int frameSize, int sampleRate);
    ~QALDoaFreqBands();
    QALDoaFreqBands(const QALDoaFreqBands&) = delete;
    QALDoaFreqBands& operator=(const QALDoaFreqBands&) = delete;

    void updateBands(const std::vector<freqBandWidth>& bands);
    std::vector<doaFreqInfo> constData() const;
    std::vector<doaFreqInfo> data();

private:
    std::unique_ptr<QALDoaFreqBandsPrivate> d;
};
