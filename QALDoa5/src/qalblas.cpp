/*
 * Elementwise array arithmetic, extreme searches, bilinear resizing, and the peak and median
 * searches for row-major maps. The elementwise functions work in place on a caller's buffer and do
 * nothing for a count of 0. The peak search copies the 5 x 5 surroundings of a candidate into a
 * small window and lets the window tests decide, then sorts what it collected. No state is shared
 * between calls except the per-thread scratch copy of the median, so different threads can work on
 * different buffers at the same time.
 */
#include <QALDoa5/qalblas.h>

#include <algorithm>
#include <cmath>

void array_scale_fp32_anchor(float* a, float s, unsigned int n)
{
    for (unsigned int i = 0; i < n; ++i)
        a[i] *= s;
}

// A NaN stays as it is, since its comparison with the floor is false.
void array_setfloor_fp32(float* a, float floor, unsigned int n)
{
    for (unsigned int i = 0; i < n; ++i)
        if (a[i] < floor)
            a[i] = floor;
}

void array_sqrt_fp32_anchor(float* a, unsigned int n)
{
    for (unsigned int i = 0; i < n; ++i)
        a[i] = std::sqrt(a[i]);
}

// Five points from 0 to 1 get the step 0.25. The last point is computed as well, so it can differ
// from b by rounding.
void vec_fp32_linespace(vec_fp32* v, float a, float b)
{
    if (!v || !v->data || v->len <= 0)
        return;
    // A single point would divide by zero in the step below.
    if (v->len == 1) {
        v->data[0] = a;
        return;
    }
    const float step = (b - a) / static_cast<float>(v->len - 1);
    for (int k = 0; k < v->len; ++k)
        v->data[k] = static_cast<float>(k) * step + a;
}

namespace {

// The strict comparison lets the first of several equal extremes win: {3, 1, 1} gives the minimum
// 1 at index 1. For a null or empty vector m and index keep the values the caller gave them, so
// they should be set beforehand.
template <typename Better>
void findExtreme(vec_fp32* v, float& m, int& index, Better better)
{
    if (!v || !v->data || v->len < 1)
        return;
    m = v->data[0];
    index = 0;
    for (int i = 1; i < v->len; ++i) {
        if (better(v->data[i], m)) {
            m = v->data[i];
            index = i;
        }
    }
}

bool smaller(float a, float b)
{
    return a < b;
}

bool greater(float a, float b)
{
    return a > b;
}

} // namespace

void vec_fp32_find_min(vec_fp32* v, float& m)
{
    int index = 0;
    findExtreme(v, m, index, smaller);
}

void vec_fp32_find_max(vec_fp32* v, float& m)
{
    int index = 0;
    findExtreme(v, m, index, greater);
}

void vec_fp32_find_min(vec_fp32* v, float& m, int& index)
{
    findExtreme(v, m, index, smaller);
}

void vec_fp32_find_max(vec_fp32* v, float& m, int& index)
{
    findExtreme(v, m, index, greater);
}

void mat_fp32_bilinearInterpol(mat2d_fp32* src, mat2d_fp32* dst)
{
    if (!src || !dst || !src->data || !dst->data || src->rows < 1 || src->cols < 1)
        return;
    // Cell centres are aligned, hence the half-cell shifts below. Enlarging 2 rows to 4 gives sr =
    // 0.5, and row 0 maps to y = -0.25.
    const float sr = static_cast<float>(src->rows) / static_cast<float>(dst->rows);
    const float sc = static_cast<float>(src->cols) / static_cast<float>(dst->cols);
    for (int i = 0; i < dst->rows; ++i) {
        const float y = static_cast<float>((i + 0.5) * sr - 0.5);
        // Clamping to rows - 2 keeps the lower neighbour inside, but fy is not clamped: y = -0.25
        // gives the weights 1.25 and -0.25, so border cells are extrapolated and can leave the
        // source's value range.
        const int r0 = std::max(std::min(static_cast<int>(std::floor(y)), src->rows - 2), 0);
        // A single source row is used for both neighbours instead of reading past it.
        const int r1 = std::min(r0 + 1, src->rows - 1);
        const float fy = y - static_cast<float>(r0);
        const float* s0 = src->data[r0];
        const float* s1 = src->data[r1];
        for (int j = 0; j < dst->cols; ++j) {
            const float x = static_cast<float>((j + 0.5) * sc - 0.5);
            const int c0 = std::max(std::min(static_cast<int>(std::floor(x)), src->cols - 2), 0);
            const int c1 = std::min(c0 + 1, src->cols - 1);
            const float fx = x - static_cast<float>(c0);
            dst->data[i][j] = (1.f - fy) * (1.f - fx) * s0[c0] + (1.f - fy) * fx * s0[c1]
                            + fy * (1.f - fx) * s1[c0] + fy * fx * s1[c1];
        }
    }
}

