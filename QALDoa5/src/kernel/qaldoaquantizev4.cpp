/*
 * Computes the heat map with a 2-D FFT per frequency bin instead of a steering table. The
 * microphones' spectra of a bin are spread onto a square grid with a Gaussian, the grid is
 * transformed, and the map cells are read from the result and corrected for the Gaussian's effect.
 * doaInit allocates the buffers and prepares grid positions, weights and read-out indexes once.
 * executeDOA runs the chain per frame, with workers taking one bin at a time on that bin's own
 * rows, and sums the bins. The target methods read binPower, so they need a preceding executeDOA
 * with the same bands.
 */
#include "QALDoa5/kernel/qaldoaquantizev4.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "QALDoa5/kernel/qalcluster.h"
#include "QALDoa5/qalblas.h"
#include "kernel/qaldoafftw.h"
#include "kernel/qaldoageometry.h"
#include "kernel/qaldoaquantops.h"
#include "kernel/qaldoasmooth.h"
#include "kernel/qaldoatarget.h"

namespace {
// kTaps must equal 2 * kHalf + 1 and not exceed the 16 slots matff2dexec reserves, which does
// nothing otherwise.
constexpr int kTaps = 9;
constexpr int kHalf = 4;
} // namespace

class QALDoaQuantizeV4Private {
public:
    ~QALDoaQuantizeV4Private() { release(); }
    void release();
    bool ready() const { return gridSpectra != nullptr; }
    int cellOf(fpoint2d t) const;
    std::vector<int> binsOf(QALDoaFreqBands& bands) const;

    int rows = 640;
    int cols = 480;
    int channels = 128;
    int sampleRate = 96000;
    int frameSize = 1024;
    int binCount = 513;
    int gridSize = 64;
    vec_fp32* window = nullptr;
    mat2d_fp32* gridWeight = nullptr;
    mat2d_fp32* rowTaps = nullptr;
    mat2d_fp32* colTaps = nullptr;
    // Indexed by spatial frequency plus G / 2, not by grid index: entry G / 2 belongs to frequency
    // zero.
    mat2d_fp32* deconv = nullptr;
    // Per bin, the first M entries are positions on the fast (map row) axis, the next M on the
    // slow (map column) axis.
    mat2d_int32* gridIndex = nullptr;
    mat2d_fftwfcplx* binSpectra = nullptr;
    mat2d_fp32* fftRows = nullptr;
    // The rows are made from frameOut when asked for, not per frame.
    bool rowsStale = true;
    vec_fp32* accMap = nullptr;
    mat2d_fp32* binPower = nullptr;
    std::vector<fftwf_plan> plans;
    mat2d_fp32* frameIn = nullptr;
    mat2d_fftwfcplx* frameOut = nullptr;
    std::vector<fftwf_plan> gridPlans;
    mat2d_fftwfcplx* grids = nullptr;
    mat2d_fftwfcplx* gridSpectra = nullptr;
    mat2d_fp32* focusTable = nullptr;
    std::vector<int> readRow; // grid index of each map row (fast axis)
    std::vector<int> readCol; // grid index of each map column (slow axis)
    std::vector<int> deconvRow;
    std::vector<int> deconvCol;
    bool spectrumSelf = false;
    bool focusRadiusMode = false;
    QALCluster* cluster = nullptr;
    StCamCfg* cfg = nullptr;
};

