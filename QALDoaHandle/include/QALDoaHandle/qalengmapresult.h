#pragma once

// One stored energy-map frame of a .doa result file and its peak record.

#include <QALDoa5/qalmat.h>

#include <vector>

// One peak (sound source); the first three fields are laid out as an fpoint2d.
struct TargetPoint {
    float value = 0.0f;
    int row = 0;
    int col = 0;
    int id = 0;
    int trackCount = 0;
    bool trackFlag = false;
};

struct EngMapResult {
    mat2d_fp32* ResEngMap = nullptr; // rows run along the picture's width
    vec_fp32* PowerSpec = nullptr;
    float PowerBandsFFTSpec = 0.0f;
    fpoint2d maxSpl{};
    fpoint2d minSpl{};
    fpoint2d maxSplExtern{};
    fpoint2d minSplExtern{};
    fpoint2d maxSplView{};
    fpoint2d minSplView{};
    fpoint2d maxSplExternView{};
    fpoint2d minSplExternView{};
    std::vector<TargetPoint> peaks;
    bool firstPointInRadius = false;
    float median = 0.0f;
    float distance = 0.0f;
    int fileVersion = 0;
};
