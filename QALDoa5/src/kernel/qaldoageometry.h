#pragma once

#include <string>
#include <vector>

#include "QALDoa5/kernel/stcamcfg.h"

// Phase per metre and per FFT bin index, 2 pi fs / (N c) with c = 340 m/s.
float qalDoaK0(int sampleRate, int frameSize);

// Far-field phase per bin index of every microphone for every cell of an
// R x C grid with half-angle term h: phase[(i*C + j)*M + m].
std::vector<float> qalDoaFarFieldPhase(const StCamCfg& cfg, int rows, int cols, float halfAngleTerm);

// Phase per bin index of the path from a point on the focus plane at
// distance D to every microphone.
std::vector<float> qalDoaFocusPhase(const StCamCfg& cfg, int rows, int cols);

// "_v1_v2..." name part and the common fingerprint inputs.
std::string qalDoaCacheName(const StCamCfg& cfg, const std::string& prefix, bool focus, int binsInName);
