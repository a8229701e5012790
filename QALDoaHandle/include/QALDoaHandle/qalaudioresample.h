#pragma once

#include "QALDoaHandle/qal_doa_handle_export.h"

class QALAudioReSamplePrivate;

// Changes the sampling rate of one float channel by picking the nearest
// earlier input sample, applies a gain in dB, and can first run an
// anti-aliasing low-pass and a 10 Hz high-pass (DC removal) over the input.
class QALDOAHANDLE_EXPORT QALAudioReSample
{
public:
    // Largest block filtered at once; longer inputs are filtered in pieces.
    static constexpr int kWorkLength = 409600;

    QALAudioReSample(int inRate, int outRate, float gainDb, bool rmAliasing, bool rmDC);
    ~QALAudioReSample();
    QALAudioReSample(const QALAudioReSample&) = delete;
    QALAudioReSample& operator=(const QALAudioReSample&) = delete;

    // dst[i] = src[trunc(i * srcRate / dstRate)] while both indexes are in
    // range; the rest of dst stays. Rates of 0 or less write nothing.
    static void FastAudioReSample(float* src, int srcRate, int srcLen, float* dst, int dstRate, int dstLen);
    void doReSample(float* src, int srcLen, float* dst, int dstLen);

    float getGain() const;
    void setGain(float gainDb);
    bool getRmAliasingEnable() const;
    void setRmAliasingEnable(bool enable);
    bool getRmDCEnable() const;
    void setRmDCEnable(bool enable);
    void resetFilter();

private:
    QALAudioReSamplePrivate* d;
};
