#pragma once

#include "QALDoa5/kernel/qaldoafreqbands.h"
#include "QALDoa5/kernel/stcamcfg.h"
#include "QALDoa5/qal_doa5_export.h"
#include "QALDoa5/qalmat.h"

class QALDoaDistancePrivate;

// Distance of the source at one heat-map cell: the array is focused on 512
// candidate points (0.10 m to 5.21 m) in the cell's direction and the one
// with the most steered power over the band bins wins.
class QALDOA5_EXPORT QALDoaDistance {
public:
    QALDoaDistance();
    ~QALDoaDistance();
    QALDoaDistance(const QALDoaDistance&) = delete;
    QALDoaDistance& operator=(const QALDoaDistance&) = delete;

    bool initDistance(StCamCfg* cfg);
    // spectra: a beamformer's getFFTMean rows. Writes the distance in metres
    // and returns true; false (distance unchanged) when not ready or the
    // cell lies outside the distance grid.
    bool executeDoa(mat2d_fp32* spectra, QALDoaFreqBands& bands, fpoint2d target, float& distance);

    void matRowDotFp32L1(mat2d_fp32* spectra, mat2d_fp32* table, mat2d_fp32* out, fpoint2d cell, int bin);
    void matRowDotFp32L2(mat2d_fp32* spectra, mat2d_fp32* table, mat2d_fp32* out, fpoint2d cell, int bin, int best);
    void ComplexAddCpx(mat2d_fp32* out, vec_fp32* power, float offset, int bin);
    float vec_power_fp32(float* x, unsigned int n);
    float posDistance(float x1, float y1, float z1, float x2, float y2, float z2);

private:
    QALDoaDistancePrivate* d;
};
