/*
 * Collects audio for a fixed set of channels and runs checks on it that do not depend on each
 * other. fillAudio adds samples to one matrix and advances a count shared by its rows; checkSame
 * compares neighbouring channels, checkRMS the level and checkXcorr the delay within fixed pairs,
 * each over the filled part. With fewer than kMinSamples they report failure for all channels. Two
 * matrix helpers at the end fit a linear map between two sets of 16 points.
 */
#include "QALDoaHandle/qalmultmiccheck.h"

#include "QALDoaHandle/qalblas.h"
#include "QALDoaHandle/qalrttimer.h"
#include "miccheck/qalmultmiccheck_p.h"

#include <QALDoa5/qalfft.h>
#include <QALDoa5/qalfftwindow.h>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr int kChannels = QALMultMicCheck::kChannels;

MicCheckResult emptyResult()
{
    MicCheckResult r;
    std::fill(std::begin(r.pass), std::end(r.pass), false);
    std::fill(std::begin(r.value), std::end(r.value), 0.0f);
    r.elapsedMs = 0.0f;
    return r;
}

// One complex transform of size n from in to out, planned under the
// process-wide planner lock and destroyed after use.
void transform(int n, fftwf_complex* in, fftwf_complex* out, int sign)
{
    fftwf_plan plan = nullptr;
    {
        std::lock_guard<std::mutex> planner(qal_fftw_planner_lock());
        // FFTW_ESTIMATE leaves both arrays untouched while planning, so the input may be filled
        // beforehand. Planning and destroying are not thread-safe in FFTW but execution is, so the
        // lock is not held for it.
        plan = fftwf_plan_dft_1d(n, in, out, sign, FFTW_ESTIMATE);
    }
    if (!plan)
        throw std::bad_alloc();
    fftwf_execute(plan);
    std::lock_guard<std::mutex> planner(qal_fftw_planner_lock());
    fftwf_destroy_plan(plan);
}

// Frees the memory also when transform throws; copying is off because two owners would free it
// twice.
struct FftwBuffer
{
    explicit FftwBuffer(int n) : data(static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * static_cast<size_t>(n))))
    {
        if (!data)
            throw std::bad_alloc();
    }
    ~FftwBuffer() { fftwf_free(data); }
    FftwBuffer(const FftwBuffer&) = delete;
    FftwBuffer& operator=(const FftwBuffer&) = delete;
    fftwf_complex* data;
};

// Returns true when samples were left over. With room for 100, 150 samples store 100 and return
// true, while exactly 100 return false and the next call returns true. filled grows for all
// channels, so a null channel keeps what its row held.
template <typename T>
bool fill(QALMultMicCheckPrivate* d, T** ch, int n, float scale)
{
    if (!ch || n <= 0)
        return false;
    const int room = QALMultMicCheck::kSamples - d->filled;
    const int take = std::min(n, room);
    for (int c = 0; c < kChannels; ++c) {
        if (!ch[c])
            continue;
        float* row = d->audio->data[c] + d->filled;
        for (int i = 0; i < take; ++i)
            row[i] = static_cast<float>(ch[c][i]) * scale;
    }
    d->filled += take;
    // Full is reported only for samples that did not fit.
    return n > room;
}

bool silent(const float* v, int n)
{
    return std::all_of(v, v + n, [](float x) { return x == 0.0f; });
}

} // namespace

QALMultMicCheckPrivate::QALMultMicCheckPrivate() : audio(create_mat2d_fp32(QALMultMicCheck::kChannels, QALMultMicCheck::kSamples))
{
    if (!audio)
        throw std::bad_alloc();
}

QALMultMicCheckPrivate::~QALMultMicCheckPrivate()
{
    destroy_mat2d_fp32(audio);
}

// X must hold filled pairs of real and imaginary part; the transform length is the number of
// samples collected, not kSamples.
void QALMultMicCheckPrivate::fftforward(float* x, float (*X)[2])
{
    const int n = filled;
    QALFFTWindow window(n, Hann, 0.0f, 0.0f, 0.0f);
    const float* w = window.data()->data;
    FftwBuffer in(n);
    FftwBuffer out(n);
    for (int i = 0; i < n; ++i) {
        in.data[i][0] = x[i] * w[i];
        in.data[i][1] = 0.0f;
    }
    transform(n, in.data, out.data, FFTW_FORWARD);
    std::copy_n(&out.data[0][0], 2 * static_cast<size_t>(n), &X[0][0]);
}

