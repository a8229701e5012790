/*
 * Forms beams in 8-bit integer arithmetic: samples are windowed and transformed, spectra are
 * regrouped into one row per bin and quantized, and each row is multiplied with the steering bytes
 * of the map cells. The order is allocate, then window and steering tables, then executeFFT for
 * each frame. For each row the caller sets dequantScale, calls dotRow and normOffset, and adds
 * binPower into accMap; finishMap and place come last. Rows do not share output, so different rows
 * may run in parallel. In pair mode one row serves two neighbouring bins with a single steering
 * table.
 */
#include "kernel/qaldoaint8core.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/qaldoafftw.h"
#include "kernel/qaldoageometry.h"
#include "kernel/qaldoaquantops.h"

// A complex product done as two real sums. For one microphone with spectrum 3 + 4i the row is {3,
// -4, 4, 3}; steering bytes {1, 2} give re = 3 - 8 = -5 and im = 4 + 6 = 10, which is (3 + 4i)(1 +
// 2i).
void qalDoaCellDot(const int8_t* fq, const int8_t* steer,
                                                                      int twoM, int* re, int* im)
{
    int a = 0;
    int b = 0;
    const int8_t* fi = fq + twoM;
    for (int k = 0; k < twoM; ++k) {
        a += int(fq[k]) * int(steer[k]);
        b += int(fi[k]) * int(steer[k]);
    }
    *re = a;
    *im = b;
}

namespace {

// Beam outputs of a run of cells with AVX2: the spectrum row is widened to
// 16 bits once, each steering byte once per cell and used for both parts.
__attribute__((target("avx2"))) void cellsDotAvx2(const int8_t* fq, const int8_t* steer, int twoM, int count,
                                                  int* re, int* im)
{
    // Holds both halves of the row, so twoM may not exceed 512. The aligned loads below also need
    // twoM to be a multiple of 16, or the second half would not start on a 32-byte boundary.
    // qalDoaRowDot checks both.
    alignas(32) int16_t wide[2 * 512];
    for (int k = 0; k < 2 * twoM; ++k)
        wide[k] = fq[k];
    for (int c = 0; c < count; ++c) {
        const int8_t* st = steer + size_t(c) * size_t(twoM);
        __m256i accRe = _mm256_setzero_si256();
        __m256i accIm = _mm256_setzero_si256();
        for (int k = 0; k < twoM; k += 16) {
            const __m256i s = _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(st + k)));
            const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(wide + k));
            const __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(wide + twoM + k));
            // Multiplies 16 pairs and adds neighbours into eight 32-bit sums; two products of
            // signed bytes reach at most 32768, so nothing saturates.
            accRe = _mm256_add_epi32(accRe, _mm256_madd_epi16(a, s));
            accIm = _mm256_add_epi32(accIm, _mm256_madd_epi16(b, s));
        }
        // After the horizontal add each 128-bit lane holds two partial sums of re and then two of
        // im. Adding the lanes leaves re in elements 0 and 1 and im in 2 and 3.
        const __m256i h = _mm256_hadd_epi32(accRe, accIm);
        const __m128i q = _mm_add_epi32(_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1));
        re[c] = _mm_extract_epi32(q, 0) + _mm_extract_epi32(q, 1);
        im[c] = _mm_extract_epi32(q, 2) + _mm_extract_epi32(q, 3);
    }
}

bool haveAvx2()
{
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

} // namespace

QALDoaInt8Core::~QALDoaInt8Core()
{
    release();
}

