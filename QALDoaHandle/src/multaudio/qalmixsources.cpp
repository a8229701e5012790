/*
 * Sums the rows of a two-dimensional source block into one row, for float and short data on either
 * side. The mixSources overloads differ in output type and in the scale that brings input to unit
 * range. The summing and the peak limit are shared, so all four behave alike.
 */
#include "QALDoaHandle/qalmixsources.h"

#include "QALDoaHandle/qalblas.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// About 1 / 32767, so a short of 32767 becomes 1.0.
constexpr float kShortScale = 3.0518509e-05f;

template <typename In>
std::vector<float> mixed(In* in, int columns, float scale)
{
    std::vector<float> sum(static_cast<size_t>(std::max(columns, 0)), 0.0f);
    // Columns the input lacks stay 0, and a null input gives all zeros.
    const int used = std::min(columns, in ? in->cols : 0);
    for (int r = 0; in && r < in->rows; ++r)
        for (int c = 0; c < used; ++c)
            sum[static_cast<size_t>(c)] += static_cast<float>(in->data[r][c]) * scale;
    if (!sum.empty()) {
        // One divisor for the whole block keeps the columns in proportion: sums of 1.5 and 0.3
        // become 1.0 and 0.2.
        const float m = QALBlas::findMax(sum.data(), static_cast<int>(sum.size()));
        if (m > 1.0f)
            for (int c = 0; c < used; ++c)
                sum[static_cast<size_t>(c)] /= m;
    }
    return sum;
}

template <typename In>
void toFloat(In* in, mat1d_fp32* out, float scale)
{
    if (!out || !out->data)
        return;
    const auto sum = mixed(in, out->rows * out->cols, scale);
    std::copy(sum.begin(), sum.end(), out->data);
}

template <typename In>
void toShort(In* in, mat1d_short* out, float scale)
{
    if (!out || !out->data)
        return;
    const auto sum = mixed(in, out->rows * out->cols, scale);
    // Only peaks above 1 are scaled down; a sum below -1 saturates rather
    // than wrap to the opposite sign.
    for (size_t i = 0; i < sum.size(); ++i)
        out->data[i] = static_cast<short>(std::clamp(std::trunc(sum[i] / kShortScale), -32768.0f, 32767.0f));
}

} // namespace

void mixSources(mat2d_fp32* in, mat1d_fp32* out) { toFloat(in, out, 1.0f); }
void mixSources(mat2d_fp32* in, mat1d_short* out) { toShort(in, out, 1.0f); }
void mixSources(mat2d_short* in, mat1d_fp32* out) { toFloat(in, out, kShortScale); }
void mixSources(mat2d_short* in, mat1d_short* out) { toShort(in, out, kShortScale); }
