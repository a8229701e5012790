/*
 * Resizes a map into picture rows on demand. prepare builds the index and weight tables along the
 * width, and row then blends two cached lines. prepare must run first, and its map must outlive
 * the row calls.
 */
#include "qalinterpolation_p.h"

#include <algorithm>
#include <cmath>

namespace {

// Source coordinate of a target cell centre: the ratio in single precision,
// the product in double, the result back in single precision.
inline float sourceCoordinate(int target, float ratio)
{
    // Halving 4 cells to 2 gives ratio 2, so target 0 maps to 0.5, midway between cells 0 and 1.
    return static_cast<float>((target + 0.5) * static_cast<double>(ratio) - 0.5);
}

} // namespace

void QALTransInterpolator::prepare(const mat2d_fp32* from, int height, int width)
{
    m_from = from;
    m_height = height;
    m_width = width;
    // A new map may ask for the same column pair, so the old lines must not be reused.
    m_cached = -1;
    m_ix.resize(static_cast<size_t>(width));
    m_wx.resize(static_cast<size_t>(width));
    m_h0.resize(static_cast<size_t>(width));
    m_h1.resize(static_cast<size_t>(width));
    const int rows = from->rows;
    const float ratioX = static_cast<float>(rows) / static_cast<float>(width);
    for (int x = 0; x < width; ++x) {
        const float s = sourceCoordinate(x, ratioX);
        // The upper limit keeps i + 1 a valid row, which is why two rows are needed.
        const int i = std::clamp(static_cast<int>(std::floor(s)), 0, rows - 2);
        m_ix[x] = i;
        m_wx[x] = s - static_cast<float>(i); // not limited: the edges extrapolate
    }
    m_ratioY = static_cast<float>(from->cols) / static_cast<float>(height);
}

void QALTransInterpolator::row(int y, float* out)
{
    const float s = sourceCoordinate(y, m_ratioY);
    const int iy = std::clamp(static_cast<int>(std::floor(s)), 0, m_from->cols - 2);
    const float wy = s - static_cast<float>(iy);
    const int width = m_width;
    // Successive picture rows often share a column pair; only wy changes then.
    if (iy != m_cached) {
        float** data = m_from->data;
        for (int x = 0; x < width; ++x) {
            const float* a = data[m_ix[x]];
            const float* b = data[m_ix[x] + 1];
            const float w = m_wx[x];
            m_h0[x] = (1.0f - w) * a[iy] + w * b[iy];
            m_h1[x] = (1.0f - w) * a[iy + 1] + w * b[iy + 1];
        }
        m_cached = iy;
    }
    const float* h0 = m_h0.data();
    const float* h1 = m_h1.data();
    const float w0 = 1.0f - wy;
    for (int x = 0; x < width; ++x)
        out[x] = h0[x] * w0 + h1[x] * wy;
}
