/*
 * Declares a beamformer that callers drive through IQALDoaQuantize, with its state behind one
 * private pointer. doaInit has to succeed before executeDOA is given a frame. powerSpec,
 * getFFTMean, findTargetFreqRange and getPaWithTarget then answer for the last frame, so they
 * depend on that call order.
 */
#pragma once

#include "QALDoa5/kernel/iqaldoaquantize.h"

class QALDoaQuantizeV3Private;

// Frequency-domain delay-and-sum over an image grid with 8-bit quantised
// steering (version codes 3 and 53; 53 smooths every bin map).
class QALDOA5_EXPORT QALDoaQuantizeV3 : public IQALDoaQuantize {
public:
    QALDoaQuantizeV3();
    ~QALDoaQuantizeV3() override;
    // Copying is deleted because a member-wise copy would leave two objects holding the same d.
    QALDoaQuantizeV3(const QALDoaQuantizeV3&) = delete;
    QALDoaQuantizeV3& operator=(const QALDoaQuantizeV3&) = delete;

    bool doaInit(StCamCfg* cfg) override;
    void updateFFTWin(float* win, int len) override;
    bool executeDOA(mat2d_fp32* frame, QALDoaFreqBands& bands, mat2d_fp32* map) override;
    void powerSpec(vec_fp32* out, int channel) override;
    void setSpectrumSelf(bool on) override;
    void setFocusRadiusMode(bool on) override;
    mat2d_fp32* getFFTMean() override;
    void findTargetFreqRange(fpoint2d target, QALDoaFreqBands& bands, int& lowHz, int& highHz,
                             float& level) override;
    float getPaWithTarget(fpoint2d target, QALDoaFreqBands& bands) override;

    void executeFFT(mat2d_fp32* frame);
    // The scale undoes both quantisations: row peaks 2.0 and 0.5 get scales 63.5 and 254, so 127 *
    // 127 times 1 / 16129 gives back 1.0, their true product.
    void matRowDotInt8(mat2d_uint8* fftQ, mat2d_uint8* steerQ, vec_fp32* dequantScale, mat2d_fp32* dotResult,
                       int row);
    void matRowDotInt8WithRadius(mat2d_uint8* fftQ, mat2d_uint8* steerQ, vec_fp32* dequantScale,
                                 mat2d_fp32* dotResult, int row);
    void ComplexNormOffset(mat2d_fp32* dotResult, mat2d_fp32* binPower, float offset, int row);
    bool createQuantizeParam();
    bool createQuantizeFocusDisParam();
    // Loads the cached steering of the current focus settings, or builds it.
    bool focusDisUpdate();
    bool loadQuantizeParam();
    bool saveQuantizeParam();
    float posDistance(float x1, float y1, float z1, float x2, float y2, float z2);

private:
    QALDoaQuantizeV3Private* d;
};
