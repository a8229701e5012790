/*
 * Computes a heat map of sound pressure per direction from 8-bit spectra and steering values.
 * doaInit allocates the core and fills its steering, from the cache when it can be loaded and
 * otherwise by building and saving it. executeDOA then transforms a frame, works out one power map
 * per spectrum row, sums the rows of the requested bands and writes the rotated result.
 * getPaWithTarget and findTargetFreqRange read the per-row maps the last executeDOA left behind,
 * so they belong after it and with the same bands. The configuration is kept by pointer and must
 * outlive the object's use.
 */
#include "QALDoa5/kernel/qaldoaquantizev3.h"

#include <algorithm>
#include <string_view>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "QALDoa5/kernel/qalcluster.h"
#include "QALDoa5/qalblas.h"
#include "kernel/qaldoageometry.h"
#include "kernel/qaldoaint8core.h"
#include "kernel/qaldoaquantops.h"
#include "kernel/qaldoasmooth.h"
#include "kernel/qaldoasteering.h"
#include "kernel/qaldoatarget.h"

namespace {
// Bumped whenever the meaning of the cached steering changes.
constexpr uint32_t kSteeringFormat = 2;
} // namespace

class QALDoaQuantizeV3Private {
public:
    QALDoaInt8Core core;
    int imgRows = 64;
    int imgCols = 48;
    int channelNum = 128;
    int sampleRate = 96000;
    int frameSize = 1024;
    int binCount = 513;
    bool spectrumSelf = false;
    bool focusRadiusMode = false;
    QALCluster* cluster = nullptr;
    StCamCfg* cfg = nullptr;

    bool focusMode() const { return cfg->focusDistanceEn; }
    // With binPairs a row stands for two neighbouring bins and is named by the lower one: row 5 is
    // bins 10 and 11. The cap keeps the last row inside the spectrum. Calibration weights are
    // looked up by this bin, not by the row.
    int binOfRow(int row) const { return core.binPairs ? std::min(2 * row, frameSize / 2) : row; }
    float weightOfRow(int row) const { return cfg->micSenCalibration ? cfg->micSenCalibration[binOfRow(row)] : 1.0f; }
    std::vector<int> rowsOf(QALDoaFreqBands& bands) const;
    int cellOf(fpoint2d target) const;
    QALDoaSteeringCache cache() const;
};

std::vector<int> QALDoaQuantizeV3Private::rowsOf(QALDoaFreqBands& bands) const
{
    // Bins 10 and 11 of a paired core both give row 5, which must appear once, or its power would
    // be added twice and two workers would write the same row. Only the last entry is compared, so
    // the band list must keep the bins of one row side by side.
    std::vector<int> rows;
    for (const doaFreqInfo& e : bands.data()) {
        const int row = core.binPairs ? (e.bin >> 1) : e.bin;
        if (row < 0 || row >= binCount)
            continue;
        if (rows.empty() || rows.back() != row)
            rows.push_back(row);
    }
    return rows;
}

// Takes a point of the shown map back to its cell in the unrotated power maps, since executeDOA
// rotates only the final map. In a 64 x 48 map, point (0, 0) is cell 0 in mode 0, 63 * 48 + 47 =
// 3071 in mode 1, 47 in mode 2 and 3024 in mode 3.
int QALDoaQuantizeV3Private::cellOf(fpoint2d t) const
{
    const int R = imgRows;
    const int C = imgCols;
    int cell;
    switch (cfg->rotateMode) {
    case 0:
        cell = t.row * C + t.col;
        break;
    case 1:
        cell = (R - 1 - t.row) * C + (C - 1 - t.col);
        break;
    case 2:
        cell = t.row * C + (C - 1 - t.col);
        break;
    case 3:
        cell = (R - 1 - t.row) * C + t.col;
        break;
    default:
        cell = t.col * R + t.row;
        break;
    }
    // Points outside the map have no cell.
    if (t.row < 0 || t.row >= R || t.col < 0 || t.col >= C || cell < 0 || cell >= R * C)
        return -1;
    // Row and column had to be tested by themselves because a bad column can still give a valid
    // cell number: (0, 48) in mode 0 would be cell 48, the start of row 1.
    return cell;
}

