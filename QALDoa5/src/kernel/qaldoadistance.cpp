/*
 * Estimates the distance of a source seen in a given map cell by focusing the microphone spectra
 * on 512 candidate distances and taking the one with the most power. initDistance has to succeed
 * first: it precomputes, for each cell of a small grid around the map centre, the path from every
 * candidate point to every microphone. executeDoa turns the map cell into a grid cell, scans every
 * 16th candidate, then each candidate around the best one. Both scans write into buffers owned by
 * the object, so two executeDoa calls on one object must not overlap.
 */
#include "QALDoa5/kernel/qaldoadistance.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "QALDoa5/qalblas.h"
#include "kernel/qaldoageometry.h"
#include "kernel/qaldoaquantops.h"

namespace {
// Candidates are 0.01 apart starting at 0.1, so the last one, index 511, stands for 5.21. The
// coarse scan in steps of 16 visits 32 of them.
constexpr int kCandidates = 512;
} // namespace

class QALDoaDistancePrivate {
public:
    // The pointers stay null until initDistance runs and the destroy functions accept null, so
    // this also cleans up after an initialisation that failed halfway.
    ~QALDoaDistancePrivate()
    {
        destroy_vec_fp32(candidates);
        destroy_mat2d_fp32(table);
        destroy_mat2d_fp32(coarse);
        destroy_mat2d_fp32(fine);
        destroy_vec_fp32(coarsePower);
        destroy_vec_fp32(finePower);
    }

    vec_fp32* candidates = nullptr;
    // One row for each grid cell, holding candidates times microphones: the path length times k0,
    // which multiplied by a bin number gives the phase.
    mat2d_fp32* table = nullptr;
    // In coarse and fine a row belongs to a bin; its first 512 columns are real parts, the next
    // 512 imaginary parts.
    mat2d_fp32* coarse = nullptr;
    mat2d_fp32* fine = nullptr;
    vec_fp32* coarsePower = nullptr;
    vec_fp32* finePower = nullptr;
    int frameSize = 1024;
    int gridRows = 11;
    int gridCols = 11;
    int channels = 128;
    int imgRows = 64;
    int imgCols = 48;
    int rotateMode = 1;
    bool ready = false;

    // Grid offsets of a map cell; the halves are the map's middle.
    void offsets(float r, float c, int* gr, int* gc) const;

    // Steered sums of candidates [n0, n1) with stride for one bin into out.
    void steer(mat2d_fp32* spectra, mat2d_fp32* out, int g, int bin, int n0, int n1, int stride) const;
    // The same for every bin of the list (ascending): the phase of each
    // candidate and microphone advances from bin to bin by one rotation.
    void steerBins(mat2d_fp32* spectra, mat2d_fp32* out, int g, const std::vector<int>& bins, int n0, int n1,
                   int stride) const;
};

void QALDoaDistancePrivate::steer(mat2d_fp32* spectra, mat2d_fp32* out, int g, int bin, int n0, int n1,
                                  int stride) const
{
    const int M = channels;
    const float* x = spectra->data[bin];
    // Four blocks of M values each. For the sums below to form X times e^{+i phi}, the blocks must
    // hold the real part, the negated imaginary part, the imaginary part and the real part again.
    const float* A = x;
    const float* B = x + M;
    const float* C = x + 2 * M;
    const float* D = x + 3 * M;
    float* row = out->data[bin];
    // Candidates skipped by the stride stay 0. steerBins does not clear, so its callers have to.
    std::fill(row, row + 2 * kCandidates, 0.0f);
    for (int n = n0; n < n1; n += stride) {
        const float* t = table->data[g] + size_t(n) * size_t(M);
        float re = 0.0f;
        float im = 0.0f;
        for (int m = 0; m < M; ++m) {
            const double phi = double(t[m] * float(bin));
            const float s = float(std::sin(phi));
            const float c = float(std::cos(phi));
            // X e^{+i phi}: the path delay of the candidate point is undone.
            re += B[m] * s + D[m] * c;
            im += A[m] * s + C[m] * c;
        }
        row[n] = re;
        row[kCandidates + n] = im;
    }
}

