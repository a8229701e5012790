/*
 * Computes the direction each map cell stands for and the phase it gives at each microphone.
 * Phases are per FFT bin index, so multiplying by b gives those of bin b. qalDoaCellRay goes from
 * a shown cell back to a source direction, first undoing the map rotation. It shares
 * qalDoaFarFieldAngles with the far-field phases, so a change there moves the beams and the
 * reported directions together.
 */
#include "kernel/qaldoageometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "QALDoa5/kernel/qaldoaquantizev4.h"
#include "QALDoa5/qaldoalogging.h"
#include "kernel/qaldoasteering.h"

// For 96000 Hz and 1024 samples this is about 1.7325 radians per metre and bin, or about 277
// radians per metre at bin 160.
float qalDoaK0(int sampleRate, int frameSize)
{
    return float(2.0 * std::numbers::pi * double(sampleRate) / double(float(frameSize) * 340.0f));
}

void qalDoaFarFieldAngles(int i, int j, int R, int C, float h, float T, float* theta, float* psi)
{
    // The added half puts the point at the cell centre: with R = 64, row 0 gives -0.492 and row 63
    // gives +0.492. Columns are divided by R too, so both axes have the same scale before T is
    // applied.
    const float y = ((float(i) - float(R) * 0.5f) + 0.5f) / float(R);
    const float x = ((float(j) - float(C) * 0.5f) + 0.5f) / float(R) / T;
    const float rho = std::sqrt(x * x + y * y);
    *theta = float(std::atan2(double(rho), double(h)));
    *psi = float(std::atan2(double(x), double(y)));
}

std::vector<float> qalDoaFarFieldPhase(const StCamCfg& c, int R, int C, float h)
{
    const int M = c.channelNum;
    const float k0 = qalDoaK0(c.sampleRate, c.frameSize);
    std::vector<float> rk(static_cast<size_t>(M));
    for (int m = 0; m < M; ++m)
        rk[size_t(m)] = c.micRadius[m] * k0;
    std::vector<float> phase(size_t(R) * size_t(C) * size_t(M));
    const float T = c.thetaXYFactor;
#pragma omp parallel for schedule(dynamic, 1)
    for (int i = 0; i < R; ++i) {
        for (int j = 0; j < C; ++j) {
            float theta = 0.0f;
            float psi = 0.0f;
            qalDoaFarFieldAngles(i, j, R, C, h, T, &theta, &psi);
            const float s = float(std::sin(double(theta)));
            float* out = phase.data() + (size_t(i) * size_t(C) + size_t(j)) * size_t(M);
            // The microphone's position projected on the direction within the array plane, times
            // k0. Each row of cells writes its own part of the array, so the threads need no lock.
            for (int m = 0; m < M; ++m)
                out[m] = float(std::cos(double(psi - c.micAngle[m]))) * s * rk[size_t(m)];
        }
    }
    return phase;
}

// Uses real path lengths to points on a plane at distance D instead of a plane wave, so the
// curvature of the wavefront is included.
std::vector<float> qalDoaFocusPhase(const StCamCfg& c, int R, int C)
{
    const int M = c.channelNum;
    const float k0 = qalDoaK0(c.sampleRate, c.frameSize);
    const float D = c.focusDistance;
    const float h = float(0.70710677 / std::tan(double(c.angleDomain) * std::numbers::pi / 180.0));
    const float a = c.viewMargin * 0.5f + 0.5f;
    const float phi = float(std::atan2(double(a), double(h)));
    std::vector<float> xm(static_cast<size_t>(M)), ym(static_cast<size_t>(M));
    for (int m = 0; m < M; ++m) {
        xm[size_t(m)] = float(std::cos(double(c.micAngle[m]))) * c.micRadius[m];
        ym[size_t(m)] = float(std::sin(double(c.micAngle[m]))) * c.micRadius[m];
        QALMessage(__FILE__, __LINE__, "bool QALDoaQuantizeV3::createQuantizeFocusDisParam()").debug()
            << "createQuantizeFocusDisParam" << m << xm[size_t(m)] << ym[size_t(m)];
    }
    std::vector<float> u(static_cast<size_t>(R)), v(static_cast<size_t>(C));
    // The field from -phi to +phi is split into R equal angles, not equal lengths. With R = 64,
    // row 0 looks at 31.5 * 2 / 64 = 0.984 of phi, and the minus sign makes the first rows
    // positive. Columns use the same angular step.
    const float step = 2.0f / float(R) * phi;
    for (int k = 0; k < R; ++k)
        u[size_t(k)] = D * float(std::tan(double(-(float(k - R / 2) + 0.5f) * step)));
    for (int l = 0; l < C; ++l)
        v[size_t(l)] = D * float(std::tan(double(-(float(l - C / 2) + 0.5f) * step))) / c.thetaXYFactor;
    std::vector<float> phase(size_t(R) * size_t(C) * size_t(M));
#pragma omp parallel for schedule(dynamic, 1)
    for (int i = 0; i < R; ++i) {
        for (int j = 0; j < C; ++j) {
            float* out = phase.data() + (size_t(i) * size_t(C) + size_t(j)) * size_t(M);
            for (int m = 0; m < M; ++m) {
                const float dx = xm[size_t(m)] - u[size_t(i)];
                const float dy = ym[size_t(m)] - v[size_t(j)];
                out[m] = std::sqrt(dx * dx + dy * dy + D * D) * k0;
            }
        }
    }
    return phase;
}