QALDoaSteeringCache QALDoaQuantizeV3Private::cache() const
{
    const StCamCfg& c = *cfg;
    const bool focus = focusMode();
    const std::string scale = qalDoaCacheName(c, focus ? "QuantizeScaleParam_v3_fodis" : "QuantizeScaleParam_v3", focus, 0);
    const std::string steer = qalDoaCacheName(c, focus ? "QuantizeParam_v3_fodis" : "QuantizeParam_v3", focus, 0);
    // The hash covers the settings that shape the steering, so data cached under other settings is
    // not taken for a match. Focus distance and view margin count only in focus mode; far-field
    // data stays valid when they change. A new input to the phase calculation has to be added here
    // too.
    QALDoaHash h;
    h.add(kSteeringFormat);
    const std::string_view kind = focus ? "v3-focus" : "v3-far";
    h.add(kind.data(), kind.size());
    h.add(binCount);
    h.add(core.binPairs);
    h.add(imgRows);
    h.add(imgCols);
    h.add(channelNum);
    h.add(sampleRate);
    h.add(frameSize);
    h.add(c.angleDomain);
    h.add(c.thetaXYFactor);
    if (focus) {
        h.add(c.focusDistance);
        h.add(c.viewMargin);
    }
    h.add(c.micAngle, sizeof(float) * size_t(channelNum));
    h.add(c.micRadius, sizeof(float) * size_t(channelNum));
    return QALDoaSteeringCache(scale, steer, h.value(), binCount, size_t(2) * size_t(channelNum) * size_t(imgRows * imgCols),
                               "bool QALDoaQuantizeV3::loadQuantizeParam()", "bool QALDoaQuantizeV3::saveQuantizeParam()",
                               "QALDoaQuantizeV3");
}

QALDoaQuantizeV3::QALDoaQuantizeV3() : d(new QALDoaQuantizeV3Private)
{
}

QALDoaQuantizeV3::~QALDoaQuantizeV3()
{
    delete d->cluster;
    delete d;
}

bool QALDoaQuantizeV3::doaInit(StCamCfg* cfg)
{
    if (!cfg || d->core.ready())
        return d->core.ready();
    d->cfg = cfg;
    d->cluster = new QALCluster;
    d->imgRows = cfg->imgRows;
    d->imgCols = cfg->imgCols;
    d->channelNum = cfg->channelNum;
    d->sampleRate = cfg->sampleRate;
    d->frameSize = cfg->frameSize;
    if (!d->core.allocate(d->imgRows, d->imgCols, d->channelNum, d->sampleRate, d->frameSize, cfg->freqAverage))
        return false;
    d->binCount = d->core.binCount;
    // The result is not passed on: false can also mean that the steering was built in memory but
    // could not be saved.
    focusDisUpdate();
    return true;
}

void QALDoaQuantizeV3::updateFFTWin(float* win, int len)
{
    if (!win || !d->core.ready() || len != d->frameSize)
        return;
    std::copy(win, win + len, d->core.window->data);
}

void QALDoaQuantizeV3::executeFFT(mat2d_fp32* frame)
{
    d->core.executeFFT(frame);
}

void QALDoaQuantizeV3::matRowDotInt8(mat2d_uint8* fftQ, mat2d_uint8* steerQ, vec_fp32* dequantScale,
                                     mat2d_fp32* dotResult, int row)
{
    qalDoaRowDot(fftQ, steerQ, dequantScale, dotResult, row, d->imgRows, d->imgCols, d->channelNum, 0, d->imgRows, 0,
                 d->imgCols);
}

void QALDoaQuantizeV3::matRowDotInt8WithRadius(mat2d_uint8* fftQ, mat2d_uint8* steerQ, vec_fp32* dequantScale,
                                               mat2d_fp32* dotResult, int row)
{
    // Limits the work to a square of C / 2 cells around the middle. For 64 x 48 it covers rows 20
    // to 43 and columns 12 to 35.
    const int R = d->imgRows;
    const int C = d->imgCols;
    qalDoaRowDot(fftQ, steerQ, dequantScale, dotResult, row, R, C, d->channelNum, R / 2 - C / 4, R / 2 + C / 4, C / 4,
                 C / 4 + C / 2);
}