// Runs both on a failed doaInit and in the destructor, so it must leave the object as if nothing
// had been allocated: pointers null, so that ready() is false, and plan lists empty.
void QALDoaQuantizeV4Private::release()
{
    for (fftwf_plan p : plans)
        qalDoaDestroyPlan(p);
    // Every bin shares one grid plan, executed on the bin's own arrays.
    if (!gridPlans.empty())
        qalDoaDestroyPlan(gridPlans.front());
    plans.clear();
    gridPlans.clear();
    destroy_vec_fp32(window);
    destroy_mat2d_fp32(gridWeight);
    destroy_mat2d_fp32(rowTaps);
    destroy_mat2d_fp32(colTaps);
    destroy_mat2d_fp32(deconv);
    destroy_mat2d_int32(gridIndex);
    destory_mat2d_fftwfcplx(binSpectra);
    destroy_mat2d_fp32(fftRows);
    destroy_vec_fp32(accMap);
    destroy_mat2d_fp32(binPower);
    qalDoaDestroyAlignedRows(frameIn);
    destory_mat2d_fftwfcplx(frameOut);
    destory_mat2d_fftwfcplx(grids);
    destory_mat2d_fftwfcplx(gridSpectra);
    destroy_mat2d_fp32(focusTable);
    window = accMap = nullptr;
    gridWeight = rowTaps = colTaps = deconv = fftRows = binPower = frameIn = focusTable = nullptr;
    gridIndex = nullptr;
    binSpectra = frameOut = grids = gridSpectra = nullptr;
    delete cluster;
    cluster = nullptr;
}

// The raw maps here lie half a turn away from those of QALDoaQuantizeV3Private, so the modes swap:
// mode 1 is the plain order and mode 0 turns both axes. In a 64 x 48 map, point (0, 0) is cell 63
// * 48 + 47 = 3071 in mode 0 and cell 0 in mode 1. This has to stay the reverse of the placement
// qalDoaShownCell gives in executeDOA.
int QALDoaQuantizeV4Private::cellOf(fpoint2d t) const
{
    const int R = rows;
    const int C = cols;
    int cell;
    switch (cfg->rotateMode) {
    case 1:
        cell = t.row * C + t.col;
        break;
    case 0:
        cell = (R - 1 - t.row) * C + (C - 1 - t.col);
        break;
    case 2:
        cell = (R - 1 - t.row) * C + t.col;
        break;
    case 3:
        cell = t.row * C + (C - 1 - t.col);
        break;
    default:
        cell = t.col * R + t.row;
        break;
    }
    if (t.row < 0 || t.row >= R || t.col < 0 || t.col >= C || cell < 0 || cell >= R * C)
        return -1;
    return cell;
}

std::vector<int> QALDoaQuantizeV4Private::binsOf(QALDoaFreqBands& bands) const
{
    std::vector<int> bins;
    // Bins outside the spectrum are dropped, repeats are kept. The bands must therefore name a bin
    // once, since a repeat would be counted twice and give two workers the same grid.
    for (const doaFreqInfo& e : bands.data()) {
        if (e.bin >= 0 && e.bin < binCount)
            bins.push_back(e.bin);
    }
    return bins;
}

int QALDoaQuantizeV4::gridSizeFor(int rows, int cols)
{
    // A 64 x 48 map gets 64 + 2 = 66; a side of 63 gives 65, which is raised to 66. The grid is
    // square, so the shorter side of the map reads only part of it.
    const int g = std::max(rows, cols) + 2;
    // An odd grid would index its buffers with one size and its plans with
    // another; one more column of grid keeps both the same.
    return g + (g & 1);
}

// Turns a map cell into the signed spatial frequency it shows. For a 64 x 48 map G is 66 and h is
// 33. Row 0 starts at 66 - 32 = 34, which is not below h and so means 34 - 66 = -32; row 32 gives
// 66 % 66 = 0 and row 63 gives 31. Columns run from -24 to 23 in the same way.
void QALDoaQuantizeV4::cellFrequency(int rows, int cols, int i, int j, int* kr, int* kc)
{
    const int G = gridSizeFor(rows, cols);
    const int h = G >> 1;
    // Both sides are centred on the zero spatial frequency, as V3 centres
    // its directions: a source straight ahead shows at the middle of the map
    // and both programs show a source at the same cell.
    const int rowStart = G - (rows >> 1);
    const int colStart = G - (cols >> 1);
    const int ir = (rowStart + i) % G;
    const int ic = (colStart + j) % G;
    *kr = ir < h ? ir : ir - G;
    *kc = ic < h ? ic : ic - G;
}