void QALDoaInt8Core::release()
{
    // Plans go first because they point into frameIn and frameOut, which are freed below.
    for (fftwf_plan p : plans)
        qalDoaDestroyPlan(p);
    plans.clear();
    destroy_vec_fp32(window);
    destroy_vec_fp32(steerScale);
    destroy_mat2d_uint8(steerQ);
    destroy_mat2d_fp32(dotResult);
    destroy_mat2d_fp32(binPower);
    destroy_mat2d_fp32(fftRows);
    destroy_mat2d_uint8(fftQ);
    destroy_mat2d_uint8(upperQ);
    destroy_vec_fp32(upperScale);
    destroy_vec_fp32(upperDequant);
    destroy_mat2d_fp32(upperDot);
    destroy_vec_fp32(fftScale);
    destroy_vec_fp32(dequantScale);
    destroy_vec_fp32(accMap);
    qalDoaDestroyAlignedRows(frameIn);
    destory_mat2d_fftwfcplx(frameOut);
    // Clearing the pointers lets release run again, as it does at the start of allocate and in the
    // destructor.
    window = steerScale = fftScale = dequantScale = accMap = upperScale = upperDequant = nullptr;
    steerQ = fftQ = upperQ = nullptr;
    dotResult = binPower = fftRows = upperDot = frameIn = nullptr;
    frameOut = nullptr;
}

// Drops any earlier buffers first, even if the new sizes are then rejected. On failure nothing
// stays allocated.
bool QALDoaInt8Core::allocate(int r, int c, int m, int fs, int n, bool pairs)
{
    release();
    if (r < 1 || c < 1 || m < 1 || n < 2)
        return false;
    rows = r;
    cols = c;
    channels = m;
    sampleRate = fs;
    frameSize = n;
    fullBins = n / 2 + 1;
    binPairs = pairs;
    // With n = 1024 there are 513 bins. In pair mode 257 rows cover them: row b takes bins 2b and
    // 2b + 1, and row 256 has only bin 512.
    binCount = pairs ? n / 4 + 1 : fullBins;
    const int cells = r * c;
    window = create_vec_fp32(n);
    steerScale = create_vec_fp32(binCount);
    steerQ = create_mat2d_int8(binCount, 2 * m * cells);
    dotResult = create_mat2d_fp32(binCount, 2 * cells);
    binPower = create_mat2d_fp32(binCount, cells);
    // Sized for all bins even in pair mode, since both bins of a pair are read from here.
    fftRows = create_mat2d_fp32(fullBins, 4 * m);
    if (pairs) {
        upperQ = create_mat2d_int8(binCount, 4 * m);
        upperScale = create_vec_fp32(binCount);
        upperDequant = create_vec_fp32(binCount);
        upperDot = create_mat2d_fp32(binCount, 2 * cells);
    }
    fftQ = create_mat2d_int8(binCount, 4 * m);
    fftScale = create_vec_fp32(binCount);
    dequantScale = create_vec_fp32(binCount);
    accMap = create_vec_fp32(cells);
    frameIn = qalDoaCreateAlignedRows(m, n);
    frameOut = create_mat2d_fftwfcplx(m, n);
    const bool ok = window && window->data && steerScale && steerScale->data && steerQ && steerQ->data && dotResult
                    && dotResult->data && binPower && binPower->data && fftRows && fftRows->data
                    && (!pairs || (upperQ && upperQ->data && upperScale && upperScale->data && upperDequant
                                   && upperDequant->data && upperDot && upperDot->data))
                    && fftQ && fftQ->data && fftScale && fftScale->data
                    && dequantScale && dequantScale->data && accMap && accMap->data && frameIn && frameIn->data
                    && frameOut && frameOut->data;
    if (!ok) {
        release();
        return false;
    }
    // Filled with nulls so that release can run after a plan fails halfway; qalDoaDestroyPlan
    // skips null plans.
    plans.resize(size_t(m), nullptr);
    for (int k = 0; k < m; ++k) {
        plans[size_t(k)] = qalDoaPlanR2C(n, frameIn->data[k], frameOut->data[k]);
        if (!plans[size_t(k)]) {
            release();
            return false;
        }
    }
    return true;
}