float point_quad(fpoint2d a, fpoint2d b)
{
    const int dr = a.row - b.row;
    const int dc = a.col - b.col;
    return static_cast<float>(dr * dr + dc * dc);
}

float point_distance(fpoint2d a, fpoint2d b)
{
    return std::sqrt(point_quad(a, b));
}

// w holds row pointers. A shift leaves out that many rows or columns ahead of the centre: dr = 1
// tests rows 0 to 3 around row 1, dr = -1 rows 1 to 4 around row 2. Equal neighbours do not
// disqualify the centre.
bool isPeak(float** w, int dr, int dc)
{
    const int cr = 2 - std::max(dr, 0);
    const int cc = 2 - std::max(dc, 0);
    const float centre = w[cr][cc];
    for (int r = std::max(-dr, 0); r <= 4 - std::max(dr, 0); ++r)
        for (int c = std::max(-dc, 0); c <= 4 - std::max(dc, 0); ++c)
            if ((r != cr || c != cc) && w[r][c] > centre)
                return false;
    return true;
}

bool isPeak2(float* w, float v)
{
    return isPeak3(w, v, 25);
}

bool isPeak3(float* w, float v, int n)
{
    for (int i = 0; i < n; ++i)
        if (w[i] > v)
            return false;
    return true;
}

float bufMax(float* w, int n)
{
    // The first element is read before the loop, so n must be at least 1.
    float m = w[0];
    for (int i = 1; i < n; ++i)
        if (w[i] > m)
            m = w[i];
    return m;
}

void array_findpeak2d(float* map, int rows, int cols, float threshold, std::vector<fpoint2d>& peaks, int rowBegin,
                      int rowEnd, int colBegin, int colEnd)
{
    // The range limits only the candidates; their windows still see map cells outside it.
    rowBegin = std::max(rowBegin, 0);
    colBegin = std::max(colBegin, 0);
    rowEnd = std::min(rowEnd, rows);
    colEnd = std::min(colEnd, cols);
    if (map) {
        float window[25];
        for (int r = rowBegin; r < rowEnd; ++r) {
            for (int c = colBegin; c < colEnd;) {
                const float v = map[r * cols + c];
                // Written as a negation so that a NaN cell is skipped too.
                if (!(v > threshold)) {
                    ++c;
                    continue;
                }
                for (int wr = 0; wr < 5; ++wr) {
                    const int mr = r - 2 + wr;
                    for (int wc = 0; wc < 5; ++wc) {
                        const int mc = c - 2 + wc;
                        const bool inside = mr >= 0 && mr < rows && mc >= 0 && mc < cols;
                        // Cells beyond the map count as 0, so a negative border value can never
                        // pass as a peak.
                        window[wr * 5 + wc] = inside ? map[mr * cols + mc] : 0.f;
                    }
                }
                if (isPeak2(window, v)) {
                    peaks.push_back(fpoint2d{v, r, c});
                    // The next two cells lie in this peak's window and could at best equal it.
                    // Skipping them keeps a flat top within a row from being reported twice.
                    c += 3;
                } else {
                    ++c;
                }
            }
        }
    }
    // Strongest first. Entries the caller had already put into the vector are sorted in with the
    // new ones.
    std::sort(peaks.begin(), peaks.end(), [](const fpoint2d& a, const fpoint2d& b) { return a.value > b.value; });
}

float array_media_fp32(float* a, unsigned int n)
{
    if (!a || n == 0)
        return 0.f;
    // A per-thread scratch copy: large maps stay off the (small) worker
    // stacks, and after the first map no allocation happens.
    thread_local std::vector<float> copy;
    copy.assign(a, a + n);
    // The positive values go to the back, in the place they take when sorted.
    const auto firstPositive = std::partition(copy.begin(), copy.end(), [](float v) { return !(v > 0.f); });
    const size_t k = static_cast<size_t>(firstPositive - copy.begin());
    // Median of the positive values alone, the upper one for an even count. For {0, 0, 3, 1, 2} k
    // is 2 and pos is 2 + 3 / 2 = 3, which selects 2. Without any positive value the middle of the
    // whole array is taken.
    const size_t pos = (k == n) ? n / 2 : k + (n - k) / 2;
    if (pos < k)
        // NaN sorts last here, so that the ordering stays strict.
        std::nth_element(copy.begin(), copy.begin() + pos, firstPositive, [](float x, float y) {
            return x < y || (std::isnan(y) && !std::isnan(x));
        });
    else
        std::nth_element(firstPositive, copy.begin() + pos, copy.end());
    return copy[pos];
}
