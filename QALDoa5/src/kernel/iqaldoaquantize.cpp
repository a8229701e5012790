/*
 * Converts float matrices to signed 8-bit rows and back, and adds rows into accumulators.
 * quantizeScale has to run before quantize, which reads the per-row scales it stored. These two
 * stop at the smallest of the sizes given, while the methods that take a row index r, and the
 * accumulating ones, rely on the caller for valid indexes and lengths.
 */
#include "QALDoa5/kernel/iqaldoaquantize.h"

#include "kernel/qaldoaquantops.h"

IQALDoaQuantize::~IQALDoaQuantize() = default;

void IQALDoaQuantize::quantizeScale(mat2d_fp32* m, vec_fp32* s)
{
    quantizeScale(m, s, nullptr);
}

void IQALDoaQuantize::quantizeScale(mat2d_fp32* m, vec_fp32* s, vec_fp32* rowMax)
{
    if (!m || !s || !m->data)
        return;
    for (int r = 0; r < m->rows && r < s->len; ++r) {
        const float scale = qalQuantScale(m->data[r], m->cols);
        s->data[r] = scale;
        // Recovers the magnitude that the scale maps to 127: a scale of 12.7 gives 10. A zero
        // scale gives 0 instead of a division by zero.
        if (rowMax && r < rowMax->len)
            rowMax->data[r] = scale > 0.0f ? 127.0f / scale : 0.0f;
    }
}

void IQALDoaQuantize::quantize(mat2d_fp32* m, vec_fp32* s, mat2d_uint8* q)
{
    if (!m || !s || !q || !m->data || !q->data)
        return;
    for (int r = 0; r < m->rows && r < s->len && r < q->rows; ++r) {
        const int n = m->cols < q->cols ? m->cols : q->cols;
        // The unsigned matrix only lends its storage; the bytes are signed, so -1 reads back as
        // 255 through q.
        qalQuantRow(m->data[r], n, s->data[r], reinterpret_cast<int8_t*>(q->data[r]));
    }
}

void IQALDoaQuantize::dequantizeScale(vec_fp32* a, vec_fp32* b, vec_fp32* out, int r)
{
    out->data[r] = qalDequantScale(a->data[r], b->data[r]);
}

void IQALDoaQuantize::dequantize(mat2d_int32* in, vec_fp32* s, mat2d_fp32* out, int r)
{
    for (int c = 0; c < in->cols; ++c)
        out->data[r][c] = float(in->data[r][c]) * s->data[r];
}

void IQALDoaQuantize::ComplexAdd(mat2d_fp32* m, vec_fp32* acc, int r)
{
    const float* row = m->data[r];
    // The accumulator sets the length, so the row must hold at least acc->len values.
    for (int i = 0; i < acc->len; ++i)
        acc->data[i] += row[i];
}

void IQALDoaQuantize::ComplexAdd(mat1d_fp32* m, vec_fp32* acc)
{
    for (int i = 0; i < acc->len; ++i)
        acc->data[i] += m->data[i];
}

void IQALDoaQuantize::ComplexAddWithScale(mat2d_fp32* m, vec_fp32* acc, float w, int r)
{
    const float* row = m->data[r];
    for (int i = 0; i < acc->len; ++i)
        acc->data[i] += row[i] * w;
}

void IQALDoaQuantize::ComplexAddWithScale(mat1d_fp32* m, vec_fp32* acc, float w)
{
    for (int i = 0; i < acc->len; ++i)
        acc->data[i] += m->data[i] * w;
}

float IQALDoaQuantize::vec_power_fp32(float* x, unsigned int n)
{
    return qalPower(x, n);
}
