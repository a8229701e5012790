#pragma once

#include "QALDoaHandle/qal_c_prpd.h"
#include "QALDoaHandle/qal_doa_handle_export.h"

class QALPrpdProcessPrivate;

// Grid frequency of the analysis.
enum PddMode : int { PddMode50Hz = 0, PddMode60Hz = 1 };
// Out-value of the window routines; only 0 is ever set.
enum PddType : int { PddTypeNone = 0 };

// Turns 96 kHz mono audio into phase-resolved partial-discharge frames of 10
// grid cycles (240 points per cycle at 50 Hz, 200 at 60 Hz), with F1, F2, RMS,
// Peak and the shares of corona, along-surface and suspension discharge.
class QALDOAHANDLE_EXPORT QALPrpdProcess
{
public:
    static constexpr int kRingLength = 480000;
    static constexpr int kPageNumber = 10;

    // Reads "SVM1.txt" and "SVM2.txt" from modelFolder (UTF-8; null is empty).
    explicit QALPrpdProcess(const char* modelFolder);
    ~QALPrpdProcess();
    QALPrpdProcess(const QALPrpdProcess&) = delete;
    QALPrpdProcess& operator=(const QALPrpdProcess&) = delete;

    // Only 1 selects the 60 Hz grid; every other value the 50 Hz grid.
    void setPddMode(PddMode mode);
    PddMode getPddMode() const;
    int pageLength() const;
    int pageNumber() const { return kPageNumber; }

    // High-pass filters a block and appends it to the ring.
    void FeedAudio(float* samples, int n);
    // Appends a block to the ring without filtering.
    void audioInput(float* samples, int n);

    // One window of the latest audio into `frame` (10 pages); false, leaving
    // the frame alone, until a whole window has been fed since the reset.
    bool getPdd(float* frame, PddType& type);
    bool processPdd50Hz(float* frame, PddType& type);
    bool processPdd60Hz(float* frame, PddType& type);
    // The level gate: is the peak far enough above the RMS?
    bool checkPeak(float peak, float rms);
    // out[i] = in[8i+1] + ... + in[8i+7].
    void getPddData(float* in, float* out, int count);

    // A new frame and its results; false while too little audio is buffered.
    bool updatePdd();
    void resetResult();
    // Copies the frame when dst holds at least the frame length.
    PrpdFrameResult getPddFrameData(float* dst, int dstLen);

    // Discharge-type classification of the current frame.
    void calculateFeatures();
    void checkPddType();
    float RBF(float* x, float* sv, float gamma, int n);

private:
    friend class QALPrpdProcessProbe;
    QALPrpdProcessPrivate* d;
};