QALDoaQuantizeV4::QALDoaQuantizeV4() : d(new QALDoaQuantizeV4Private)
{
}

QALDoaQuantizeV4::~QALDoaQuantizeV4()
{
    delete d;
}

bool QALDoaQuantizeV4::doaInit(StCamCfg* cfg)
{
    if (!cfg || d->ready())
        return d->ready();
    d->cfg = cfg;
    d->cluster = new QALCluster;
    d->rows = cfg->imgRows;
    d->cols = cfg->imgCols;
    d->channels = cfg->channelNum;
    d->sampleRate = cfg->sampleRate;
    d->frameSize = cfg->frameSize;
    d->binCount = cfg->frameSize / 2 + 1;
    d->gridSize = gridSizeFor(d->rows, d->cols);
    const int M = d->channels;
    const int N = d->frameSize;
    const int B = d->binCount;
    const int G = d->gridSize;
    const int cells = d->rows * d->cols;
    d->window = create_vec_fp32(N);
    d->gridWeight = create_mat2d_fp32(B, M);
    d->rowTaps = create_mat2d_fp32(B, kTaps * M);
    d->colTaps = create_mat2d_fp32(B, kTaps * M);
    d->deconv = create_mat2d_fp32(G, G);
    d->gridIndex = create_mat2d_int32(B, 2 * M);
    d->binSpectra = create_mat2d_fftwfcplx(B, M);
    d->fftRows = create_mat2d_fp32(B, 4 * M);
    d->accMap = create_vec_fp32(cells);
    d->binPower = create_mat2d_fp32(B, cells);
    d->frameIn = qalDoaCreateAlignedRows(M, N);
    d->frameOut = create_mat2d_fftwfcplx(M, N);
    d->grids = create_mat2d_fftwfcplx(B, G * G);
    d->gridSpectra = create_mat2d_fftwfcplx(B, G * G);
    d->focusTable = create_mat2d_fp32(B, 2 * M);
    const bool ok = d->window && d->gridWeight && d->rowTaps && d->colTaps && d->deconv && d->gridIndex
                    && d->binSpectra && d->fftRows && d->accMap && d->binPower && d->frameIn && d->frameOut
                    && d->grids && d->gridSpectra && d->focusTable && d->gridSpectra->data;
    if (!ok) {
        d->release();
        return false;
    }
    d->plans.assign(size_t(M), nullptr);
    for (int m = 0; m < M; ++m)
        d->plans[size_t(m)] = qalDoaPlanR2C(N, d->frameIn->data[m], d->frameOut->data[m]);
    // All grid rows come from FFTW's allocator with the same alignment, so
    // one plan serves every bin through the new-array interface.
    d->gridPlans.assign(size_t(B), qalDoaPlan2D(G, G, d->grids->data[0], d->gridSpectra->data[0]));
    for (fftwf_plan p : d->plans)
        if (!p) {
            d->release();
            return false;
        }
    for (fftwf_plan p : d->gridPlans)
        if (!p) {
            d->release();
            return false;
        }
    d->readRow.assign(size_t(d->rows), 0);
    d->readCol.assign(size_t(d->cols), 0);
    d->deconvRow.assign(size_t(d->rows), 0);
    d->deconvCol.assign(size_t(d->cols), 0);
    // The transform keeps negative frequencies in its upper half, while the correction table is
    // centred. In a 64 x 48 map, row 0 with frequency -32 reads grid index 34 and correction index
    // -32 + 33 = 1.
    for (int i = 0; i < d->rows; ++i) {
        int kr = 0, kc = 0;
        cellFrequency(d->rows, d->cols, i, 0, &kr, &kc);
        d->readRow[size_t(i)] = (kr + G) % G;
        d->deconvRow[size_t(i)] = kr + G / 2;
    }
    for (int j = 0; j < d->cols; ++j) {
        int kr = 0, kc = 0;
        cellFrequency(d->rows, d->cols, 0, j, &kr, &kc);
        d->readCol[size_t(j)] = (kc + G) % G;
        d->deconvCol[size_t(j)] = kc + G / 2;
    }
    createQuantizeParam();
    createFocusDisParam();
    return true;
}

