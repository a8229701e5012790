#pragma once

#include <string>
#include <vector>

#include "QALDoa5/kernel/stcamcfg.h"

// Phase per metre and per FFT bin index, 2 pi fs / (N c) with c = 340 m/s.
float qalDoaK0(int sampleRate, int frameSize);

// Angles of the far-field steering direction of cell (i, j) of an R x C
// grid with half-angle term h: theta from the array axis, psi in the array
// plane. A cell's beam aligns the sound from the opposite direction.
void qalDoaFarFieldAngles(int i, int j, int R, int C, float h, float thetaXY, float* theta, float* psi);

// Far-field phase per bin index of every microphone for every cell of an
// R x C grid with half-angle term h: phase[(i*C + j)*M + m].
std::vector<float> qalDoaFarFieldPhase(const StCamCfg& cfg, int rows, int cols, float halfAngleTerm);

// Phase per bin index of the path from a point on the focus plane at
// distance D to every microphone.
std::vector<float> qalDoaFocusPhase(const StCamCfg& cfg, int rows, int cols);

// The gridding beamformer's change in the sine of the direction per step of
// spatial frequency on its G x G grid.
float qalDoaGridDirectionStep(const StCamCfg& cfg, int G);

// True for the programs that use the gridding beamformer.
bool qalDoaGridded(int doaVersion);

// The beamformer's own cell (i, j) that rotateMode shows at map cell
// (row, col). The flips are their own inverse, so the same call places a
// beamformer cell on the map.
void qalDoaShownCell(int rotateMode, bool gridded, int R, int C, int row, int col, int* i, int* j);

// Where the source shown at map cell (row, col) by the configured program
// lies: at depth D it is the point (D x, D y, D).
struct QALDoaRay {
    double x;
    double y;
};
QALDoaRay qalDoaCellRay(const StCamCfg& cfg, int row, int col);

// "_v1_v2..." name part and the common fingerprint inputs.
std::string qalDoaCacheName(const StCamCfg& cfg, const std::string& prefix, bool focus, int binsInName);