// Expects a ready core and a frame with at least channels rows of frameSize samples; neither is
// checked here. Each channel has its own plan and buffers, so the workers do not collide.
void QALDoaInt8Core::executeFFT(mat2d_fp32* frame)
{
    const int m = channels;
    const int n = frameSize;
#pragma omp parallel for schedule(dynamic, 1)
    for (int ch = 0; ch < m; ++ch) {
        const float* src = frame->data[ch];
        float* dst = frameIn->data[ch];
        const float* w = window->data;
        for (int t = 0; t < n; ++t)
            dst[t] = src[t] * w[t];
        fftwf_execute(plans[size_t(ch)]);
    }
    // Channel-major spectra into bin rows.
    fftwf_complex* const* spectra = frameOut->data;
    for (int b = 0; b < fullBins; ++b) {
        float* __restrict row = fftRows->data[b];
        for (int ch = 0; ch < m; ++ch) {
            const float re = spectra[ch][b][0];
            const float im = spectra[ch][b][1];
            // Each row holds re, -im, im, re, in blocks of one value per microphone. The first
            // half against the steering bytes gives the real part of the beam and the second half
            // the imaginary part.
            row[ch] = re;
            row[m + ch] = -im;
            row[2 * m + ch] = im;
            row[3 * m + ch] = re;
        }
    }
    for (int b = 0; b < binCount; ++b) {
        const float* row = sourceRow(b);
        // Each bin gets its own scale, so a strong bin does not cost a weak one its resolution.
        const float s = qalQuantScale(row, 4 * m);
        fftScale->data[b] = s;
        qalQuantRow(row, 4 * m, s, reinterpret_cast<int8_t*>(fftQ->data[b]));
        if (binPairs) {
            int8_t* q = reinterpret_cast<int8_t*>(upperQ->data[b]);
            if (2 * b + 1 < fullBins) {
                const float* upper = fftRows->data[2 * b + 1];
                const float su = qalQuantScale(upper, 4 * m);
                upperScale->data[b] = su;
                qalQuantRow(upper, 4 * m, su, q);
            } else {
                // The last row may have no upper bin. A zero scale and zero bytes make it add no
                // power.
                upperScale->data[b] = 0.0f;
                std::fill(q, q + 4 * m, int8_t(0));
            }
        }
    }
}

const float* QALDoaInt8Core::sourceRow(int row) const
{
    return binPairs ? fftRows->data[std::min(2 * row, fullBins - 1)] : fftRows->data[row];
}

// In pair mode this covers both bins, matching the power that normOffset and addUpperPower
// together put in a row.
float QALDoaInt8Core::selfPower(int row) const
{
    float p = qalPower(sourceRow(row), unsigned(2 * channels));
    if (binPairs && 2 * row + 1 < fullBins)
        p += qalPower(fftRows->data[2 * row + 1], unsigned(2 * channels));
    return p;
}

// Adds to binPower, so it must follow normOffset, which overwrites the row. The upper bin reuses
// the steering bytes of the lower one, and the powers are added, not the amplitudes.
void QALDoaInt8Core::addUpperPower(int row, int r0, int r1, int c0, int c1)
{
    if (!binPairs)
        return;
    upperDequant->data[row] = qalDequantScale(upperScale->data[row], steerScale->data[row]);
    qalDoaRowDot(upperQ, steerQ, upperDequant, upperDot, row, rows, cols, channels, r0, r1, c0, c1);
    const int cells = rows * cols;
    const float* dr = upperDot->data[row];
    float* bp = binPower->data[row];
    // Runs over the whole grid even for a window, because qalDoaRowDot has zeroed the cells
    // outside it.
    for (int p = 0; p < cells; ++p)
        bp[p] += dr[p] * dr[p] + dr[cells + p] * dr[cells + p];
}