// Places the microphones on the grid for each bin. A microphone's position, scaled by the
// frequency, gives its phase slopes (u, v); the nearest grid point becomes the centre of its taps,
// and the remaining offset (dx, dy) goes into the weights. None of this depends on the audio, so
// it is done once at set-up.
void QALDoaQuantizeV4::createQuantizeParam()
{
    if (!d->ready())
        return;
    const StCamCfg& c = *d->cfg;
    const int G = d->gridSize;
    const int M = d->channels;
    // The Gaussian has the same width in grid steps for every map, because tau * G * G is always
    // 24. For G = 66, tau is 24 / 4356 = 0.0055.
    const float tau = 24.0f / float(G * G);
    const double pi = std::numbers::pi;
    // The row axis runs from -s to s with s = pi * (G - 1) / G, which makes the step between its G
    // points 2 * pi / G. Starting at -s instead of 0 only turns the phase of the transform, and
    // only its magnitude is read later.
    const float s = float(double((float(G) - 1.0f) * 0.5f) * pi * double(2.0f / float(G)));
    const float kappa = float(double(qalDoaGridDirectionStep(c, G)) * 2.0 * pi / 340.0);
    std::vector<float> xm(static_cast<size_t>(M)), ym(static_cast<size_t>(M));
    for (int m = 0; m < M; ++m) {
        xm[size_t(m)] = float(std::cos(double(c.micAngle[m]))) * c.micRadius[m];
        ym[size_t(m)] = float(std::sin(double(c.micAngle[m]))) * c.micRadius[m];
    }
    float g[kTaps];
    for (int t = -kHalf; t <= kHalf; ++t) {
        // This part of the Gaussian depends on the tap alone, so one set serves all microphones
        // and bins. The middle tap is 1.
        const float e = float(double(t) * pi / double(G));
        g[t + kHalf] = float(std::exp(-double(e * e / tau)));
    }
    vec_fp32* H = create_vec_fp32(G);
    vec_fp32* V = create_vec_fp32(G);
    vec_fp32_linespace(H, -s, s);
    vec_fp32_linespace(V, -s * c.thetaXYFactor, s * c.thetaXYFactor);
    const float stepH = G > 1 ? (H->data[G - 1] - H->data[0]) / float(G - 1) : 1.0f;
    const float stepV = G > 1 ? (V->data[G - 1] - V->data[0]) / float(G - 1) : 1.0f;
    const float gt = float(G) * tau;
    // Nearest grid point by rounding; a point exactly between two takes the
    // higher index, as a search over all points in index order would.
    auto nearest = [G](const vec_fp32* axis, float step, float x) {
        // The rounded quotient can be one off, because the step and the axis values are rounded
        // floats. The neighbours are therefore compared using the stored axis values themselves.
        // Points beyond the axis end up on its border.
        int a = int(std::floor((x - axis->data[0]) / step + 0.5f));
        a = std::clamp(a, 0, G - 1);
        const float da = std::fabs(axis->data[a] - x);
        if (a + 1 < G && std::fabs(axis->data[a + 1] - x) <= da)
            ++a;
        else if (a > 0 && std::fabs(axis->data[a - 1] - x) < da)
            --a;
        return a;
    };
    for (int b = 0; b < d->binCount; ++b) {
        // The integer division drops the fraction: at 96000 Hz and 1024 samples, bin 1 counts as
        // 93 Hz and bin 2 as 187 Hz.
        const float f = float((int64_t(b) * d->sampleRate) / d->frameSize);
        for (int m = 0; m < M; ++m) {
            const float u = xm[size_t(m)] * kappa * f;
            const float v = ym[size_t(m)] * kappa * f;
            const int a = nearest(H, stepH, u);
            const int q = nearest(V, stepV, v);
            d->gridIndex->data[b][m] = a;
            d->gridIndex->data[b][M + m] = q;
            const float dx = u - H->data[a];
            const float dy = v - V->data[q];
            // With h = 2 * pi / G, the tap value exp(-(dx - t * h)^2 / (4 * tau)) splits into
            // exp(-dx^2 / (4 * tau)), exp(dx * pi / (G * tau))^t and exp(-(t * pi / G)^2 / tau).
            // The first factor, for both axes together, goes into gridWeight; the product of the
            // other two goes into the taps. No exponential is then left to compute per frame.
            d->gridWeight->data[b][m] = float(std::exp(-double((dx * dx + dy * dy) / (4.0f * tau))));
            const double ex = double(float(std::exp(double(dx) * pi / double(gt))));
            const double ey = double(float(std::exp(double(dy) * pi / double(gt))));
            for (int t = -kHalf; t <= kHalf; ++t) {
                d->rowTaps->data[b][kTaps * m + t + kHalf] = float(std::pow(ex, t)) * g[t + kHalf];
                d->colTaps->data[b][kTaps * m + t + kHalf] = float(std::pow(ey, t)) * g[t + kHalf];
            }
        }
    }
    destroy_vec_fp32(H);
    destroy_vec_fp32(V);
    const float K = float(2.0 * pi / double(16.0f * float(G * G) * tau));
    const float cc = 0.5f * float(G);
    for (int a = 0; a < G; ++a) {
        for (int q = 0; q < G; ++q) {
            // Spreading with a Gaussian damps the transform away from frequency zero, and E is the
            // inverse of that damping. It is squared because it is applied to a power, not to an
            // amplitude. G is even, so cc = G / 2 falls exactly on an entry.
            const double E = std::exp(double(((float(q) - cc) * (float(q) - cc) + (float(a) - cc) * (float(a) - cc)) * tau));
            d->deconv->data[a][q] = float(E * E) * K;
        }
    }
}