void QALMultMicCheckPrivate::fftBackward(float (*R)[2], float* r)
{
    const int n = filled;
    FftwBuffer in(n);
    FftwBuffer out(n);
    std::copy_n(&R[0][0], 2 * static_cast<size_t>(n), &in.data[0][0]);
    transform(n, in.data, out.data, FFTW_BACKWARD);
    for (int i = 0; i < n; ++i)
        r[i] = std::sqrt(out.data[i][0] * out.data[i][0] + out.data[i][1] * out.data[i][1]);
}

int QALMultMicCheckPrivate::gccphat(float* a, float* b)
{
    const int n = filled;
    std::vector<float> X(2 * static_cast<size_t>(n)), Y(2 * static_cast<size_t>(n)), R(2 * static_cast<size_t>(n));
    fftforward(a, reinterpret_cast<float(*)[2]>(X.data()));
    fftforward(b, reinterpret_cast<float(*)[2]>(Y.data()));
    QALBlas::CplxConJMul(X.data(), Y.data(), R.data(), n);
    QALBlas::CplxNomal(R.data(), n);
    std::vector<float> r(static_cast<size_t>(n));
    fftBackward(reinterpret_cast<float(*)[2]>(R.data()), r.data());
    int k = 0;
    QALBlas::findMax(r.data(), n, k);
    // The peak index is circular, so the upper half means negative lags. With n = 1000, k = 3
    // gives 3 and k = 998 gives 1498 % 1000 - 500 = -2.
    return (k + n / 2) % n - n / 2;
}

QALMultMicCheck::QALMultMicCheck() : d(new QALMultMicCheckPrivate) {}

QALMultMicCheck::~QALMultMicCheck()
{
    delete d;
}

bool QALMultMicCheck::fillAudio(short** ch, int n)
{
    // The scale is about 1 / 32767, so full-scale 16-bit input reaches 1.0 like float input.
    return fill(d, ch, n, 3.0518509e-05f);
}

bool QALMultMicCheck::fillAudio(float** ch, int n)
{
    return fill(d, ch, n, 1.0f);
}

int QALMultMicCheck::filled() const
{
    return d->filled;
}

// Pairs channels 0 and 1, 2 and 3 and so on. A pair passes at the first sample where both sums of
// magnitudes exceed 1e-4 and differ by more than that; identical, inverted or silent channels
// therefore fail.
MicCheckResult QALMultMicCheck::checkSame()
{
    QALRtTimer timer(1000000);
    MicCheckResult r = emptyResult();
    const int n = d->filled;
    if (n >= kMinSamples) {
        for (int k = 0; k < kChannels / 2; ++k) {
            const float* a = d->audio->data[2 * k];
            const float* b = d->audio->data[2 * k + 1];
            float sA = 0.0f, sB = 0.0f;
            bool pass = false;
            for (int j = 0; j < n && !pass; ++j) {
                sA += std::fabs(a[j]);
                sB += std::fabs(b[j]);
                pass = std::fabs(sA - sB) > 1e-4f && sA > 1e-4f && sB > 1e-4f;
            }
            r.pass[2 * k] = r.pass[2 * k + 1] = pass;
            r.value[2 * k] = sA * 32767.0f * 96000.0f / static_cast<float>(n);
            r.value[2 * k + 1] = sB * 32767.0f * 96000.0f / static_cast<float>(n);
        }
    }
    r.elapsedMs = timer.timeMs();
    return r;
}

MicCheckResult QALMultMicCheck::checkRMS()
{
    QALRtTimer timer(1000000);
    MicCheckResult r = emptyResult();
    const int n = d->filled;
    if (n >= kMinSamples) {
        for (int c = 0; c < kChannels; ++c) {
            // An rms of 1 gives 120. The limit of 30 lies at about 3.16e-5, close to one 16-bit
            // step; an rms of 0 gives minus infinity and fails.
            const float level = 20.0f * std::log10(QALBlas::Rms(d->audio->data[c], n, true)) + 120.0f;
            r.value[c] = level;
            r.pass[c] = level > 30.0f;
        }
    }
    r.elapsedMs = timer.timeMs();
    return r;
}