void QALDoaDistancePrivate::steerBins(mat2d_fp32* spectra, mat2d_fp32* out, int g, const std::vector<int>& bins,
                                      int n0, int n1, int stride) const
{
    if (bins.empty())
        return;
    const int M = channels;
    // Collected into a list so that the candidates can be shared among threads. Each candidate
    // writes only its own two columns, n and 512 + n, so the threads need no locking.
    std::vector<int> cands;
    for (int n = n0; n < n1; n += stride)
        cands.push_back(n);
#pragma omp parallel for schedule(dynamic, 1)
    for (size_t ci = 0; ci < cands.size(); ++ci) {
        const int n = cands[ci];
        const float* t = table->data[g] + size_t(n) * size_t(M);
        std::vector<double> zr(static_cast<size_t>(M)), zi(static_cast<size_t>(M)), wr(static_cast<size_t>(M)),
            wi(static_cast<size_t>(M));
        // No ascending list has a gap of -1, so the first rotation is always computed.
        int step = -1;
        for (size_t k = 0; k < bins.size(); ++k) {
            const int bin = bins[k];
            const int delta = k == 0 ? 0 : bin - bins[k - 1];
            for (int m = 0; m < M; ++m) {
                // Repeated multiplication builds up rounding error; recomputing the phase at every
                // 64th list position keeps it bounded.
                if (k == 0 || (k % 64) == 0) {
                    // Exact start, and again every few bins.
                    const double phi = double(t[m]) * double(bin);
                    zr[size_t(m)] = std::cos(phi);
                    zi[size_t(m)] = std::sin(phi);
                    continue;
                }
                // The rotation depends only on the gap between bins. For bins 10, 11, 12, 15 it is
                // computed for gap 1, reused once, and computed again for gap 3.
                if (delta != step) {
                    wr[size_t(m)] = std::cos(double(t[m]) * delta);
                    wi[size_t(m)] = std::sin(double(t[m]) * delta);
                }
                // Complex product of phase and rotation. Both parts are formed before either is
                // stored, because each needs the old values.
                const double r = zr[size_t(m)] * wr[size_t(m)] - zi[size_t(m)] * wi[size_t(m)];
                const double i = zr[size_t(m)] * wi[size_t(m)] + zi[size_t(m)] * wr[size_t(m)];
                zr[size_t(m)] = r;
                zi[size_t(m)] = i;
            }
            // At an exact restart the rotation was not recomputed, so the gap must not be recorded
            // there; otherwise the next bin could reuse a rotation that belongs to a different
            // gap.
            if (k != 0 && (k % 64) != 0)
                step = delta;
            const float* x = spectra->data[bin];
            const float* A = x;
            const float* B = x + M;
            const float* C = x + 2 * M;
            const float* D = x + 3 * M;
            float re = 0.0f;
            float im = 0.0f;
            for (int m = 0; m < M; ++m) {
                const float s = float(zi[size_t(m)]);
                const float c = float(zr[size_t(m)]);
                // X e^{+i phi}: the path delay of the candidate point is undone.
                re += B[m] * s + D[m] * c;
                im += A[m] * s + C[m] * c;
            }
            out->data[bin][n] = re;
            out->data[bin][kCandidates + n] = im;
        }
    }
}

