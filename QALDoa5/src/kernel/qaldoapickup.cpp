/*
 * Forms one beam of sound from the microphones' audio, aimed at the middle cell of the map.
 * initPickup must succeed first: it fixes the direction, stores a rotation per microphone and bin,
 * and plans the transforms on buffers the object owns. Each block is then processed twice, as the
 * current frame and as a frame straddling the previous and the current one, and the middle parts
 * of both results are joined. Both passes share the working buffers, so one object handles one
 * block at a time.
 */
#include "QALDoa5/kernel/qaldoapickup.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "kernel/qaldoafftw.h"
#include "kernel/qaldoageometry.h"
#include "kernel/qaldoapickup_p.h"

void (*qalDoaPickupTestHook)(QALDoaFreqBands& bands) = nullptr;

class QALDoaPickupPrivate {
public:
    ~QALDoaPickupPrivate();

    int targetRow = 0;
    int targetCol = 0;
    int channels = 0;
    int imgRows = 0;
    int imgCols = 0;
    int rotateMode = 0;
    int frameSize = 0;
    bool ready = false;
    StCamCfg* cfg = nullptr;
    mat2d_fp32* steering = nullptr; // bins x 4M
    std::vector<fftwf_plan> plans;
    mat2d_fp32* fftIn = nullptr;
    mat2d_fftwfcplx* fftOut = nullptr;
    mat2d_fp32* binSpectra = nullptr; // bins x 2M
    vec_fftwfcplx* beam = nullptr;
    fftwf_plan inverse = nullptr;
    vec_fp32* inverseOut = nullptr;
    mat2d_fp32* halfFrame = nullptr;
    vec_fp32* block = nullptr;
    vec_fp32* halfBlock = nullptr;
    vec_fp32* window = nullptr;
    // Borrowed from the caller and therefore not destroyed here. Its samples must stay unchanged
    // until the next copyPre has read them.
    mat2d_fp32* previous = nullptr;
};

QALDoaPickupPrivate::~QALDoaPickupPrivate()
{
    for (fftwf_plan p : plans)
        qalDoaDestroyPlan(p);
    qalDoaDestroyPlan(inverse);
    destroy_mat2d_fp32(steering);
    qalDoaDestroyAlignedRows(fftIn);
    destory_mat2d_fftwfcplx(fftOut);
    destroy_mat2d_fp32(binSpectra);
    destory_vec_fftwfcplx(beam);
    destroy_vec_fp32(inverseOut);
    destroy_mat2d_fp32(halfFrame);
    destroy_vec_fp32(block);
    destroy_vec_fp32(halfBlock);
    destroy_vec_fp32(window);
}

QALDoaPickup::QALDoaPickup() : d(new QALDoaPickupPrivate)
{
}

QALDoaPickup::~QALDoaPickup()
{
    delete d;
}

bool QALDoaPickup::initPickup(StCamCfg* cfg)
{
    if (!cfg || d->ready)
        return d->ready;
    d->cfg = cfg;
    d->channels = cfg->channelNum;
    d->imgRows = cfg->imgRows;
    d->imgCols = cfg->imgCols;
    d->rotateMode = cfg->rotateMode;
    d->frameSize = cfg->frameSize;
    d->targetRow = cfg->imgRows / 2;
    d->targetCol = cfg->imgCols / 2;
    const int M = d->channels;
    const int N = d->frameSize;
    const int B = N / 2 + 1;
    const float k0 = qalDoaK0(cfg->sampleRate, N);
    const int R = d->imgRows;
    const int C = d->imgCols;
    // Offset of the target cell's centre from the middle of the map, in units of the map height.
    // For 64 x 48 cells both offsets are 0.5 / 64 = 0.0078, since an even map has no cell exactly
    // at its middle.
    const float u = float((double(R / 2) - double(R) * 0.5 + 0.5) / double(R));
    const float v = float((double(C / 2) - double(C) * 0.5 + 0.5) / double(R));
    const float rho = std::sqrt(u * u + v * v);
    const float alpha = float(double(cfg->angleDomain) * std::numbers::pi / 180.0);
    const float theta = float(std::atan2(double(rho), 0.70710677 / std::tan(double(alpha))));
    const float phi = float(std::atan2(double(v), double(u)));

    d->steering = create_mat2d_fp32(B, 4 * M);
    d->fftIn = qalDoaCreateAlignedRows(M, N);
    d->fftOut = create_mat2d_fftwfcplx(M, N);
    d->binSpectra = create_mat2d_fp32(B, 2 * M);
    d->beam = create_vec_fftwfcplx(N);
    d->inverseOut = create_vec_fp32(N);
    d->halfFrame = create_mat2d_fp32(M, N);
    d->block = create_vec_fp32(N);
    d->halfBlock = create_vec_fp32(N);
    d->window = create_vec_fp32(N);
    if (!d->steering || !d->fftIn || !d->fftOut || !d->binSpectra || !d->beam || !d->inverseOut || !d->halfFrame
        || !d->block || !d->halfBlock || !d->window)
        return false;
    for (int m = 0; m < M; ++m) {
        const float a = float(std::cos(double(phi - cfg->micAngle[m]))) * float(std::sin(double(theta)))
                        * (cfg->micRadius[m] * k0);
        for (int b = 0; b < B; ++b) {
            // The bin's own index: bin b carries b times the phase slope.
            const double psi = double(a) * double(b);
            // The first 2M values of a row are (cos, -sin) pairs, the next 2M are (sin, cos)
            // pairs. Multiplied with the interleaved (Re, Im) spectra in pickupOver, they give the
            // real and the imaginary part of X times e^(i psi).
            const float c = float(std::cos(psi));
            const float s = float(std::sin(psi));
            float* row = d->steering->data[b];
            row[2 * m] = c;
            row[2 * m + 1] = -s;
            row[2 * M + 2 * m] = s;
            row[2 * M + 2 * m + 1] = c;
        }
    }
    d->plans.resize(size_t(M), nullptr);
    for (int m = 0; m < M; ++m) {
        d->plans[size_t(m)] = qalDoaPlanR2C(N, d->fftIn->data[m], d->fftOut->data[m]);
        if (!d->plans[size_t(m)])
            return false;
    }
    d->inverse = qalDoaPlanC2R(N, d->beam->data, d->inverseOut->data);
    if (!d->inverse)
        return false;
    d->ready = true;
    return true;
}

