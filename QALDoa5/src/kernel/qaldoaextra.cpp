/*
 * Builds a sound power map at half the configured image resolution from a fixed set of FFT bins
 * between 15 and 40 kHz. doaInit sizes the shared int8 core and then fills its steering tables,
 * from the cache files if they load or by computing and saving them if not. For each frame
 * executeDOA transforms and quantizes the samples, forms the beams bin by bin, sums their power
 * and places the result on the caller's map. Everything works in buffers owned by the core, so
 * doaInit must succeed first, and the FFT window comes from updateFFTWin.
 */
#include "QALDoa5/kernel/qaldoaextra.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kernel/qaldoageometry.h"
#include "kernel/qaldoaint8core.h"
#include "kernel/qaldoaquantops.h"
#include "kernel/qaldoasteering.h"

namespace {
// Goes into the cache fingerprint. Raise it when the layout or the maths of the stored tables
// changes, so that older files carry a different fingerprint.
constexpr uint32_t kExtraSteeringFormat = 2;
// 0.70710677 / tan 72 degrees: the extra map's fixed field of view.
constexpr float kExtraHalfAngleTerm = 0.22975288f;
} // namespace

class QALDoaExtraPrivate {
public:
    QALDoaInt8Core core;
    int rows = 64;
    int cols = 48;
    int channels = 128;
    int sampleRate = 96000;
    int frameSize = 1024;
    // Replaced by the core's own count in doaInit; 513 is 1024 / 2 + 1, matching the default frame
    // size.
    int binCount = 513;
    // When false, the power each microphone contributes by itself is subtracted and only the cross
    // terms between microphones remain.
    bool spectrumSelf = true;
    bool focusRadiusMode = false;
    // Borrowed, not copied: it is read again after doaInit returns, so the caller's struct must
    // stay alive. rotateMode is read on each frame and may change between frames, while the sizes
    // above stay as they were at init.
    StCamCfg* cfg = nullptr;

    QALDoaSteeringCache cache() const;
};

// The file names carry the full image size, while the fingerprint carries the halved grid and the
// microphone positions. Two arrays that differ only in microphone layout therefore share file
// names and are told apart by the fingerprint alone.
QALDoaSteeringCache QALDoaExtraPrivate::cache() const
{
    const StCamCfg& c = *cfg;
    const bool focus = c.focusDistanceEn;
    const std::string scale =
        qalDoaCacheName(c, focus ? "ExtraQuantizeScaleParam_v3_fodis" : "ExtraQuantizeScaleParam_v3", focus, binCount);
    const std::string steer =
        qalDoaCacheName(c, focus ? "ExtraQuantizeParam_v3_fodis" : "ExtraQuantizeParam_v3", focus, binCount);
    QALDoaHash h;
    h.add(kExtraSteeringFormat);
    h.add("extra", 5);
    h.add(binCount);
    h.add(rows);
    h.add(cols);
    h.add(channels);
    h.add(sampleRate);
    h.add(frameSize);
    h.add(c.thetaXYFactor);
    h.add(c.micAngle, sizeof(float) * size_t(channels));
    h.add(c.micRadius, sizeof(float) * size_t(channels));
    // Bytes per bin are two per microphone and cell: 2 * 128 * 64 * 48 = 786432 with the default
    // sizes.
    return QALDoaSteeringCache(scale, steer, h.value(), binCount, size_t(2) * size_t(channels) * size_t(rows * cols),
                               "bool QALDoaExtra::loadQuantizeParam()", "bool QALDoaExtra::saveQuantizeParam()",
                               "QALDoaExtra");
}

QALDoaExtra::QALDoaExtra() : d(new QALDoaExtraPrivate)
{
}

QALDoaExtra::~QALDoaExtra()
{
    delete d;
}

// A call on a core that is already ready changes nothing and returns true, so a new configuration
// needs a new object.
bool QALDoaExtra::doaInit(StCamCfg* cfg)
{
    if (!cfg || d->core.ready())
        return d->core.ready();
    d->cfg = cfg;
    // Integer halving: a 128 x 96 image gives a 64 x 48 grid. The map given to executeDOA must
    // have this halved size.
    d->rows = cfg->imgRows / 2;
    d->cols = cfg->imgCols / 2;
    d->channels = cfg->channelNum;
    d->sampleRate = cfg->sampleRate;
    d->frameSize = cfg->frameSize;
    if (!d->core.allocate(d->rows, d->cols, d->channels, d->sampleRate, d->frameSize, false))
        return false;
    d->binCount = d->core.binCount;
    // The result of creating the tables is not checked because it reports the save: if only
    // writing the file fails, the tables in memory are still complete.
    if (!loadQuantizeParam())
        createQuantizeExtraParam();
    return true;
}

void QALDoaExtra::updateFFTWin(float* win, int len)
{
    if (!win || !d->core.ready() || len != d->frameSize)
        return;
    // The window is copied, so the caller keeps its array. Do not call this while a frame is
    // running, since the FFT workers read the same buffer.
    std::copy(win, win + len, d->core.window->data);
}

void QALDoaExtra::executeFFT(mat2d_fp32* frame)
{
    d->core.executeFFT(frame);
}

void QALDoaExtra::matRowDotInt8(mat2d_uint8* fftQ, mat2d_uint8* steerQ, vec_fp32* dequantScale,
                                mat2d_fp32* dotResult, int row)
{
    qalDoaRowDot(fftQ, steerQ, dequantScale, dotResult, row, d->rows, d->cols, d->channels, 0, d->rows, 0, d->cols);
}

