#pragma once

#include "QALDoa5/kernel/iqaldoaquantize.h"

class QALDoaExtraPrivate;

// The kernel's coarse wide-angle map: half the grid in each direction, a
// fixed 72 degree half-angle and the fixed bins from 15 to 40 kHz (every
// fifth), with 8-bit quantised steering. The kernel's bands are not read.
class QALDOA5_EXPORT QALDoaExtra : public IQALDoaQuantize {
public:
    QALDoaExtra();
    ~QALDoaExtra() override;
    QALDoaExtra(const QALDoaExtra&) = delete;
    QALDoaExtra& operator=(const QALDoaExtra&) = delete;

    bool doaInit(StCamCfg* cfg) override;
    void updateFFTWin(float* win, int len) override;
    // map: imgRows / 2 rows by imgCols / 2 columns.
    bool executeDOA(mat2d_fp32* frame, QALDoaFreqBands& bands, mat2d_fp32* map) override;
    void powerSpec(vec_fp32* out, int channel) override;
    void setSpectrumSelf(bool on) override;
    void setFocusRadiusMode(bool on) override;
    mat2d_fp32* getFFTMean() override;
    void findTargetFreqRange(fpoint2d target, QALDoaFreqBands& bands, int& lowHz, int& highHz,
                             float& level) override;
    float getPaWithTarget(fpoint2d target, QALDoaFreqBands& bands) override;

    void executeFFT(mat2d_fp32* frame);
    void matRowDotInt8(mat2d_uint8* fftQ, mat2d_uint8* steerQ, vec_fp32* dequantScale, mat2d_fp32* dotResult,
                       int row);
    void matRowDotInt8WithRadius(mat2d_uint8* fftQ, mat2d_uint8* steerQ, vec_fp32* dequantScale,
                                 mat2d_fp32* dotResult, int row);
    void ComplexNormOffset(mat2d_fp32* dotResult, mat2d_fp32* binPower, float offset, int row);
    bool createQuantizeExtraParam();
    bool loadQuantizeParam();
    bool saveQuantizeParam();
    float posDistance(float x1, float y1, float z1, float x2, float y2, float z2);

private:
    QALDoaExtraPrivate* d;
};
