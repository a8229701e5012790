#pragma once

// Gaussian-process smoothing of one bin's power map (version codes 53 and
// 54). The map is smoothed relative to its median, so that the offset of
// the smoothing (a fraction of the median) stays small beside the peaks
// whatever the power scale; the result is scaled back. scratch holds
// rows * cols floats.
void qalDoaSmoothBinMap(const float* in, float* out, float* scratch, int rows, int cols, bool unitWeights);