void QALDoaQuantizeV4::createFocusDisParam()
{
    if (!d->ready() || !d->cfg->focusDistanceEn)
        return;
    const StCamCfg& c = *d->cfg;
    const int M = d->channels;
    const double D = double(c.focusDistance);
    for (int m = 0; m < M; ++m) {
        const double rho = double(c.micRadius[m]);
        const double k = rho * 2.0 * std::numbers::pi * rho / double(float(2.0 * D * 340.0));
        for (int b = 0; b < d->binCount; ++b) {
            const double f = double((int64_t(b) * d->sampleRate) / d->frameSize);
            d->focusTable->data[b][m] = float(std::cos(k * f));
            d->focusTable->data[b][M + m] = float(std::sin(k * f));
        }
    }
}

void QALDoaQuantizeV4::focusDisUpdate()
{
    createFocusDisParam();
}

void QALDoaQuantizeV4::updateFFTWin(float* win, int len)
{
    if (!win || !d->ready() || len != d->frameSize)
        return;
    std::copy(win, win + len, d->window->data);
}

void QALDoaQuantizeV4::executeFFT(mat2d_fp32* frame)
{
    const int M = d->channels;
    const int N = d->frameSize;
#pragma omp parallel for schedule(dynamic, 1)
    for (int m = 0; m < M; ++m) {
        const float* src = frame->data[m];
        float* dst = d->frameIn->data[m];
        const float* w = d->window->data;
        for (int t = 0; t < N; ++t)
            dst[t] = src[t] * w[t];
        fftwf_execute(d->plans[size_t(m)]);
    }
    // The bin-major copies are made where they are read: binSpectra per band
    // bin in executeDOA, the (Re, -Im, Im, Re) rows in getFFTMean.
    d->rowsStale = true;
}