void QALDoaQuantizeV3::ComplexNormOffset(mat2d_fp32* dotResult, mat2d_fp32* binPower, float offset, int row)
{
    qalDoaRowNorm(dotResult, binPower, offset, row, d->imgRows * d->imgCols);
}

bool QALDoaQuantizeV3::executeDOA(mat2d_fp32* frame, QALDoaFreqBands& bands, mat2d_fp32* map)
{
    QALDoaInt8Core& core = d->core;
    const int R = d->imgRows;
    const int C = d->imgCols;
    const int M = d->channelNum;
    if (!core.ready() || !frame || !frame->data || !map || !map->data || frame->rows < M
        || frame->cols < d->frameSize || map->rows != R || map->cols != C)
        return false;
    core.executeFFT(frame);
    const std::vector<int> rows = d->rowsOf(bands);
    std::fill(core.accMap->data, core.accMap->data + R * C, 0.0f);
    const bool smooth = (d->cfg->doaVersion == 53 || d->cfg->doaVersion == 54) && !core.binPairs;
    const bool self = d->spectrumSelf;
    const bool radius = d->focusRadiusMode;
    const bool peakFlag = d->cfg->gprPeakFlag;
    float* acc = core.accMap->data;
    const int cells = R * C;
#pragma omp parallel
    {
        std::vector<float> smoothMap(smooth ? size_t(cells) : 0);
        std::vector<float> scratch(smooth ? size_t(cells) : 0);
        // Each worker sums its bins apart; the shared map takes one
        // addition per worker.
        std::vector<float> local(static_cast<size_t>(cells), 0.0f);
#pragma omp for schedule(dynamic, 1) nowait
        for (size_t k = 0; k < rows.size(); ++k) {
            const int b = rows[k];
            core.dequantScale->data[b] = qalDequantScale(core.fftScale->data[b], core.steerScale->data[b]);
            const int r0 = radius ? R / 2 - C / 4 : 0;
            const int r1 = radius ? R / 2 + C / 4 : R;
            const int c0 = radius ? C / 4 : 0;
            const int c1 = radius ? C / 4 + C / 2 : C;
            core.dotRow(b, r0, r1, c0, c1);
            // The squared sum over M microphones holds M terms of a microphone with itself and M *
            // (M - 1) cross terms. Removing the self power leaves the cross terms, which carry the
            // direction.
            const float offset = self ? 0.0f : -core.selfPower(b);
            core.normOffset(b, offset);
            core.addUpperPower(b, r0, r1, c0, c1);
            const float* power = core.binPower->data[b];
            if (smooth) {
                qalDoaSmoothBinMap(core.binPower->data[b], smoothMap.data(), scratch.data(), R, C, peakFlag);
                for (int p = 0; p < cells; ++p)
                    local[size_t(p)] += smoothMap[size_t(p)];
            } else {
                const float w = d->weightOfRow(b);
                for (int p = 0; p < cells; ++p)
                    local[size_t(p)] += power[p] * w;
            }
        }
#pragma omp critical(qaldoa_accmap)
        // Because of nowait, a worker hands in its sum as soon as its own rows are done. The end
        // of the parallel region still waits for all workers, so finishMap sees the complete map.
        for (int p = 0; p < cells; ++p)
            acc[p] += local[size_t(p)];
    }
    core.finishMap(self);
    return core.place(map, d->cfg->rotateMode);
}

void QALDoaQuantizeV3::powerSpec(vec_fp32* out, int channel)
{
    d->core.powerSpec(out, channel);
}

void QALDoaQuantizeV3::setSpectrumSelf(bool on)
{
    d->spectrumSelf = on;
}

void QALDoaQuantizeV3::setFocusRadiusMode(bool on)
{
    d->focusRadiusMode = on;
}

mat2d_fp32* QALDoaQuantizeV3::getFFTMean()
{
    return d->core.fftRows;
}

