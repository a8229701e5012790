#pragma once

#include <QALDoa5/qal_doa5_export.h>

// One biquad's coefficients, normalised so that a0 is 1; passed by value.
struct IIRCoef {
    float b0;
    float b1;
    float b2;
    float a0;
    float a1;
    float a2;
};
typedef IIRCoef IIRCoef_t;

// Second-order sections after the Audio EQ Cookbook (alpha = sin(w0) / 2q).
// Arguments: frequency in Hz, quality factor, gain in dB, sample rate in Hz.
class QALDOA5_EXPORT QALIIRDesigner {
public:
    // The gain is ignored.
    static IIRCoef_t createLowPass(float f0, float q, float gainDb, float fs);
    static IIRCoef_t createHighPass(float f0, float q, float gainDb, float fs);
    // Low and high shelf.
    static IIRCoef_t createLowShift(float f0, float q, float gainDb, float fs);
    static IIRCoef_t createHighShift(float f0, float q, float gainDb, float fs);
    // Peaking equaliser: a negative gain cuts the band around f0, 0 dB passes
    // the signal unchanged.
    static IIRCoef_t createNotch(float f0, float q, float gainDb, float fs);
};