// Adds to the grid without clearing it, so the caller must zero the bin's grid first. Calls for
// different bins may run at once: each touches its own grid and output row, and FFTW allows one
// plan to be executed on different arrays from several threads.
void QALDoaQuantizeV4::matff2dexec(mat2d_fftwfcplx* grids, fftwf_plan_s** gridPlans, mat2d_fftwfcplx* binSpectra,
                                   mat2d_fp32* gridWeight, mat2d_fp32* rowTaps, mat2d_fp32* colTaps,
                                   mat2d_int32* gridIndex, int bin, int channels, int taps, int half, int gridEven)
{
    fftwf_complex* grid = grids->data[bin];
    const int Ge = gridEven;
    if (taps > 16 || taps != 2 * half + 1)
        return;
    for (int m = 0; m < channels; ++m) {
        const int a = gridIndex->data[bin][m];
        const int q = gridIndex->data[bin][channels + m];
        const float w = gridWeight->data[bin][m];
        const float re = binSpectra->data[bin][m][0] * w;
        const float im = binSpectra->data[bin][m][1] * w;
        const float* rt = rowTaps->data[bin] + taps * m;
        const float* ct = colTaps->data[bin] + taps * m;
        // Taps wrap around the grid only near its edge.
        int fastIdx[16];
        // With a centre of 1 on a grid of 66, taps -3, -2 and -1 become 63, 64 and 65, and the
        // rest are 0 to 5. Working the indexes out once per microphone keeps the test out of the
        // inner loop.
        for (int r = a - half; r <= a + half; ++r)
            fastIdx[r - a + half] = r < 0 ? r + Ge : (r >= Ge ? r - Ge : r);
        for (int c = q - half; c <= q + half; ++c) {
            const int slow = c < 0 ? c + Ge : (c >= Ge ? c - Ge : c);
            const float cw = ct[c - q + half];
            const float reC = re * cw;
            const float imC = im * cw;
            fftwf_complex* line = grid + size_t(slow) * size_t(Ge);
            for (int t = 0; t < taps; ++t) {
                const float rw = rt[t];
                line[fastIdx[t]][0] += reC * rw;
                line[fastIdx[t]][1] += imC * rw;
            }
        }
    }
    fftwf_execute_dft(gridPlans[bin], grid, d->gridSpectra->data[bin]);
}

void QALDoaQuantizeV4::ComplexNormOffset(mat2d_fftwfcplx* gridSpectra, mat2d_fp32* deconv, mat2d_fp32* binPower,
                                         float offset, int bin, int rows, int cols, int, int half, int gridEven)
{
    // The read-out tables are made for this beamformer's own map and grid,
    // and they place the zero spatial frequency themselves (the start is
    // not needed): other sizes, or matrices too small for them, are refused
    // rather than read past their ends.
    const int G = d->gridSize;
    const int cells = d->rows * d->cols;
    if (!d->ready() || rows != d->rows || cols != d->cols || gridEven != G || half != (G >> 1) || !gridSpectra
        || !gridSpectra->data || !deconv || !deconv->data || !binPower || !binPower->data || bin < 0
        || bin >= gridSpectra->rows || bin >= binPower->rows || gridSpectra->cols < G * G || binPower->cols < cells
        || deconv->rows < G || deconv->cols < G)
        return;
    const fftwf_complex* y = gridSpectra->data[bin];
    float* out = binPower->data[bin];
    for (int i = 0; i < rows; ++i) {
        const int fast = d->readRow[size_t(i)];
        // The deconvolution belongs to the spatial frequency the cell reads.
        const float* dc = deconv->data[d->deconvRow[size_t(i)]];
        for (int j = 0; j < cols; ++j) {
            const fftwf_complex& v = y[size_t(d->readCol[size_t(j)]) * size_t(gridEven) + size_t(fast)];
            // The offset comes off after the correction, when the value is back on the scale of
            // the summed spectra. Cells that receive little can fall below zero here. executeDOA
            // clamps only after all bins are summed, so negative bins still offset positive ones.
            out[i * cols + j] = (v[0] * v[0] + v[1] * v[1]) * dc[d->deconvCol[size_t(j)]] - offset;
        }
    }
}