void QALDoaDistancePrivate::offsets(float r, float c, int* gr, int* gc) const
{
    // The casts below drop the fraction toward zero. With 64 rows the middle is 32, and in mode 1
    // row 30 gives offset 2, row 0 gives 32 and row 63 gives -31. With 5 rows the middle is 2.5,
    // so rows 2 and 3 both give 0.
    const float hr = float(imgRows) * 0.5f;
    const float hc = float(imgCols) * 0.5f;
    switch (rotateMode) {
    case 1:
        *gr = int(-(r - hr));
        *gc = int(-(c - hc));
        break;
    case 2:
        *gr = int(r - hr);
        *gc = int(-(c - hc));
        break;
    case 3:
        *gr = int(-(r - hr));
        *gc = int(c - hc);
        break;
    default:
        *gr = int(r - hr);
        *gc = int(c - hc);
        break;
    }
}

QALDoaDistance::QALDoaDistance() : d(new QALDoaDistancePrivate)
{
}

QALDoaDistance::~QALDoaDistance()
{
    delete d;
}

bool QALDoaDistance::initDistance(StCamCfg* cfg)
{
    // Once ready, further calls change nothing and report true, whatever configuration they pass.
    if (!cfg || d->ready)
        return d->ready;
    d->rotateMode = cfg->rotateMode;
    d->frameSize = cfg->frameSize;
    d->gridRows = int(cfg->distanceMeasureRow);
    d->gridCols = int(cfg->distanceMeasureCol);
    d->channels = cfg->channelNum;
    d->imgRows = cfg->imgRows;
    d->imgCols = cfg->imgCols;
    const int M = d->channels;
    const int Gr = d->gridRows;
    const int Gc = d->gridCols;
    const int B = d->frameSize / 2 + 1;
    if (Gr < 1 || Gc < 1 || M < 2 || d->imgRows < 1 || d->imgCols < 1)
        return false;
    d->candidates = create_vec_fp32(kCandidates);
    // The largest allocation here: an 11 by 11 grid with 128 microphones takes 121 rows of 256
    // KiB, about 30 MiB.
    d->table = create_mat2d_fp32(Gr * Gc, kCandidates * M);
    d->coarse = create_mat2d_fp32(B, 2 * kCandidates);
    d->fine = create_mat2d_fp32(B, 2 * kCandidates);
    d->coarsePower = create_vec_fp32(kCandidates);
    d->finePower = create_vec_fp32(kCandidates);
    if (!d->candidates || !d->table || !d->table->data || !d->coarse || !d->coarse->data || !d->fine
        || !d->fine->data || !d->coarsePower || !d->finePower)
        return false;
    for (int j = 0; j < kCandidates; ++j)
        d->candidates->data[j] = float(0.1 + double(0.01f * float(j)));
    std::vector<float> xm(static_cast<size_t>(M)), ym(static_cast<size_t>(M));
    for (int m = 0; m < M; ++m) {
        xm[size_t(m)] = float(std::cos(double(cfg->micAngle[m]))) * cfg->micRadius[m];
        ym[size_t(m)] = cfg->micRadius[m] * float(std::sin(double(cfg->micAngle[m])));
    }
    const float k0 = qalDoaK0(cfg->sampleRate, cfg->frameSize);
    // Each grid cell steers along the ray of the map cells that address
    // it, as the running program shows them (two cells share the middle
    // offset of an odd side); a grid wider than the map takes the ray of
    // the nearest edge cell.
    std::vector<std::vector<int>> rowsOf(static_cast<size_t>(Gr)), colsOf(static_cast<size_t>(Gc));
    // Inverts the mapping of executeDoa by running the same offsets function over every map row
    // and noting which grid row it hits. The two must stay in step, or a target would be steered
    // along another cell's ray.
    for (int r = 0; r < d->imgRows; ++r) {
        int gr = 0, gc = 0;
        d->offsets(float(r), 0.0f, &gr, &gc);
        if (Gr / 2 + gr >= 0 && Gr / 2 + gr < Gr)
            rowsOf[size_t(Gr / 2 + gr)].push_back(r);
    }
    for (int c = 0; c < d->imgCols; ++c) {
        int gr = 0, gc = 0;
        d->offsets(0.0f, float(c), &gr, &gc);
        if (Gc / 2 + gc >= 0 && Gc / 2 + gc < Gc)
            colsOf[size_t(Gc / 2 + gc)].push_back(c);
    }
    int firstRow = 0, firstCol = 0, lastRow = 0, lastCol = 0;
    d->offsets(0.0f, 0.0f, &firstRow, &firstCol);
    d->offsets(float(d->imgRows - 1), float(d->imgCols - 1), &lastRow, &lastCol);
    // Fills grid lines that no map line reaches with the nearer map edge. With 4 map rows, 11 grid
    // rows and no mirroring, rows 0 to 3 land on grid rows 3 to 6; grid row 0 then takes map row 0
    // and grid row 10 takes map row 3.
    auto edges = [](std::vector<std::vector<int>>& of, int first, int last, int firstAt, int lastAt) {
        const int n = int(of.size());
        for (int k = 0; k < n; ++k)
            if (of[size_t(k)].empty())
                of[size_t(k)].push_back(std::abs(k - (n / 2 + firstAt)) <= std::abs(k - (n / 2 + lastAt)) ? first : last);
    };
    edges(rowsOf, 0, d->imgRows - 1, firstRow, lastRow);
    edges(colsOf, 0, d->imgCols - 1, firstCol, lastCol);
    std::vector<QALDoaRay> ray(size_t(Gr) * size_t(Gc));
    for (int i = 0; i < Gr; ++i) {
        for (int j = 0; j < Gc; ++j) {
            QALDoaRay sum{0.0, 0.0};
            for (int r : rowsOf[size_t(i)]) {
                for (int c : colsOf[size_t(j)]) {
                    const QALDoaRay one = qalDoaCellRay(*cfg, r, c);
                    sum.x += one.x;
                    sum.y += one.y;
                }
            }
            // Cannot be zero, since edges left no list empty.
            const double n = double(rowsOf[size_t(i)].size() * colsOf[size_t(j)].size());
            ray[size_t(i * Gc + j)] = {sum.x / n, sum.y / n};
        }
    }
    // The loop below is shared among threads; each grid cell fills only its own table row.
    const float* dist = d->candidates->data;
#pragma omp parallel for schedule(dynamic, 1)
    for (int g = 0; g < Gr * Gc; ++g) {
        const float ti = float(ray[size_t(g)].x);
        const float uj = float(ray[size_t(g)].y);
        float* row = d->table->data[g];
        for (int n = 0; n < kCandidates; ++n) {
            const float D = dist[n];
            for (int m = 0; m < M; ++m) {
                // The candidate point is (D * x, D * y, D), so D is the depth in front of the
                // array plane, not the slant range. For D = 1 straight ahead and a microphone at
                // radius 0.06 the path is about 1.0018.
                const float dx = D * ti - xm[size_t(m)];
                const float dy = D * uj - ym[size_t(m)];
                row[n * M + m] = std::sqrt(dx * dx + dy * dy + D * D) * k0;
            }
        }
    }
    // Set last, so a failed initialisation never lets executeDoa touch incomplete tables.
    d->ready = true;
    return true;
}