void QALMultMicCheck::xcorrPair(int index, int& a, int& b)
{
    // The known pairs (0, 4), (1, 5), (2, 7), (3, 6) repeat for every group
    // of eight channels, so that the 104 pairs cover all 208 channels once.
    static constexpr int kFirst[4] = {0, 1, 2, 3};
    static constexpr int kSecond[4] = {4, 5, 7, 6};
    const int group = index / 4;
    // Index 6 is group 1, entry 2: channels 8 + 2 = 10 and 8 + 7 = 15.
    a = 8 * group + kFirst[index % 4];
    b = 8 * group + kSecond[index % 4];
}

MicCheckResult QALMultMicCheck::checkXcorr()
{
    QALRtTimer timer(1000000);
    MicCheckResult r = emptyResult();
    const int n = d->filled;
    if (n >= kMinSamples) {
        for (int p = 0; p < kChannels / 2; ++p) {
            int a = 0, b = 0;
            xcorrPair(p, a, b);
            float* x = d->audio->data[a];
            float* y = d->audio->data[b];
            // A silent channel has no phase to align: it fails, whatever
            // the transform would answer.
            if (silent(x, n) || silent(y, n)) {
                // 0 is also a valid lag, so only pass tells the two cases apart.
                r.value[a] = r.value[b] = 0.0f;
                r.pass[a] = r.pass[b] = false;
                continue;
            }
            const int lag = d->gccphat(x, y);
            r.value[a] = r.value[b] = static_cast<float>(lag);
            r.pass[a] = r.pass[b] = lag >= -99 && lag <= 99;
        }
    }
    r.elapsedMs = timer.timeMs();
    return r;
}

// Divides the transposed cofactors by the determinant; the cyclic indices already carry the
// alternating sign. in must be invertible, as a zero determinant gives infinities or NaN. out may
// be the same array, being written last.
void QALCalibration::MatInv3x3(double in[3][3], double out[3][3])
{
    double det = 0.0;
    for (int j = 0; j < 3; ++j)
        det += in[0][j] * (in[1][(j + 1) % 3] * in[2][(j + 2) % 3] - in[1][(j + 2) % 3] * in[2][(j + 1) % 3]);
    double cof[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            cof[i][j] = in[(i + 1) % 3][(j + 1) % 3] * in[(i + 2) % 3][(j + 2) % 3]
                - in[(i + 1) % 3][(j + 2) % 3] * in[(i + 2) % 3][(j + 1) % 3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = cof[j][i] / det;
}

// Least-squares fit of dst = out[0] + out[1] * src[1] + out[2] * src[0] through the normal
// equations. If each dst is src plus (10, 20), the rows of out are (10, 20), (0, 1) and (1, 0).
// The source points must not all lie on one line, or M has no inverse.
void QALCalibration::GenConvMat(unsigned src[16][2], unsigned dst[16][2], double out[3][2])
{
    double X[16][3];
    for (int j = 0; j < 16; ++j) {
        X[j][0] = 1.0;
        X[j][1] = static_cast<double>(src[j][1]);
        X[j][2] = static_cast<double>(src[j][0]);
    }
    double M[3][3] = {};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            for (int j = 0; j < 16; ++j)
                M[a][b] += X[j][a] * X[j][b];
    double Minv[3][3];
    MatInv3x3(M, Minv);
    for (int i = 0; i < 3; ++i) {
        out[i][0] = out[i][1] = 0.0;
        for (int j = 0; j < 16; ++j) {
            // p is the weight of point j in row i: entry (i, j) of the inverse of M times the
            // transpose of X.
            double p = 0.0;
            for (int k = 0; k < 3; ++k)
                p += Minv[i][k] * X[j][k];
            out[i][0] += p * static_cast<double>(dst[j][0]);
            out[i][1] += p * static_cast<double>(dst[j][1]);
        }
    }
}