void QALDoaPickup::updateFFTWin(float* win, int len)
{
    if (!win || !d->ready || len != d->frameSize)
        return;
    std::copy(win, win + len, d->window->data);
}

namespace {

// The plans are bound to fftIn and fftOut, so the frame is copied in first. Each microphone has
// its own plan, rows and column pair, which lets the loop run in parallel without locks. Bins
// outside the list keep the values of an earlier transform.
void fftOver(QALDoaPickupPrivate* d, mat2d_fp32* frame, const std::vector<doaFreqInfo>& list)
{
    const int M = d->channels;
    const int N = d->frameSize;
#pragma omp parallel for schedule(dynamic, 1)
    for (int m = 0; m < M; ++m) {
        std::memcpy(d->fftIn->data[m], frame->data[m], sizeof(float) * size_t(N));
        fftwf_execute(d->plans[size_t(m)]);
        for (const doaFreqInfo& e : list) {
            if (e.bin < 0 || e.bin > N / 2)
                continue;
            d->binSpectra->data[e.bin][2 * m] = d->fftOut->data[m][e.bin][0];
            d->binSpectra->data[e.bin][2 * m + 1] = d->fftOut->data[m][e.bin][1];
        }
    }
}

void pickupOver(QALDoaPickupPrivate* d, const std::vector<doaFreqInfo>& list, vec_fp32* out)
{
    const int M = d->channels;
    const int N = d->frameSize;
    fftwf_complex* beam = d->beam->data;
    // Bins that are not in the list must be silent, so the spectrum of the previous call is
    // cleared.
    std::memset(beam, 0, sizeof(fftwf_complex) * size_t(N));
    for (const doaFreqInfo& e : list) {
        const int k = e.bin;
        if (k < 0 || k > N / 2)
            continue;
        const float* S = d->steering->data[k];
        const float* X = d->binSpectra->data[k];
        float re = 0.0f;
        float im = 0.0f;
        for (int i = 0; i < 2 * M; ++i) {
            re += S[i] * X[i];
            im += X[i] * S[2 * M + i];
        }
        beam[k][0] = re;
        beam[k][1] = im;
    }
    fftwf_execute(d->inverse);
    // FFTW's inverse does not normalise. The microphones are summed, not averaged, so the level
    // grows with their number.
    const float scale = 1.0f / float(N);
    for (int t = 0; t < N; ++t)
        out->data[t] = d->inverseOut->data[t] * scale;
}

} // namespace

void QALDoaPickup::processFFT(mat2d_fp32* frame, QALDoaFreqBands& bands)
{
    fftOver(d, frame, bands.data());
}

void QALDoaPickup::processPickup(QALDoaFreqBands& bands, vec_fp32* out)
{
    pickupOver(d, bands.data(), out);
}

// Reads the previous frame before replacing its pointer with the current one, so it must run once
// per block, and two successive frames have to be different buffers.
void QALDoaPickup::copyPre(mat2d_fp32* frame)
{
    const int N = d->frameSize;
    const int h = N / 2;
    if (d->previous) {
        for (int c = 0; c < d->channels; ++c) {
            std::memcpy(d->halfFrame->data[c], d->previous->data[c] + (N - h), sizeof(float) * size_t(h));
            std::memcpy(d->halfFrame->data[c] + h, frame->data[c], sizeof(float) * size_t(N - h));
        }
    }
    d->previous = frame;
}

bool QALDoaPickup::executePickup(mat2d_fp32* frame, QALDoaFreqBands& bands, vec_fp32* out)
{
    const int N = d->frameSize;
    if (!d->ready || !frame || !frame->data || frame->rows < d->channels || frame->cols < N || !out || !out->data
        || out->len < N)
        return false;
    const int q = N / 4;
    const int L = N - 2 * q;
    copyPre(frame);
    // One copy of the band list for the whole block: a change from another
    // thread in between would leave bins without this block's spectra.
    const std::vector<doaFreqInfo> list = bands.data();
    fftOver(d, frame, list);
    if (qalDoaPickupTestHook)
        qalDoaPickupTestHook(bands);
    // Has to come before the next fftOver, which overwrites the same binSpectra.
    pickupOver(d, list, d->block);
    fftOver(d, d->halfFrame, list);
    pickupOver(d, list, d->halfBlock);
    // With N = 1024, q is 256 and L is 512. Samples 256 to 767 of the straddling block are the
    // previous frame's last 256 and the current frame's first 256; the same span of the current
    // block follows on directly. The output is thus continuous and lags the input by 256 samples.
    // The dropped quarters are where the circular shift of the transform wraps samples from one
    // end to the other.
    std::memcpy(out->data, d->halfBlock->data + q, sizeof(float) * size_t(L));
    std::memcpy(out->data + L, d->block->data + q, sizeof(float) * size_t(L));
    return true;
}