bool QALDoaQuantizeV4::executeDOA(mat2d_fp32* frame, QALDoaFreqBands& bands, mat2d_fp32* map)
{
    const int R = d->rows;
    const int C = d->cols;
    const int M = d->channels;
    const int G = d->gridSize;
    if (!d->ready() || !frame || !frame->data || !map || !map->data || frame->rows < M || frame->cols < d->frameSize
        || map->rows != R || map->cols != C)
        return false;
    const std::vector<int> bins = d->binsOf(bands);
    executeFFT(frame);
    const int cells = R * C;
    float* acc = d->accMap->data;
    std::fill(acc, acc + cells, 0.0f);
    const bool smooth = d->cfg->doaVersion == 53 || d->cfg->doaVersion == 54;
    const bool self = d->spectrumSelf;
    const bool peakFlag = d->cfg->gprPeakFlag;
    const float* calib = d->cfg->micSenCalibration;
#pragma omp parallel
    {
        std::vector<float> smoothMap(smooth ? size_t(cells) : 0);
        std::vector<float> scratch(smooth ? size_t(cells) : 0);
        // Each worker sums its bins apart; the shared map takes one
        // addition per worker.
        std::vector<float> local(static_cast<size_t>(cells), 0.0f);
#pragma omp for schedule(dynamic, 1) nowait
        for (size_t k = 0; k < bins.size(); ++k) {
            const int b = bins[k];
            // This bin's spectra of all channels, from the channel-major transforms.
            fftwf_complex* bs = d->binSpectra->data[b];
            for (int m = 0; m < M; ++m) {
                bs[m][0] = d->frameOut->data[m][b][0];
                bs[m][1] = d->frameOut->data[m][b][1];
            }
            std::memset(d->grids->data[b], 0, sizeof(fftwf_complex) * size_t(G) * size_t(G));
            matff2dexec(d->grids, d->gridPlans.data(), d->binSpectra, d->gridWeight, d->rowTaps, d->colTaps,
                        d->gridIndex, b, M, kTaps, kHalf, G);
            // The M complex values are read as 2 * M floats, Re and Im in turn, to sum each
            // microphone's power with itself. Taking it out leaves the M * (M - 1) cross terms
            // that norm divides by.
            const float offset = self ? 0.0f : qalPower(reinterpret_cast<float*>(d->binSpectra->data[b]), unsigned(2 * M));
            ComplexNormOffset(d->gridSpectra, d->deconv, d->binPower, offset, b, R, C, 0, G >> 1, G);
            const float* power = d->binPower->data[b];
            if (smooth) {
                qalDoaSmoothBinMap(d->binPower->data[b], smoothMap.data(), scratch.data(), R, C, peakFlag);
                for (int p = 0; p < cells; ++p)
                    local[size_t(p)] += smoothMap[size_t(p)];
            } else {
                const float w = calib ? calib[b] : 1.0f;
                for (int p = 0; p < cells; ++p)
                    local[size_t(p)] += power[p] * w;
            }
        }
#pragma omp critical(qaldoa_accmap)
        for (int p = 0; p < cells; ++p)
            acc[p] += local[size_t(p)];
    }
    const float norm = 1.0f / (float(M - 1) * float(M));
    const float invN = 1.0f / float(d->frameSize);
    for (int p = 0; p < cells; ++p) {
        // Removing the self power can leave a quiet cell negative, and its root would be NaN. With
        // 128 microphones norm is 1 / 16256.
        float v = acc[p] * norm;
        if (!self && v < 0.0f)
            v = 0.0f;
        acc[p] = std::sqrt(v) * invN;
    }
    const int mode = d->cfg->rotateMode;
    // An unknown mode fails before the caller's map is touched, though binPower already holds the
    // new frame.
    if (mode < 0 || mode > 3)
        return false;
    for (int i = 0; i < R; ++i) {
        for (int j = 0; j < C; ++j) {
            int r = 0;
            int c = 0;
            qalDoaShownCell(mode, true, R, C, i, j, &r, &c);
            map->data[r][c] = acc[i * C + j];
        }
    }
    return true;
}