bool QALDoaDistance::executeDoa(mat2d_fp32* spectra, QALDoaFreqBands& bands, fpoint2d target, float& distance)
{
    if (!d->ready || !spectra || !spectra->data || spectra->cols < 4 * d->channels)
        return false;
    int gr = 0;
    int gc = 0;
    d->offsets(float(target.row), float(target.col), &gr, &gc);
    // The grid centre belongs to offset 0. With 11 grid rows offsets -5 to 5 fit, so a 64-row map
    // is covered only from row 27 to row 37; other targets return false and leave distance
    // unchanged.
    const int gi = d->gridRows / 2 + gr;
    const int gj = d->gridCols / 2 + gc;
    // Every cell of the table is usable, on both sides of the centre.
    if (gi < 0 || gi >= d->gridRows || gj < 0 || gj >= d->gridCols)
        return false;
    const int g = gi * d->gridCols + gj;
    // Only bins the spectra hold (they have fewer rows with bin pairs).
    std::vector<int> bins;
    for (const doaFreqInfo& e : bands.data()) {
        if (e.bin >= 0 && e.bin < spectra->rows && e.bin < d->coarse->rows)
            bins.push_back(e.bin);
    }
    std::fill(d->coarsePower->data, d->coarsePower->data + kCandidates, 0.0f);
    std::fill(d->finePower->data, d->finePower->data + kCandidates, 0.0f);
    // ComplexAddCpx sums all 512 columns while the scan fills every 16th, so leftovers of an
    // earlier call would otherwise count as power.
    for (int bin : bins)
        std::fill(d->coarse->data[bin], d->coarse->data[bin] + 2 * kCandidates, 0.0f);
    d->steerBins(spectra, d->coarse, g, bins, 0, kCandidates, 16);
    // Squared magnitudes are added over the bins, so phase differences between bins do not matter.
    for (int bin : bins)
        ComplexAddCpx(d->coarse, d->coarsePower, 0.0f, bin);
    float peak = 0.0f;
    int best = 0;
    vec_fp32_find_max(d->coarsePower, peak, best);
    // Half a coarse step to each side, clamped to the list. A coarse best of 160 gives candidates
    // 152 to 167, distances 1.62 to 1.77.
    const int n0 = std::max(best, 8) - 8;
    const int n1 = std::min(best + 8, kCandidates);
    for (int bin : bins)
        std::fill(d->fine->data[bin], d->fine->data[bin] + 2 * kCandidates, 0.0f);
    d->steerBins(spectra, d->fine, g, bins, n0, n1, 1);
    for (int bin : bins)
        ComplexAddCpx(d->fine, d->finePower, 0.0f, bin);
    int at = 0;
    // Candidates outside the window have zero power and cannot beat one with any signal.
    vec_fp32_find_max(d->finePower, peak, at);
    distance = d->candidates->data[at];
    return true;
}

