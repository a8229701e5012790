#pragma once

#include "QALDoaHandle/qal_doa_handle_export.h"

#include <mutex>
#include <vector>

// Buffers multichannel audio and finds short pulses in one channel: the
// strongest peak of the rescaled magnitude, delimited by runs of quiet
// samples, unless the segment's energy is mostly low-frequency. Hands out
// the same time segment of every channel for the first pulse found.
class QALDOAHANDLE_EXPORT QALPluseDetection
{
public:
    static constexpr int kBufferLimit = 32767;
    static constexpr int kMargin = 4096;
    static constexpr int kGap = 50;

    // segmentLength is limited to 1 .. 32767 samples, channels to 0 or more.
    QALPluseDetection(int first, int segmentLength, int channels);
    ~QALPluseDetection();
    QALPluseDetection(const QALPluseDetection&) = delete;
    QALPluseDetection& operator=(const QALPluseDetection&) = delete;

    // Appends n samples of every channel; ch[pulseIndex] is the pulse
    // channel of this block. Long blocks are taken in pieces of the margin;
    // an index outside the channels drops the block.
    void FeedSignal(float** ch, int n, int pulseIndex);
    // Detects over the buffered samples, copies segment-length samples of
    // every channel of the first pulse to out[c], keeps the last segment.
    // False when no pulse was found or less than one segment is buffered.
    bool GetPulse(float** out, int& count);
    void FlushPulse();
    void FlushSignal();
    void setPulseChannel(int channel);
    int pulseChannel() const;

    int QAL_DetectPulse();
    int QAL_MaxPulseSegment(float* v, int n);
    void QAL_Rescale(float* v, int n);
    void QAL_NoiseFloor(float* x, int n, float& nf);
    void QAL_Filter(float* x, int n, float* a, float* b, int order);
    int QAL_Hilbert(float* out, int n);
    int QAL_Abs(float* out, int n);
    void QAL_STE(float* x, int n, float& e);
    float QAL_FindMax(float* v, int n, int& index);
    float QAL_FindMin(float* v, int n, int& index);

    // The taken segment of the pulse channel, for inspection.
    const std::vector<float>& pulseSegment() const { return m_pulseSegment; }
    int segmentLength() const { return m_segmentLength; }
    int filled() const { return m_filled; }

private:
    void feedPiece(float** ch, int n, int pulseIndex);

    float m_bestPeak = 0.0f;
    bool m_found = false;
    int m_filled = 0;
    float m_bestPower = 0.0f;
    int m_pulseStart = 0;
    int m_pulseCount = 0;
    int m_pulseChannel = 207;
    std::vector<std::vector<float>> m_channels;
    std::vector<float> m_pulseSignal;
    std::vector<float> m_pulseSegment;
    std::vector<float> m_workSegment;
    float m_tolerance = 1e-7f;
    // Kept from the constructor for the exported layout; detection does not read it.
    [[maybe_unused]] int m_first = 0;
    int m_segmentLength = 1;
    std::mutex m_mutex;
};