void QALDoaQuantizeV3::findTargetFreqRange(fpoint2d target, QALDoaFreqBands& bands, int& lowHz, int& highHz,
                                           float& level)
{
    lowHz = -1;
    highHz = -1;
    if (!d->core.ready())
        return;
    QALDoaTargetInput in;
    in.rows = d->imgRows;
    in.cols = d->imgCols;
    in.channels = d->channelNum;
    in.frameSize = d->frameSize;
    in.sampleRate = d->sampleRate;
    // The search gets pointers into binPower, not copies, so no executeDOA may run meanwhile.
    for (int row : d->rowsOf(bands))
        in.maps.push_back({d->binOfRow(row), d->core.binPower->data[row]});
    qalDoaFindTargetFreqRange(in, target, *d->cluster, lowHz, highHz, level);
}

float QALDoaQuantizeV3::getPaWithTarget(fpoint2d target, QALDoaFreqBands& bands)
{
    if (!d->core.ready())
        return 0.0f;
    const int cell = d->cellOf(target);
    if (cell < 0)
        return 0.0f;
    float sum = 0.0f;
    for (int row : d->rowsOf(bands))
        sum += d->core.binPower->data[row][cell] * d->weightOfRow(row);
    // One term per ordered microphone pair: 128 * 127 = 16256. A sum of 65024 averages to 4, its
    // root is 2, and divided by a frame of 1024 that reads 0.00195.
    const float avg = sum / (float(d->channelNum) * float(d->channelNum - 1));
    // The root of a negative (or NaN) average is no pressure: whatever the
    // self-spectrum setting, no power at the cell reads as 0, never as NaN.
    if (!(avg > 0.0f))
        return 0.0f;
    return std::sqrt(avg) / float(d->frameSize);
}

// Overwrites the steering tables in place, so executeDOA must not run at the same time. The return
// value is that of the save; the tables are filled even when it is false.
bool QALDoaQuantizeV3::createQuantizeParam()
{
    if (!d->core.ready())
        return false;
    const StCamCfg& c = *d->cfg;
    const float h = float(0.70710677 / std::tan(double(c.angleDomain) * std::numbers::pi / 180.0));
    const std::vector<float> phase = qalDoaFarFieldPhase(c, d->imgRows, d->imgCols, h);
    QALDoaSteeringShape shape{d->binCount, d->imgRows * d->imgCols, d->channelNum, d->core.binPairs};
    qalBuildSteering(shape, phase.data(), d->core.steerScale->data, d->core.steerQ->data);
    return saveQuantizeParam();
}

bool QALDoaQuantizeV3::createQuantizeFocusDisParam()
{
    if (!d->core.ready())
        return false;
    const std::vector<float> phase = qalDoaFocusPhase(*d->cfg, d->imgRows, d->imgCols);
    QALDoaSteeringShape shape{d->binCount, d->imgRows * d->imgCols, d->channelNum, d->core.binPairs};
    qalBuildSteering(shape, phase.data(), d->core.steerScale->data, d->core.steerQ->data);
    return saveQuantizeParam();
}

// Has to be called again after the focus switch, the focus distance or another steering input
// changes. The cache key follows the current configuration, so new settings either find their own
// cached data or have it built, near or far field as focusMode says.
bool QALDoaQuantizeV3::focusDisUpdate()
{
    if (!d->core.ready())
        return false;
    if (loadQuantizeParam())
        return true;
    return d->focusMode() ? createQuantizeFocusDisParam() : createQuantizeParam();
}

bool QALDoaQuantizeV3::loadQuantizeParam()
{
    if (!d->core.ready())
        return false;
    return d->cache().load(d->core.steerScale->data, d->core.steerQ->data);
}

bool QALDoaQuantizeV3::saveQuantizeParam()
{
    if (!d->core.ready())
        return false;
    return d->cache().save(d->core.steerScale->data, d->core.steerQ->data);
}

float QALDoaQuantizeV3::posDistance(float x1, float y1, float z1, float x2, float y2, float z2)
{
    const float dx = x1 - x2;
    const float dy = y1 - y2;
    const float dz = z1 - z2;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
