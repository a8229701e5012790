#pragma once

#include "QALDoaHandle/qal_doa_handle_export.h"

#include <QALDoa5/qalmat.h>

class QALDOAHANDLE_EXPORT QALMultMicCheckPrivate
{
public:
    QALMultMicCheckPrivate();
    ~QALMultMicCheckPrivate();

    // With N the number of collected samples: X = FFT of x times a Hann window.
    void fftforward(float* x, float (*X)[2]);
    // r = magnitude of the unscaled inverse FFT of R.
    void fftBackward(float (*R)[2], float* r);
    // The lag of b against a in samples.
    int gccphat(float* a, float* b);

    mat2d_fp32* audio = nullptr;
    int filled = 0;
};
