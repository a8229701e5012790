/*
 * Searches 2-D float maps for extremes and peaks, resizes them bilinearly and turns float values
 * into coloured pixels. The extreme searches share one scan and differ in the region test and the
 * seed cell they hand to it. The colouring functions share two helpers, one per pixel size, and
 * differ in the palette they pass. Peak search, interpolation and palette lookup are done by other
 * routines, so the work here is checking shapes and laying out memory. The only state kept here
 * between calls is two thread-local scratch objects.
 */
#include "QALDoaHandle/qalprivate.h"

#include "qalinterpolation_p.h"
#include "qalpalette_p.h"

#include <QALDoa5/qalblas.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Scans the cells for which inRegion(i, j) holds; the first such cell seeds
// both results, later ones replace them only when strictly greater or smaller.
// Without any cell in the region both results are the seed cell given.
template <typename Region>
void scanExtremes(mat2d_fp32* map, int seedRow, int seedCol, bool seedFromRegion, Region inRegion, fpoint2d& max,
                  fpoint2d& min)
{
    const int rows = map->rows, cols = map->cols;
    bool seeded = false;
    // Fills both results from one cell, so value and position agree from the start and each can
    // then be replaced on its own.
    const auto seed = [&](int i, int j) {
        max.value = min.value = map->data[i][j];
        max.row = min.row = i;
        max.col = min.col = j;
        seeded = true;
    };
    // The seed cell takes part here even if inRegion would refuse it, so callers pass a cell
    // chosen to suit their region.
    if (!seedFromRegion)
        seed(seedRow, seedCol);
    for (int i = 0; i < rows; ++i) {
        const float* row = map->data[i];
        for (int j = 0; j < cols; ++j) {
            if (!inRegion(i, j))
                continue;
            if (!seeded) {
                seed(i, j);
                continue;
            }
            const float v = row[j];
            // Ties keep the earlier cell in row order: for a row 3 7 7 2 the maximum stays at
            // column 1. A later NaN replaces nothing, since both comparisons are false.
            if (v > max.value) {
                max.value = v;
                max.row = i;
                max.col = j;
            }
            if (v < min.value) {
                min.value = v;
                min.row = i;
                min.col = j;
            }
        }
    }
    // Reached when seedFromRegion is set and no cell was accepted. On a 4 x 4 map with centre (2,
    // 2) and r = 3 the farthest corner has squared distance 8, below 9, so nothing lies outside
    // and cell (0, 0) is reported.
    if (!seeded)
        seed(seedRow, seedCol);
}

// When this fails, the extreme searches return without touching max and min, so a caller has to
// initialise them if it reads them afterwards.
bool usable(const mat2d_fp32* map)
{
    return map && map->data && map->rows > 0 && map->cols > 0;
}

} // namespace

void QALPrivate::findMaxMin(mat2d_fp32* map, fpoint2d& max, fpoint2d& min)
{
    if (!usable(map))
        return;
    scanExtremes(map, 0, 0, false, [](int, int) { return true; }, max, min);
}

void QALPrivate::findMaxMinWithRadius(mat2d_fp32* map, int r, fpoint2d& max, fpoint2d& min)
{
    if (!usable(map))
        return;
    // Integer halves put the centre on a real cell: 5 rows and 4 rows both give row 2. That cell
    // has distance 0, so the seed always belongs to the circle.
    const int ci = map->rows / 2, cj = map->cols / 2;
    const long r2 = static_cast<long>(r) * r;
    scanExtremes(
        map, ci, cj, false,
        [&](int i, int j) { return static_cast<long>(i - ci) * (i - ci) + static_cast<long>(j - cj) * (j - cj) <= r2; },
        max, min);
}

void QALPrivate::findMaxMinWithOutRadius(mat2d_fp32* map, int r, fpoint2d& max, fpoint2d& min)
{
    if (!usable(map))
        return;
    // Same centre as the inner search, with > in place of <=, so the two split the map without
    // overlap. With centre (2, 2) and r = 2, cell (0, 2) is at distance 2 and counts as inside.
    const int ci = map->rows / 2, cj = map->cols / 2;
    const long r2 = static_cast<long>(r) * r;
    // Seeded from the region itself: a corner inside the circle is no outside extreme.
    scanExtremes(
        map, 0, 0, true,
        [&](int i, int j) { return static_cast<long>(i - ci) * (i - ci) + static_cast<long>(j - cj) * (j - cj) > r2; },
        max, min);
}

