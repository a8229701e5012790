#pragma once

#include <QALDoa5/qal_doa5_export.h>
#include <QALDoa5/iir/qaliirdesigner.h>

class QALFilterPrivate;

// One biquad (transposed direct form II) over successive blocks of one
// stream; the state carries over between calls. 16-bit samples are scaled
// by 32767; 16-bit output saturates at the ends of its range.
class QALDOA5_EXPORT QALFilter {
public:
    explicit QALFilter(IIRCoef_t coef);
    QALFilter(const QALFilter& other);
    QALFilter& operator=(const QALFilter& other);
    ~QALFilter();

    // Replaces the coefficients and clears the state.
    void setCoef(IIRCoef_t coef);
    // Clears the state; the coefficients stay.
    void reset();

    // in and out may be the same buffer for like-typed variants.
    void filter(float* in, float* out, int n);
    void filter(short* in, short* out, int n);
    void filter(short* in, float* out, int n);
    void filter(float* in, short* out, int n);

private:
    QALFilterPrivate* d;
};