void QALDoaQuantizeV4::powerSpec(vec_fp32* out, int channel)
{
    if (!out || !out->data)
        return;
    // Every entry of out is written: bins beyond the spectrum, a wrong channel or a beamformer
    // that is not ready give 0 rather than leaving old values.
    for (int b = 0; b < out->len; ++b) {
        float v = 0.0f;
        if (d->ready() && channel >= 0 && channel < d->channels && b < d->binCount) {
            const float re = d->frameOut->data[channel][b][0];
            const float im = d->frameOut->data[channel][b][1];
            v = re * re + im * im;
        }
        out->data[b] = v;
    }
}

void QALDoaQuantizeV4::setSpectrumSelf(bool on)
{
    d->spectrumSelf = on;
}

void QALDoaQuantizeV4::setFocusRadiusMode(bool on)
{
    d->focusRadiusMode = on;
}

mat2d_fp32* QALDoaQuantizeV4::getFFTMean()
{
    // Built on demand from the last transform and kept until executeFFT marks it stale. With 128
    // microphones, columns 0 to 127 are Re, 128 to 255 -Im, 256 to 383 Im and 384 to 511 Re again.
    // This call may write fftRows and the flag, so it must not overlap with executeFFT or another
    // call of its own.
    if (d->ready() && d->rowsStale) {
        const int M = d->channels;
        fftwf_complex* const* out = d->frameOut->data;
        for (int k = 0; k < d->binCount; ++k) {
            float* row = d->fftRows->data[k];
            for (int m = 0; m < M; ++m) {
                row[m] = out[m][k][0];
                row[M + m] = -out[m][k][1];
                row[2 * M + m] = out[m][k][1];
                row[3 * M + m] = out[m][k][0];
            }
        }
        d->rowsStale = false;
    }
    return d->fftRows;
}

void QALDoaQuantizeV4::findTargetFreqRange(fpoint2d target, QALDoaFreqBands& bands, int& lowHz, int& highHz,
                                           float& level)
{
    // Both stay -1 when the beamformer is not ready, and level is then left as the caller set it.
    lowHz = -1;
    highHz = -1;
    if (!d->ready())
        return;
    QALDoaTargetInput in;
    in.rows = d->rows;
    in.cols = d->cols;
    in.channels = d->channels;
    in.frameSize = d->frameSize;
    in.sampleRate = d->sampleRate;
    for (int b : d->binsOf(bands))
        in.maps.push_back({b, d->binPower->data[b]});
    qalDoaFindTargetFreqRange(in, target, *d->cluster, lowHz, highHz, level);
}

float QALDoaQuantizeV4::getPaWithTarget(fpoint2d target, QALDoaFreqBands& bands)
{
    if (!d->ready())
        return 0.0f;
    const int cell = d->cellOf(target);
    if (cell < 0)
        return 0.0f;
    float sum = 0.0f;
    const float* calib = d->cfg->micSenCalibration;
    // binPower is neither rotated nor weighted. That is why the cell comes from cellOf and the
    // calibration is applied here again, as executeDOA does for its unsmoothed sum.
    for (int b : d->binsOf(bands))
        sum += d->binPower->data[b][cell] * (calib ? calib[b] : 1.0f);
    // The same norm as in executeDOA, so without smoothing the value agrees with the shown cell.
    const float avg = sum / (float(d->channels) * float(d->channels - 1));
    // The root of a negative (or NaN) average is no pressure: whatever the
    // self-spectrum setting, no power at the cell reads as 0, never as NaN.
    if (!(avg > 0.0f))
        return 0.0f;
    return std::sqrt(avg) / float(d->frameSize);
}