void qalDoaRowDot(mat2d_uint8* fftQ, mat2d_uint8* steerQ, vec_fp32* dequantScale, mat2d_fp32* dotResult, int row,
                  int rows, int cols, int channels, int r0, int r1, int c0, int c1)
{
    const int twoM = 2 * channels;
    const int cells = rows * cols;
    const float d = dequantScale->data[row];
    const auto* fq = reinterpret_cast<const int8_t*>(fftQ->data[row]);
    const auto* steer = reinterpret_cast<const int8_t*>(steerQ->data[row]);
    float* out = dotResult->data[row];
    const bool whole = r0 <= 0 && c0 <= 0 && r1 >= rows && c1 >= cols;
    // Cells outside a window hold nothing of this frame.
    if (!whole)
        std::fill(out, out + 2 * cells, 0.0f);
    r0 = std::max(r0, 0);
    c0 = std::max(c0, 0);
    r1 = std::min(r1, rows);
    c1 = std::min(c1, cols);
    // The AVX2 path needs a channel count that is a multiple of 8 and at most 256: 128 channels
    // qualify, while 100 give twoM = 200 and take the scalar loop. Both paths produce the same
    // integers.
    const bool wide = haveAvx2() && twoM % 16 == 0 && twoM <= 512;
    std::vector<int> re(static_cast<size_t>(std::max(c1 - c0, 0)));
    std::vector<int> im(re.size());
    for (int i = r0; i < r1; ++i) {
        const int p0 = i * cols + c0;
        const int count = c1 - c0;
        if (count <= 0)
            break;
        const int8_t* st = steer + size_t(twoM) * size_t(p0);
        if (wide) {
            cellsDotAvx2(fq, st, twoM, count, re.data(), im.data());
        } else {
            for (int c = 0; c < count; ++c)
                qalDoaCellDot(fq, st + size_t(twoM) * size_t(c), twoM, &re[size_t(c)], &im[size_t(c)]);
        }
        for (int c = 0; c < count; ++c) {
            // Real parts fill the first cells entries of the row and imaginary parts the next
            // cells entries, the layout qalDoaRowNorm reads.
            out[p0 + c] = float(re[size_t(c)]) * d;
            out[cells + p0 + c] = float(im[size_t(c)]) * d;
        }
    }
}

void qalDoaRowNorm(mat2d_fp32* dotResult, mat2d_fp32* binPower, float offset, int row, int cells)
{
    const float* dr = dotResult->data[row];
    float* bp = binPower->data[row];
    for (int p = 0; p < cells; ++p)
        bp[p] = dr[p] * dr[p] + dr[cells + p] * dr[cells + p] + offset;
}

void QALDoaInt8Core::dotRow(int row, int r0, int r1, int c0, int c1)
{
    qalDoaRowDot(fftQ, steerQ, dequantScale, dotResult, row, rows, cols, channels, r0, r1, c0, c1);
}

void QALDoaInt8Core::normOffset(int row, float offset)
{
    qalDoaRowNorm(dotResult, binPower, offset, row, rows * cols);
}

void QALDoaInt8Core::finishMap(bool keepSelf)
{
    const int cells = rows * cols;
    // M * (M - 1) is the number of ordered pairs of different microphones, 16256 for 128 channels.
    // It takes at least two channels for this to be finite.
    const float norm = 1.0f / (float(channels - 1) * float(channels));
    const float invN = 1.0f / float(frameSize);
    float* a = accMap->data;
    for (int p = 0; p < cells; ++p) {
        float v = a[p] * norm;
        // With the self power subtracted, a cell can fall below zero, and the square root would
        // then give a NaN.
        if (!keepSelf && v < 0.0f)
            v = 0.0f;
        // The root turns power back into amplitude, and invN offsets the factor N that FFTW's
        // unscaled transform leaves in.
        a[p] = std::sqrt(v) * invN;
    }
}

// The map must be rows x cols, which the caller checks. A mode outside 0 to 3 is refused before
// anything is written.
bool QALDoaInt8Core::place(mat2d_fp32* map, int rotateMode) const
{
    if (rotateMode < 0 || rotateMode > 3)
        return false;
    const int R = map->rows;
    const int C = map->cols;
    const float* a = accMap->data;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            int r = 0;
            int c = 0;
            qalDoaShownCell(rotateMode, false, R, C, i, j, &r, &c);
            map->data[r][c] = a[i * cols + j];
        }
    }
    return true;
}

// Reads the spectrum left by the last executeFFT, so the values are windowed and not divided by
// frameSize. Entries past the last bin, or for an invalid channel, are set to zero, so the whole
// output is always written.
void QALDoaInt8Core::powerSpec(vec_fp32* out, int channel) const
{
    if (!out || !out->data)
        return;
    for (int b = 0; b < out->len; ++b) {
        float v = 0.0f;
        if (ready() && channel >= 0 && channel < channels && b < fullBins) {
            const float re = frameOut->data[channel][b][0];
            const float im = frameOut->data[channel][b][1];
            v = re * re + im * im;
        }
        out->data[b] = v;
    }
}
