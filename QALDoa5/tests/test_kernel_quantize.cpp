/*
 * Checks the 8-bit quantisation of matrix rows and the small vector sums that go with it, using
 * values that can be worked out by hand. A helper runs the two steps in their required order,
 * first the scale of a row and then its quantised values.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "QALDoa5/kernel/qaldoaquantizev3.h"

namespace {

std::vector<int> quantized(const std::vector<float>& row, float* scaleOut)
{
    QALDoaQuantizeV3 any;
    mat2d_fp32* m = create_mat2d_fp32(1, int(row.size()));
    for (size_t k = 0; k < row.size(); ++k)
        m->data[0][k] = row[k];
    vec_fp32* s = create_vec_fp32(1);
    mat2d_uint8* q = create_mat2d_int8(1, int(row.size()));
    any.quantizeScale(m, s);
    any.quantize(m, s, q);
    std::vector<int> out;
    // The matrix stores unsigned bytes, so the cast restores the sign: a stored 129 is read as
    // -127.
    for (size_t k = 0; k < row.size(); ++k)
        out.push_back(int(static_cast<int8_t>(q->data[0][k])));
    *scaleOut = s->data[0];
    destroy_mat2d_fp32(m);
    destroy_vec_fp32(s);
    destroy_mat2d_uint8(q);
    return out;
}

} // namespace

TEST(KernelQuantize, RowsScaleByTheirLargestMagnitude)
{
    // The scale is 127 divided by the largest magnitude. In the first row 0.5 * 127 = 63.5 rounds
    // to 64 and -0.25 * 127 = -31.75 to -32; a row of zeros gets scale 0.
    struct Case {
        std::vector<float> row;
        float scale;
        std::vector<int> q;
    } cases[] = {
        {{1.0f, 0.5f, -0.25f}, 127.0f, {127, 64, -32}},
        {{2.0f, 2.0f}, 63.5f, {127, 127}},
        // A negative value dominates: nothing may leave the 8-bit range.
        {{-1.0f, -1.0f, 0.1f}, 127.0f, {-127, -127, 13}},
        {{-0.02f, 0.0f}, 6350.0f, {-127, 0}},
        {{0.0f, 0.0f}, 0.0f, {0, 0}},
    };
    for (const Case& c : cases) {
        float s = -1.0f;
        EXPECT_EQ(quantized(c.row, &s), c.q);
        EXPECT_FLOAT_EQ(s, c.scale);
    }
    // Halves round away from zero.
    float s = 0.0f;
    // The leading 127 makes the scale exactly 1, so the halves reach the rounding unchanged.
    EXPECT_EQ(quantized({127.0f, 2.5f, -2.5f}, &s), (std::vector<int>{127, 3, -3}));
}

TEST(KernelQuantize, DequantisationAndSums)
{
    QALDoaQuantizeV3 any;
    vec_fp32* a = create_vec_fp32(2);
    vec_fp32* b = create_vec_fp32(2);
    vec_fp32* out = create_vec_fp32(2);
    a->data[0] = 4.0f;
    b->data[0] = 0.5f;
    a->data[1] = 0.0f; // a row of zeros contributes nothing
    b->data[1] = 127.0f;
    any.dequantizeScale(a, b, out, 0);
    any.dequantizeScale(a, b, out, 1);
    EXPECT_FLOAT_EQ(out->data[0], 0.5f);
    EXPECT_EQ(out->data[1], 0.0f);
    float x[3] = {1.0f, 2.0f, 3.0f};
    EXPECT_EQ(any.vec_power_fp32(x, 3), 14.0f);
    EXPECT_EQ(any.vec_power_fp32(x, 0), 0.0f);
    mat2d_fp32* m = create_mat2d_fp32(1, 3);
    m->data[0][0] = 1.0f;
    m->data[0][1] = 2.0f;
    vec_fp32* empty = create_vec_fp32(0);
    any.ComplexAdd(m, empty, 0);
    // The scaled row is added to what out already holds: 0.5 + 3 * 1 = 3.5 and 0 + 3 * 2 = 6.
    any.ComplexAddWithScale(m, out, 3.0f, 0);
    EXPECT_FLOAT_EQ(out->data[0], 3.5f);
    EXPECT_FLOAT_EQ(out->data[1], 6.0f);
    for (auto* v : {a, b, out, empty})
        destroy_vec_fp32(v);
    destroy_mat2d_fp32(m);
}
