/*
 * Holds the frame buffers of the kernel and the image-correction table. The table stores, for each
 * shown cell, the fractional row and column of the raw map to read; one of two formulas fills it,
 * depending on the program. DoCodCor2D() remaps a whole heat map through it and DoPointCorCod2D()
 * a single point, so both follow the same geometry. Captured audio is checked by audioFits() and
 * then copied row by row in microphone order. Locking is left to the callers.
 */
#include "kernel/qaldoakernel_p.h"

#include <algorithm>
#include <cmath>
#include <cstring>

QALDoaKernelPrivate::QALDoaKernelPrivate() = default;

QALDoaKernelPrivate::~QALDoaKernelPrivate()
{
    releaseFrames();
}

// Entry 2*(r*C+col) is the source row, the next one the source column. The factor f cancels for
// the slopes, so only the offsets rx1 and ry1 are in units of 1/f cell: with f = 20, rx1 = 40, rx2
// = 0 and rx3 = 1, row 5 reads row (100 + 40) / 20 = 7.
void QALDoaKernelPrivate::GenerateCordinateMat()
{
    StCamCfg& c = *cfg();
    const int R = c.imgRows;
    const int C = c.imgCols;
    if (!cordinateGrid || cordinateGrid->len < R * C * 2)
        return;
    const float f = float(c.imgFac);
    const CordinateMat k = c.cordinate;
    float* g = cordinateGrid->data;
    for (int r = 0; r < R; ++r) {
        for (int col = 0; col < C; ++col) {
            const float fr = float(r);
            const float fc = float(col);
            g[2 * (r * C + col)] = (fc * k.rx2 * f + (fr * k.rx3 * f + k.rx1)) / f;
            g[2 * (r * C + col) + 1] = (fc * k.ry2 * f + (fr * k.ry3 * f + k.ry1)) / f;
        }
    }
}

// Same table layout as GenerateCordinateMat(), but with adjusted coefficients and a scaling that
// depends on the distance from the grid centre.
void QALDoaKernelPrivate::GenerateCordinateMatV4()
{
    StCamCfg& c = *cfg();
    const int R = c.imgRows;
    const int C = c.imgCols;
    if (!cordinateGrid || cordinateGrid->len < R * C * 2)
        return;
    const float f = float(c.imgFac);
    const CordinateMat k = c.cordinate;
    // Integer division: 33 rows give hr = 16, not 16.5. cr and cc lie half a cell lower, the
    // middle of the indices 0..R-1 for an even size.
    const float hr = float(R / 2);
    const float hc = float(C / 2);
    const float cr = hr - 0.5f;
    const float cc = hc - 0.5f;
    const float rx1 = float(20.0 * double(f / 20.0f) + double(k.rx1) - 12.0);
    const float ry1 = float(double(f / 20.0f) + double(k.ry1) - 3.0);
    float rx3 = float(double(k.rx3) + 0.04);
    const float ry2 = float(double(k.ry2) + 0.05);
    float kr = 0.002f;
    float kc = 0.0001f;
    if (R == 32 && C == 24) {
        rx3 = float(double(rx3) - 0.02);
        kr = 0.005f;
        kc = 0.0005f;
    }
    float* g = cordinateGrid->data;
    for (int r = 0; r < R; ++r) {
        for (int col = 0; col < C; ++col) {
            const float fr = float(r);
            const float fc = float(col);
            const float x0 = (fc * k.rx2 * f + (rx3 * fr * f + rx1)) / f;
            const float y0 = (ry2 * fc * f + (fr * k.ry3 * f + ry1)) / f;
            // For 32 x 24 and cell (0, 0), d = sqrt(11.5² + 15.5²) = 19.3. The row divisor is 3.8
            // * 0.005 + 1 = 1.019, the column divisor 372.5 * 0.0005 + 1 = 1.186, so corner
            // columns are drawn noticeably towards the middle.
            const float d = std::sqrt((fc - cc) * (fc - cc) + (fr - cr) * (fr - cr));
            g[2 * (r * C + col)] = (x0 - hr) / ((d - cr) * kr + 1.0f) * 0.96f + hr;
            g[2 * (r * C + col) + 1] = (y0 - hc) / (d * d * kc + 1.0f) + hc;
        }
    }
}

// Overwrites the table in place, so once the kernel is running it must be called under
// cordinateLock.
void QALDoaKernelPrivate::generateCordinateFor(int doaVersion)
{
    if (doaVersion == 4 || doaVersion == 54)
        GenerateCordinateMatV4();
    else
        GenerateCordinateMat();
}

// Call with cordinateLock held. A point outside the grid has no table entry and goes through the
// plain linear formula instead.
fpoint2d QALDoaKernelPrivate::DoPointCorCod2D(fpoint2d p)
{
    StCamCfg& c = *cfg();
    const int R = c.imgRows;
    const int C = c.imgCols;
    float x;
    float y;
    if (cordinateGrid && p.row >= 0 && p.row < R && p.col >= 0 && p.col < C) {
        // The cell the heat-map remap reads for this point, so that a point
        // and the map agree under either table.
        x = cordinateGrid->data[2 * (p.row * C + p.col)];
        y = cordinateGrid->data[2 * (p.row * C + p.col) + 1];
    } else {
        const float f = float(c.imgFac);
        const CordinateMat k = c.cordinate;
        x = (float(p.row) * k.rx3 * f + k.rx1 + float(p.col) * k.rx2 * f) / f;
        y = (float(p.row) * k.ry3 * f + k.ry1 + float(p.col) * k.ry2 * f) / f;
    }
    // Limited before the conversion, which a value beyond int cannot survive.
    if (!(x == x))
        x = 0.0f;
    // Only NaN differs from itself; std::clamp would let it through to the int conversion.
    if (!(y == y))
        y = 0.0f;
    fpoint2d out = p;
    // Truncates to a whole cell, then limits it to the map. With R = 32, 7.9 gives 7, 40.2 is cut
    // to 32 and then to 31, and -0.3 gives 0.
    out.row = std::clamp(int(std::trunc(std::clamp(x, -1.0f, float(R)))), 0, R - 1);
    out.col = std::clamp(int(std::trunc(std::clamp(y, -1.0f, float(C)))), 0, C - 1);
    return out;
}

