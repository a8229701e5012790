#pragma once

#include "QALDoa5/kernel/qaldoafreqbands.h"
#include "QALDoa5/kernel/stcamcfg.h"
#include "QALDoa5/qal_doa5_export.h"
#include "QALDoa5/qalmat.h"

class QALDoaPickupPrivate;

// Audio beamformed toward the image centre: frequency-domain delay-and-sum
// over the band bins with half-overlapping frames, a quarter frame late.
class QALDOA5_EXPORT QALDoaPickup {
public:
    QALDoaPickup();
    ~QALDoaPickup();
    QALDoaPickup(const QALDoaPickup&) = delete;
    QALDoaPickup& operator=(const QALDoaPickup&) = delete;

    bool initPickup(StCamCfg* cfg);
    // Kept for the record; blocks join without a window, so none is applied.
    void updateFFTWin(float* win, int len);
    void processFFT(mat2d_fp32* frame, QALDoaFreqBands& bands);
    void processPickup(QALDoaFreqBands& bands, vec_fp32* out);
    void copyPre(mat2d_fp32* frame);
    // One block of frame-size samples into out; false when not ready or the
    // shapes do not fit.
    bool executePickup(mat2d_fp32* frame, QALDoaFreqBands& bands, vec_fp32* out);

private:
    QALDoaPickupPrivate* d;
};