void QALDoaExtra::matRowDotInt8WithRadius(mat2d_uint8* fftQ, mat2d_uint8* steerQ, vec_fp32* dequantScale,
                                          mat2d_fp32* dotResult, int row)
{
    matRowDotInt8(fftQ, steerQ, dequantScale, dotResult, row);
}

void QALDoaExtra::ComplexNormOffset(mat2d_fp32* dotResult, mat2d_fp32* binPower, float offset, int row)
{
    qalDoaRowNorm(dotResult, binPower, offset, row, d->rows * d->cols);
}

// The bands argument is ignored because the bin range is fixed. Sizes are checked before any work,
// and on failure the map is left untouched.
bool QALDoaExtra::executeDOA(mat2d_fp32* frame, QALDoaFreqBands&, mat2d_fp32* map)
{
    QALDoaInt8Core& core = d->core;
    const int R = d->rows;
    const int C = d->cols;
    const int M = d->channels;
    if (!core.ready() || !frame || !frame->data || !map || !map->data || frame->rows < M
        || frame->cols < d->frameSize || map->rows != R || map->cols != C)
        return false;
    core.executeFFT(frame);
    const int N = d->frameSize;
    // A frequency f falls in bin N * f / fs. With N = 1024 and fs = 96000 this gives lo = 160 and
    // hi = 426, so the loop takes 160, 165, ... 425, which is 54 bins. The 64-bit product avoids
    // overflow for long frames.
    const int lo = int(int64_t(N) * 15000 / d->sampleRate);
    const int hi = int(int64_t(N) * 40000 / d->sampleRate);
    std::vector<int> bins;
    for (int b = lo; b < hi && b < d->binCount; b += 5)
        bins.push_back(b);
    const int cells = R * C;
    float* acc = core.accMap->data;
    std::fill(acc, acc + cells, 0.0f);
    const bool self = d->spectrumSelf;
#pragma omp parallel
    {
        // Each worker sums its bins apart; the shared map takes one
        // addition per worker.
        std::vector<float> local(static_cast<size_t>(cells), 0.0f);
#pragma omp for schedule(dynamic, 1) nowait
        // Bins can run in parallel without locks because each one writes only its own row of the
        // core's buffers.
        for (size_t k = 0; k < bins.size(); ++k) {
            const int b = bins[k];
            // Must be set before dotRow, which multiplies the integer sums by this scale.
            core.dequantScale->data[b] = qalDequantScale(core.fftScale->data[b], core.steerScale->data[b]);
            core.dotRow(b, 0, R, 0, C);
            // The first 2 * M source values are the real and negated imaginary parts of the
            // microphones, so their power is the part of the beam output that does not depend on
            // direction.
            const float offset = self ? 0.0f : -qalPower(core.sourceRow(b), unsigned(2 * M));
            core.normOffset(b, offset);
            const float* power = core.binPower->data[b];
            for (int p = 0; p < cells; ++p)
                local[size_t(p)] += power[p];
        }
#pragma omp critical(qaldoa_accmap)
        // Workers arrive here without waiting for each other. The barrier at the end of the
        // parallel region is what guarantees a complete sum before finishMap.
        for (int p = 0; p < cells; ++p)
            acc[p] += local[size_t(p)];
    }
    core.finishMap(self);
    return core.place(map, d->cfg->rotateMode);
}

void QALDoaExtra::powerSpec(vec_fp32* out, int channel)
{
    d->core.powerSpec(out, channel);
}

void QALDoaExtra::setSpectrumSelf(bool on)
{
    d->spectrumSelf = on;
}

void QALDoaExtra::setFocusRadiusMode(bool on)
{
    d->focusRadiusMode = on;
}

mat2d_fp32* QALDoaExtra::getFFTMean()
{
    return nullptr;
}

void QALDoaExtra::findTargetFreqRange(fpoint2d, QALDoaFreqBands&, int&, int&, float&)
{
}

float QALDoaExtra::getPaWithTarget(fpoint2d, QALDoaFreqBands&)
{
    return 0.0f;
}

bool QALDoaExtra::createQuantizeExtraParam()
{
    if (!d->core.ready())
        return false;
    StCamCfg c = *d->cfg;
    // The phase is per bin index, so one array of rows * cols * channels values serves all bins.
    const std::vector<float> phase = qalDoaFarFieldPhase(c, d->rows, d->cols, kExtraHalfAngleTerm);
    QALDoaSteeringShape shape{d->binCount, d->rows * d->cols, d->channels, false};
    qalBuildSteering(shape, phase.data(), d->core.steerScale->data, d->core.steerQ->data);
    return saveQuantizeParam();
}

bool QALDoaExtra::loadQuantizeParam()
{
    if (!d->core.ready())
        return false;
    return d->cache().load(d->core.steerScale->data, d->core.steerQ->data);
}

bool QALDoaExtra::saveQuantizeParam()
{
    if (!d->core.ready())
        return false;
    return d->cache().save(d->core.steerScale->data, d->core.steerQ->data);
}

float QALDoaExtra::posDistance(float x1, float y1, float z1, float x2, float y2, float z2)
{
    const float dx = x1 - x2;
    const float dy = y1 - y2;
    const float dz = z1 - z2;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
