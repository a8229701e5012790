#pragma once

#include <fftw3.h>

#include "QALDoa5/kernel/iqaldoaquantize.h"

class QALDoaQuantizeV4Private;

// Gridding beamformer (version codes 4 and 54): per bin the microphones are
// spread onto a square grid of spatial frequencies with Gaussian taps and
// one two-dimensional FFT evaluates every cell at once. Nothing is quantised.
class QALDOA5_EXPORT QALDoaQuantizeV4 : public IQALDoaQuantize {
public:
    QALDoaQuantizeV4();
    ~QALDoaQuantizeV4() override;
    QALDoaQuantizeV4(const QALDoaQuantizeV4&) = delete;
    QALDoaQuantizeV4& operator=(const QALDoaQuantizeV4&) = delete;

    bool doaInit(StCamCfg* cfg) override;
    void updateFFTWin(float* win, int len) override;
    bool executeDOA(mat2d_fp32* frame, QALDoaFreqBands& bands, mat2d_fp32* map) override;
    // Bin b into out[b], as V3 writes it.
    void powerSpec(vec_fp32* out, int channel) override;
    void setSpectrumSelf(bool on) override;
    void setFocusRadiusMode(bool on) override;
    mat2d_fp32* getFFTMean() override;
    void findTargetFreqRange(fpoint2d target, QALDoaFreqBands& bands, int& lowHz, int& highHz,
                             float& level) override;
    float getPaWithTarget(fpoint2d target, QALDoaFreqBands& bands) override;

    void executeFFT(mat2d_fp32* frame);
    void matff2dexec(mat2d_fftwfcplx* grids, fftwf_plan_s** gridPlans, mat2d_fftwfcplx* binSpectra,
                     mat2d_fp32* gridWeight, mat2d_fp32* rowTaps, mat2d_fp32* colTaps, mat2d_int32* gridIndex, int bin,
                     int channels, int taps, int half, int gridEven);
    void ComplexNormOffset(mat2d_fftwfcplx* gridSpectra, mat2d_fp32* deconv, mat2d_fp32* binPower, float offset,
                           int bin, int rows, int cols, int start, int half, int gridEven);
    void createQuantizeParam();
    // The near-field phase table of the focus distance; no map reads it.
    void createFocusDisParam();
    void focusDisUpdate();

    // Grid size of a map: the larger side plus 2, rounded up to even.
    static int gridSizeFor(int rows, int cols);
    // Spatial frequencies (grid units) that map cell (i, j) reads.
    static void cellFrequency(int rows, int cols, int i, int j, int* kr, int* kc);

private:
    QALDoaQuantizeV4Private* d;
};
