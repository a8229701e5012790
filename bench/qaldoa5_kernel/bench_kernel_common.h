#pragma once

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "QALDoa5/kernel/stcamcfg.h"
#include "QALDoa5/qalmat.h"
#include "kernel/qaldoacamconfig.h"

// The default configuration (128 microphones, 64 x 48, 96 kHz) with its own
// arrays and a cache folder that does not exist, so every set-up builds.
struct BenchRig {
    StCamCfg cfg{};
    std::vector<int> rows;
    std::vector<float> angles, radii, calib;

    explicit BenchRig(int mics = 128, int imgRows = 64, int imgCols = 48)
    {
        QALDoaCamConfig::setBuiltInDefaults(&cfg);
        cfg.channelNum = mics;
        cfg.imgRows = imgRows;
        cfg.imgCols = imgCols;
        cfg.imageCorrectionFlag = 0;
        cfg.cacheFolder = "/nonexistent-qaldoa-bench/";
        rows.resize(size_t(mics));
        angles.resize(size_t(mics));
        radii.resize(size_t(mics));
        QALDoaCamConfig::builtInLayout(mics, rows.data(), angles.data(), radii.data());
        calib.assign(size_t(cfg.frameSize / 2 + 1), 1.0f);
        cfg.micChannel = rows.data();
        cfg.micAngle = angles.data();
        cfg.micRadius = radii.data();
        cfg.micSenCalibration = calib.data();
    }
};

// Noise plus a few tones, one row per microphone.
inline mat2d_fp32* benchFrame(int rows, int n, unsigned seed = 1)
{
    mat2d_fp32* f = create_mat2d_fp32(rows, n);
    std::mt19937 gen(seed);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    for (int r = 0; r < rows; ++r)
        for (int t = 0; t < n; ++t)
            f->data[r][t] = noise(gen) + std::sin(2.0f * float(std::numbers::pi) * 250.0f * float(t) / float(n) + 0.1f * float(r));
    return f;
}

inline constexpr double kRealTimeFps = 93.75;
