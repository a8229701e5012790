/*
 * Runs a second-order recursive filter one sample at a time over float or 16-bit buffers. Each
 * filter overload sends its samples through the same step and the same two state values, so
 * consecutive calls continue one signal and a stream may be cut into blocks of any length. 16-bit
 * samples are scaled to about -1..1 on the way in and back on the way out.
 */
#include <QALDoa5/iir/qalfilter.h>
#include <QALDoa5/qaldoalogging.h>

#include <cmath>

class QALFilterPrivate {
public:
    IIRCoef_t coef;
    float s1 = 0.f;
    float s2 = 0.f;

    float step(float x)
    {
        // The updates must keep this order: s1 needs the s2 left by the previous sample. a0 is not
        // read, so coefficients must arrive already divided by it.
        const float y = coef.b0 * x + s1;
        s1 = coef.b1 * x - coef.a1 * y + s2;
        s2 = coef.b2 * x - coef.a2 * y;
        return y;
    }
};

namespace {

constexpr float kShortScale = 32767.f;

float fromShort(short v)
{
    return static_cast<float>(v) / kShortScale;
}

// Truncates toward zero and saturates: an over-range sample clips instead of
// wrapping to the opposite sign.
short toShort(float y)
{
    const float v = y * kShortScale;
    if (v >= 32767.f)
        return 32767;
    if (v <= -32768.f)
        return -32768;
    // NaN fails both comparisons above, and converting it to int would be undefined.
    if (std::isnan(v))
        return 0;
    return static_cast<short>(static_cast<int>(v));
}

} // namespace

QALFilter::QALFilter(IIRCoef_t coef) : d(new QALFilterPrivate{coef})
{
}

QALFilter::QALFilter(const QALFilter& other) : d(new QALFilterPrivate(*other.d)) {}

QALFilter& QALFilter::operator=(const QALFilter& other)
{
    *d = *other.d;
    return *this;
}

QALFilter::~QALFilter()
{
    delete d;
}

void QALFilter::setCoef(IIRCoef_t coef)
{
    d->s1 = 0.f;
    d->s2 = 0.f;
    d->coef = coef;
    QALMessage(__FILE__, __LINE__, "void QALFilter::setCoef(IIRCoef)").debug()
        << "filter coef" << coef.a0 << coef.a1 << coef.a2 << coef.b0 << coef.b1 << coef.b2;
}

void QALFilter::reset()
{
    d->s1 = 0.f;
    d->s2 = 0.f;
}

void QALFilter::filter(float* in, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = d->step(in[i]);
}

void QALFilter::filter(short* in, short* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = toShort(d->step(fromShort(in[i])));
}

void QALFilter::filter(short* in, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = d->step(fromShort(in[i]));
}

void QALFilter::filter(float* in, short* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = toShort(d->step(in[i]));
}
