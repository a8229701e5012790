#pragma once

// Static statistics over plain float arrays (n values at v) and the median of
// a whole row-pointer matrix. Single precision unless a member says otherwise.

#include "QALDoaHandle/qal_doa_handle_export.h"

class QALDOAHANDLE_EXPORT QALBlas {
public:
    static float Mean(const float* v, int n);
    static float Var(const float* v, int n, float mean);
    // aboutMean: trapezoidal RMS of the deviations over the n - 1 intervals.
    static float Rms(const float* v, int n, bool aboutMean);
    // Both leave out the first element; the partial-discharge decimation relies on it.
    static float Sum(const float* v, int n);
    static float SumQuad(const float* v, int n);
    static float findMax(const float* v, int n);
    static float findMin(const float* v, int n);
    static float findMax(const float* v, int n, int& index);
    static float findMin(const float* v, int n, int& index);
    static float Skew(const float* v, int n, float mean, float var);
    static float Kurt(const float* v, int n, float mean, float var);
    static float CrestFactor(const float* v, int n, float peak);
    static float LatitudeFactor(const float* v, int n, float peak);
    static float ShapeFactor(const float* v, int n, float rms);
    // Complex arrays: n packed (re, im) pairs.
    static void CplxMul(const float* a, const float* b, float* out, int n);
    static void CplxConJMul(const float* a, const float* b, float* out, int n);
    static void CplxNomal(float* a, int n);
    static void CplxAngle(const float* a, float* out, int n);
    // The upper median of all rowCount x colCount values; not a number for an empty matrix.
    static float median2D(float** rows, int rowCount, int colCount);
};