namespace {

// The centre may fall between cells, unlike that of the circle: 4 rows give 1.5. The first
// half-axis runs along the rows, the second along the columns, both in cells and stored squared.
struct Ellipse {
    float ci, cj, a2, b2;
    Ellipse(const mat2d_fp32* map, float a, float b)
        : ci((map->rows - 1) * 0.5f), cj((map->cols - 1) * 0.5f), a2(a * a), b2(b * b)
    {
    }
    bool inside(int i, int j) const
    {
        // On a 5 x 5 map with a = 2 and b = 1, cell (0, 2) gives 4 / 4 = 1 and is inside, while
        // (2, 4) gives 4 / 1 = 4 and is not.
        const float di = static_cast<float>(i) - ci, dj = static_cast<float>(j) - cj;
        return di * di / a2 + dj * dj / b2 <= 1.0f;
    }
};

} // namespace

void QALPrivate::findMaxMinWithEllipse(mat2d_fp32* map, float a, float b, fpoint2d& max, fpoint2d& min)
{
    if (!usable(map))
        return;
    const Ellipse e(map, a, b);
    // The limit keeps small maps in range: a single row gives 0 + 1 = 1, which is cut back to row
    // 0.
    const int si = std::min(static_cast<int>(e.ci + 1.0f), map->rows - 1);
    const int sj = std::min(static_cast<int>(e.cj + 1.0f), map->cols - 1);
    scanExtremes(map, si, sj, false, [&](int i, int j) { return e.inside(i, j); }, max, min);
}

void QALPrivate::findMaxMinWithOutEllipse(mat2d_fp32* map, float a, float b, fpoint2d& max, fpoint2d& min)
{
    if (!usable(map))
        return;
    const Ellipse e(map, a, b);
    scanExtremes(map, 0, 0, true, [&](int i, int j) { return !e.inside(i, j); }, max, min);
}

void QALPrivate::findpeaks(mat2d_fp32* map, int rows, int cols, float threshold, std::vector<fpoint2d>& out)
{
    // No search runs without a usable map, but entries already in out are still put in descending
    // order of value.
    if (!usable(map)) {
        std::sort(out.begin(), out.end(), [](const fpoint2d& a, const fpoint2d& b) { return a.value > b.value; });
        return;
    }
    // Limits the request to the map so that the copy below stays within its rows: 10 x 10 asked of
    // an 8 x 12 map becomes 8 x 10.
    rows = std::min(rows, map->rows);
    cols = std::min(cols, map->cols);
    // The numeric library's search works on one block: gather the rows.
    thread_local std::vector<float> block;
    // The vector keeps its capacity from call to call, so repeated searches of one size do not
    // allocate, and each thread has its own.
    block.resize(static_cast<size_t>(std::max(rows, 0)) * std::max(cols, 0));
    for (int r = 0; r < rows; ++r)
        std::memcpy(block.data() + static_cast<size_t>(r) * cols, map->data[r], sizeof(float) * cols);
    array_findpeak2d(block.data(), rows, cols, threshold, out, 1, rows - 1, 1, cols - 1);
}

// The data is already one block and is searched in place. The map must not be null, and rows and
// cols are passed on as given, without the limiting done for the row-pointer map.
void QALPrivate::findpeaks(mat1d_fp32* map, int rows, int cols, float threshold, std::vector<fpoint2d>& out)
{
    array_findpeak2d(map->data, rows, cols, threshold, out, 1, rows - 1, 1, cols - 1);
}

bool QALPrivate::isPeak(float* values, float x)
{
    return isPeak2(values, x);
}

void QALPrivate::biLinearInterpol(mat2d_fp32* from, mat2d_fp32* to)
{
    if (from->rows == to->rows && from->cols == to->cols) {
        // Equal shapes need no interpolation. The copy goes row by row because each row is reached
        // through its own pointer.
        for (int r = 0; r < to->rows; ++r)
            std::memcpy(to->data[r], from->data[r], sizeof(float) * to->cols);
        return;
    }
    // Interpolation needs two neighbours in each direction; a smaller source leaves the target as
    // it was.
    if (from->rows < 2 || from->cols < 2)
        return;
    mat_fp32_bilinearInterpol(from, to);
}

