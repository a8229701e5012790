#pragma once

#include "QALDoa5/kernel/qaldoafreqbands.h"
#include "QALDoa5/kernel/stcamcfg.h"
#include "QALDoa5/qal_doa5_export.h"
#include "QALDoa5/qalmat.h"

// A beamformer: turns one multichannel frame into an energy map of the image
// grid summed over the bins of a QALDoaFreqBands, and answers questions
// about that frame. The StCamCfg handed to doaInit must outlive the object.
class QALDOA5_EXPORT IQALDoaQuantize {
public:
    virtual ~IQALDoaQuantize();

    // Sizes everything from cfg and makes the steering ready; false when the
    // buffers could not be had (the object must then not be used).
    virtual bool doaInit(StCamCfg* cfg) = 0;
    // Copies the window when len is the frame length; ignores other lengths.
    virtual void updateFFTWin(float* win, int len) = 0;
    // frame: one row of frame-length samples per microphone; map: the grid's
    // rows and columns. False (map untouched) when not ready or misshapen.
    virtual bool executeDOA(mat2d_fp32* frame, QALDoaFreqBands& bands, mat2d_fp32* map) = 0;
    // |X[b]|^2 of the last frame for one channel, bin b into out[b].
    virtual void powerSpec(vec_fp32* out, int channel) = 0;
    virtual void setSpectrumSelf(bool on) = 0;
    virtual void setFocusRadiusMode(bool on) = 0;
    // The last frame's spectra, one row per bin: Re X_m, -Im X_m, Im X_m,
    // Re X_m for every microphone m. Owned by the beamformer.
    virtual mat2d_fp32* getFFTMean() = 0;
    // Span of the band in which the grid cell `target` dominates; -1 in both
    // frequencies when none is found.
    virtual void findTargetFreqRange(fpoint2d target, QALDoaFreqBands& bands, int& lowHz, int& highHz,
                                     float& level) = 0;
    // Level at one map cell over the band bins of the last frame.
    virtual float getPaWithTarget(fpoint2d target, QALDoaFreqBands& bands) = 0;

    // Row-wise 8-bit quantisation: s[r] = 127 / (largest magnitude of row r),
    // 0 for a row of zeros.
    void quantizeScale(mat2d_fp32* m, vec_fp32* s);
    void quantizeScale(mat2d_fp32* m, vec_fp32* s, vec_fp32* rowMax);
    // q[r][c] = round(m[r][c] * s[r]), halves away from zero, within +-127.
    void quantize(mat2d_fp32* m, vec_fp32* s, mat2d_uint8* q);
    // out[r] = 1 / (a[r] * b[r]); 0 when either factor is 0.
    void dequantizeScale(vec_fp32* a, vec_fp32* b, vec_fp32* out, int r);
    void dequantize(mat2d_int32* in, vec_fp32* s, mat2d_fp32* out, int r);
    // Element-wise additions into acc (over acc's length).
    void ComplexAdd(mat2d_fp32* m, vec_fp32* acc, int r);
    void ComplexAdd(mat1d_fp32* m, vec_fp32* acc);
    void ComplexAddWithScale(mat2d_fp32* m, vec_fp32* acc, float w, int r);
    void ComplexAddWithScale(mat1d_fp32* m, vec_fp32* acc, float w);
    float vec_power_fp32(float* x, unsigned int n);
};