float qalDoaGridDirectionStep(const StCamCfg& c, int G)
{
    // Opens one degree wider than the other field-of-view terms here, which use angleDomain
    // itself.
    const float thetaMax = float(std::atan2(double(c.viewMargin * 0.5f + 0.5f),
                                            0.70710677 / std::tan(double(c.angleDomain + 1) * std::numbers::pi / 180.0)));
    return 2.0f * float(std::sin(double(thetaMax))) / float(G);
}

bool qalDoaGridded(int doaVersion)
{
    return doaVersion == 4 || doaVersion == 54;
}

void qalDoaShownCell(int rotateMode, bool gridded, int R, int C, int row, int col, int* i, int* j)
{
    // The gridding beamformer's own map is turned half round against the
    // far-field one's, so its modes flip the other axes.
    static const int afterHalfTurn[4] = {1, 0, 3, 2};
    // Mode 0 flips nothing, 1 flips both axes, 2 the columns and 3 the rows; other values flip
    // nothing. On a 64 x 48 grid, mode 1 sends (0, 0) to (63, 47), while the gridded case turns
    // mode 1 into 0 and leaves it at (0, 0).
    int mode = rotateMode;
    if (gridded && mode >= 0 && mode <= 3)
        mode = afterHalfTurn[mode];
    *i = row;
    *j = col;
    if (mode == 1 || mode == 3)
        *i = R - 1 - row;
    if (mode == 1 || mode == 2)
        *j = C - 1 - col;
}

QALDoaRay qalDoaCellRay(const StCamCfg& c, int row, int col)
{
    const int R = c.imgRows;
    const int C = c.imgCols;
    const bool gridded = qalDoaGridded(c.doaVersion);
    int i = 0;
    int j = 0;
    qalDoaShownCell(c.rotateMode, gridded, R, C, row, col, &i, &j);
    if (gridded) {
        const int G = QALDoaQuantizeV4::gridSizeFor(R, C);
        int kr = 0;
        int kc = 0;
        QALDoaQuantizeV4::cellFrequency(R, C, i, j, &kr, &kc);
        const double step = double(qalDoaGridDirectionStep(c, G));
        const double nx = step * kr;
        const double ny = step * kc / double(c.thetaXYFactor);
        // The third component of a unit vector. The floor keeps nz at 0.001 or more, so a corner
        // cell beyond the unit circle gives a large finite ray instead of a NaN.
        const double nz = std::sqrt(std::max(1.0 - nx * nx - ny * ny, 1e-6));
        return {nx / nz, ny / nz};
    }
    const float h = float(0.70710677 / std::tan(double(c.angleDomain) * std::numbers::pi / 180.0));
    float theta = 0.0f;
    float psi = 0.0f;
    qalDoaFarFieldAngles(i, j, R, C, h, c.thetaXYFactor, &theta, &psi);
    const double t = std::tan(double(theta));
    // Negated because the source lies opposite to the steering direction. psi is measured from the
    // row axis, so the cosine gives x, and row 0 has a positive x as in qalDoaFocusPhase.
    return {-t * std::cos(double(psi)), -t * std::sin(double(psi))};
}

// The folder is joined to the prefix as it stands, so it must bring its own trailing separator.
// The fields and their order decide which file is found, so changing them orphans existing files.
// A binsInName of 0 leaves the bin count out.
std::string qalDoaCacheName(const StCamCfg& c, const std::string& prefix, bool focus, int binsInName)
{
    std::string name(c.cacheFolder ? c.cacheFolder : kQALDoaDefaultCacheFolder);
    name.append(prefix);
    auto field = [&name](const std::string& v) {
        name.push_back('_');
        name.append(v);
    };
    if (focus)
        field(qalDoaFloatText(c.focusDistance));
    field(std::to_string(c.imgRows));
    field(std::to_string(c.imgCols));
    field(std::to_string(c.channelNum));
    field(std::to_string(c.angleDomain));
    field(qalDoaFloatText(c.thetaXYFactor));
    if (binsInName > 0)
        field(std::to_string(binsInName));
    field(std::to_string(c.sampleRate));
    name.append(".data");
    return name;
}