void QALPrivate::biLinearInterpolTrans(mat2d_fp32* from, mat1d_fp32* to)
{
    if (!from || !to || !to->data || from->rows < 2 || from->cols < 2 || to->rows < 1 || to->cols < 1)
        return;
    thread_local QALTransInterpolator interpolator;
    // Has to come before the row() calls, as it gives the interpolator the source and target
    // shape. The rows are then written packed: with 640 columns, row 2 starts at element 1280.
    interpolator.prepare(from, to->rows, to->cols);
    for (int y = 0; y < to->rows; ++y)
        interpolator.row(y, to->data + static_cast<size_t>(y) * to->cols);
}

namespace {

void scale3(mat1d_fp32* values, float low, float high, mat1d_uint8* picture, const qalpalette::Palette& palette)
{
    // The picture's columns count bytes, not pixels: 2 x 4 values need 24 bytes, which a 2 x 12
    // picture provides.
    const size_t bytes = static_cast<size_t>(std::max(picture->rows, 0)) * std::max(picture->cols, 0);
    // Cleared before the size check for two reasons: the colouring relies on zeroed pixels for
    // black, and a rejected call leaves a black picture rather than an old one.
    if (picture->data)
        std::memset(picture->data, 0, bytes);
    const size_t count = static_cast<size_t>(std::max(values->rows, 0)) * std::max(values->cols, 0);
    if (!values->data || !picture->data || count * 3 > bytes)
        return;
    qalpalette::colourRow(values->data, static_cast<int>(count), low, high, palette, picture->data);
}

void scale4(mat1d_fp32* values, float low, float high, uint8_t alpha, mat1d_uint8* picture,
            const qalpalette::Palette& palette)
{
    const size_t bytes = static_cast<size_t>(std::max(picture->rows, 0)) * std::max(picture->cols, 0);
    if (picture->data)
        std::memset(picture->data, 0, bytes);
    // Same rule with four bytes per value: 8 values need 32 bytes, otherwise the picture stays
    // zeroed.
    const size_t count = static_cast<size_t>(std::max(values->rows, 0)) * std::max(values->cols, 0);
    if (!values->data || !picture->data || count * 4 > bytes)
        return;
    qalpalette::colourRowAlpha(values->data, static_cast<int>(count), low, high, palette, alpha, picture->data);
}

} // namespace

void QALPrivate::scale_bgr_mat(mat1d_fp32* values, float low, float high, mat1d_uint8* picture)
{
    scale3(values, low, high, picture, qalpalette::rainbow());
}

void QALPrivate::scale_bryw_mat(mat1d_fp32* values, float low, float high, mat1d_uint8* picture)
{
    scale3(values, low, high, picture, qalpalette::iron());
}

void QALPrivate::scale_gray_mat(mat1d_fp32* values, float low, float high, mat1d_uint8* picture)
{
    scale3(values, low, high, picture, qalpalette::grey());
}

void QALPrivate::scale_bgra_mat(mat1d_fp32* values, float low, float high, uint8_t alpha, mat1d_uint8* picture)
{
    scale4(values, low, high, alpha, picture, qalpalette::rainbow());
}

void QALPrivate::scale_bryw_mat(mat1d_fp32* values, float low, float high, uint8_t alpha, mat1d_uint8* picture)
{
    scale4(values, low, high, alpha, picture, qalpalette::iron());
}

void QALPrivate::scale_gray_mat(mat1d_fp32* values, float low, float high, uint8_t alpha, mat1d_uint8* picture)
{
    scale4(values, low, high, alpha, picture, qalpalette::grey());
}

void QALPrivate::qalAddWeighted(cv::InputArray a, float alpha, cv::InputArray b, float beta, float gamma,
                                cv::OutputArray out)
{
    // The output depth is named explicitly because OpenCV requires it when the two inputs differ
    // in depth; the result takes that of a.
    cv::addWeighted(a, alpha, b, beta, gamma, out, a.depth());
}

// A plain sum that saturates at the limits of the depth: in 8 bits, 200 + 100 gives 255.
void QALPrivate::qalAddWeighted(cv::InputArray a, cv::InputArray b, cv::OutputArray out)
{
    qalAddWeighted(a, 1.0f, b, 1.0f, 0.0f, out);
}

void QALPrivate::qalCvtColor(cv::InputArray in, cv::OutputArray out, int code)
{
    cv::cvtColor(in, out, code);
}
