#pragma once

#include "QALDoaHandle/qal_doa_handle_export.h"

class QALMultMicCheckPrivate;

// The outcome of one self test: a pass flag and a measured value per channel.
struct MicCheckResult
{
    bool pass[208];
    float value[208];
    float elapsedMs;
};

// Self tests of a 208-microphone array over one second of audio at 96 kHz:
// neighbouring channels differ, every channel has a level, and fixed pairs
// of channels are aligned in time.
class QALDOAHANDLE_EXPORT QALMultMicCheck
{
public:
    static constexpr int kChannels = 208;
    static constexpr int kSamples = 96000;
    static constexpr int kMinSamples = 48000;

    QALMultMicCheck();
    ~QALMultMicCheck();
    QALMultMicCheck(const QALMultMicCheck&) = delete;
    QALMultMicCheck& operator=(const QALMultMicCheck&) = delete;

    // Appends n samples of each of the 208 channels; true once the second is
    // full (what does not fit is dropped).
    bool fillAudio(short** ch, int n);
    bool fillAudio(float** ch, int n);
    int filled() const;

    MicCheckResult checkSame();
    MicCheckResult checkRMS();
    MicCheckResult checkXcorr();

    // The channel pairs of the time-alignment test.
    static void xcorrPair(int index, int& a, int& b);

private:
    QALMultMicCheckPrivate* d;
};

// Least-squares affine map between two sets of 16 points.
class QALDOAHANDLE_EXPORT QALCalibration
{
public:
    static void MatInv3x3(double in[3][3], double out[3][3]);
    static void GenConvMat(unsigned src[16][2], unsigned dst[16][2], double out[3][2]);
};
