#include "kernel/qaldoageometry.h"

#include <cmath>
#include <numbers>

#include "QALDoa5/qaldoalogging.h"
#include "kernel/qaldoasteering.h"

float qalDoaK0(int sampleRate, int frameSize)
{
    return float(2.0 * std::numbers::pi * double(sampleRate) / double(float(frameSize) * 340.0f));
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
            const float y = ((float(i) - float(R) * 0.5f) + 0.5f) / float(R);
            const float x = ((float(j) - float(C) * 0.5f) + 0.5f) / float(R) / T;
            const float rho = std::sqrt(x * x + y * y);
            const float theta = float(std::atan2(double(rho), double(h)));
            const float psi = float(std::atan2(double(x), double(y)));
            const float s = float(std::sin(double(theta)));
            float* out = phase.data() + (size_t(i) * size_t(C) + size_t(j)) * size_t(M);
            for (int m = 0; m < M; ++m)
                out[m] = float(std::cos(double(psi - c.micAngle[m]))) * s * rk[size_t(m)];
        }
    }
    return phase;
}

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