// Bilinear interpolation between the four raw cells around each table position. raw and out must
// be different maps, since cells already written may be read again later. Unsuitable sizes leave
// out untouched.
void QALDoaKernelPrivate::DoCodCor2D(mat2d_fp32* raw, mat2d_fp32* out)
{
    if (!cordinateGrid || !raw || !out)
        return;
    const int rows = raw->rows;
    const int cols = raw->cols;
    if (cordinateGrid->len < rows * cols * 2 || out->rows < rows || out->cols < cols)
        return;
    const float rm = float(rows - 1);
    const float cm = float(cols - 1);
    const float* g = cordinateGrid->data;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            // Clamped first, so that a coordinate beyond the map reads the
            // edge instead of scaling it.
            const float X = std::clamp(g[2 * (i * cols + j)], 0.0f, rm);
            const float Y = std::clamp(g[2 * (i * cols + j) + 1], 0.0f, cm);
            // A NaN passes std::clamp unchanged and must not reach the index conversion.
            if (!(X == X) || !(Y == Y)) {
                out->data[i][j] = 0.0f;
                continue;
            }
            const int x0 = int(std::floor(X));
            const int x1 = int(std::ceil(X));
            const int y0 = int(std::floor(Y));
            const int y1 = int(std::ceil(Y));
            const float fx = X - float(x0);
            // On a whole row x0 equals x1 and both differences are 0, which would blank the cell,
            // so the weight becomes 1. Otherwise X = 4.25 gives 0.25 for row 5 and 0.75 for row 4.
            const float wx = x1 == x0 ? 1.0f : float(x1) - X;
            const float fy = Y - float(y0);
            const float wy = y1 == y0 ? 1.0f : float(y1) - Y;
            out->data[i][j] = (wy * raw->data[x1][y0] + fy * raw->data[x1][y1]) * fx
                              + (raw->data[x0][y0] * wy + raw->data[x0][y1] * fy) * wx;
        }
    }
}

// All or nothing: if one buffer fails, the others are freed too and false is returned.
bool QALDoaKernelPrivate::allocateFrames(int ch, int n, int rows, int cols)
{
    releaseFrames();
    doaFrame = create_mat2d_fp32(ch, n);
    extraFrame = create_mat2d_fp32(ch, n);
    for (mat2d_fp32*& f : pickupFrames)
        f = create_mat2d_fp32(ch, n);
    pickupFront = 0;
    rawHeatMap = create_mat2d_fp32(rows, cols);
    cordinateGrid = create_vec_fp32(rows * cols * 2);
    bool ok = doaFrame && doaFrame->data && extraFrame && extraFrame->data && rawHeatMap && rawHeatMap->data
              && cordinateGrid && cordinateGrid->data;
    for (mat2d_fp32* f : pickupFrames)
        ok = ok && f && f->data;
    if (!ok)
        releaseFrames();
    return ok;
}

// The pointers are cleared because this runs again from the destructor after releaseObjects().
void QALDoaKernelPrivate::releaseFrames()
{
    destroy_mat2d_fp32(doaFrame);
    destroy_mat2d_fp32(extraFrame);
    for (mat2d_fp32*& f : pickupFrames) {
        destroy_mat2d_fp32(f);
        f = nullptr;
    }
    destroy_mat2d_fp32(rawHeatMap);
    destroy_vec_fp32(cordinateGrid);
    doaFrame = extraFrame = rawHeatMap = nullptr;
    cordinateGrid = nullptr;
}

bool QALDoaKernelPrivate::audioFits(const mat2d_fp32* audio) const
{
    if (!audio || !audio->data || audio->cols < frameSize)
        return false;
    // The capture needs a row for the highest one in use: a maximum of 207 requires at least 208
    // rows.
    return audio->rows > config.maxCaptureRow();
}

// Does no bounds checks, so audioFits() must have accepted the capture. Row m of the target is
// capture row micChannel[m]; samples beyond the target's width are ignored.
void QALDoaKernelPrivate::copyFrame(mat2d_fp32* audio, mat2d_fp32* target)
{
    const int* rows = config.cfg()->micChannel;
    for (int m = 0; m < target->rows; ++m)
        std::memcpy(target->data[m], audio->data[rows[m]], sizeof(float) * size_t(target->cols));
}

void QALDoaKernelPrivate::pushDoaAudioFrame(mat2d_fp32* audio)
{
    copyFrame(audio, doaFrame);
}

void QALDoaKernelPrivate::pushExtraAudioFrame(mat2d_fp32* audio)
{
    copyFrame(audio, extraFrame);
}

// Three buffers are used in turn, so the returned frame stays intact for two more pushes and is
// overwritten by the third.
mat2d_fp32* QALDoaKernelPrivate::pushPickUpAudioFrame(mat2d_fp32* audio)
{
    mat2d_fp32* target = pickupFrames[size_t(pickupFront)];
    copyFrame(audio, target);
    pickupFront = (pickupFront + 1) % 3;
    return target;
}