void QALDoaDistance::matRowDotFp32L1(mat2d_fp32* spectra, mat2d_fp32* table, mat2d_fp32* out, fpoint2d cell, int bin)
{
    // A table other than the object's own makes the call do nothing and leaves out unchanged.
    if (!d->ready || table != d->table)
        return;
    // cell holds grid indexes here, not map cells as in executeDoa, and is not range-checked.
    d->steer(spectra, out, cell.row * d->gridCols + cell.col, bin, 0, kCandidates, 16);
}

void QALDoaDistance::matRowDotFp32L2(mat2d_fp32* spectra, mat2d_fp32* table, mat2d_fp32* out, fpoint2d cell, int bin,
                                     int best)
{
    if (!d->ready || table != d->table)
        return;
    // The same window as the fine scan of executeDoa, with best as the winning coarse index.
    d->steer(spectra, out, cell.row * d->gridCols + cell.col, bin, std::max(best, 8) - 8,
             std::min(best + 8, kCandidates), 1);
}

void QALDoaDistance::ComplexAddCpx(mat2d_fp32* out, vec_fp32* power, float offset, int bin)
{
    // Half the columns are real parts, the other half imaginary parts. The offset is added once
    // for each entry on every call, so it grows with the number of bins summed.
    const int h = out->cols / 2;
    const float* row = out->data[bin];
    for (int i = 0; i < power->len && i < h; ++i)
        power->data[i] += row[i] * row[i] + row[h + i] * row[h + i] + offset;
}

float QALDoaDistance::vec_power_fp32(float* x, unsigned int n)
{
    return qalPower(x, n);
}

float QALDoaDistance::posDistance(float x1, float y1, float z1, float x2, float y2, float z2)
{
    const float dx = x1 - x2;
    const float dy = y1 - y2;
    const float dz = z1 - z2;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
