#pragma once

#include <fftw3.h>

#include <cstdint>

#include <vector>

#include "QALDoa5/qalmat.h"

// Buffers and per-frame steps shared by the two quantised-steering
// beamformers (V3 and the extra map).
struct QALDoaInt8Core {
    int rows = 0;      // R
    int cols = 0;      // C
    int channels = 0;  // M
    int sampleRate = 0;
    int frameSize = 0; // N
    int binCount = 0;  // steering rows
    int fullBins = 0;  // N/2 + 1
    bool binPairs = false;

    vec_fp32* window = nullptr;
    vec_fp32* steerScale = nullptr;
    mat2d_uint8* steerQ = nullptr;
    mat2d_fp32* dotResult = nullptr;
    mat2d_fp32* binPower = nullptr;
    mat2d_fp32* fftRows = nullptr;  // fullBins rows, one per FFT bin
    mat2d_uint8* fftQ = nullptr;
    vec_fp32* fftScale = nullptr;
    vec_fp32* dequantScale = nullptr;
    // Bin pairs: fftQ holds the lower bin 2b of steering row b, these the
    // upper bin 2b+1 (zero past the last bin).
    mat2d_uint8* upperQ = nullptr;
    vec_fp32* upperScale = nullptr;
    vec_fp32* upperDequant = nullptr;
    mat2d_fp32* upperDot = nullptr;
    vec_fp32* accMap = nullptr;
    std::vector<fftwf_plan> plans;
    mat2d_fp32* frameIn = nullptr;
    mat2d_fftwfcplx* frameOut = nullptr;

    ~QALDoaInt8Core();
    bool allocate(int r, int c, int m, int fs, int n, bool pairs);
    void release();
    bool ready() const { return frameOut != nullptr; }

    // Window, one real FFT per channel, spectrum rows, quantised rows.
    void executeFFT(mat2d_fp32* frame);
    // The spectrum row of the (lower) bin of steering row `row`.
    const float* sourceRow(int row) const;
    // The channels' own power in the bins of steering row `row`.
    float selfPower(int row) const;
    // Beam outputs of steering row `row` for the cells of rows r0..r1-1 and
    // columns c0..c1-1; the other cells are set to 0.
    void dotRow(int row, int r0, int r1, int c0, int c1);
    void normOffset(int row, float offset);
    // Bin pairs: adds the upper bin's beam power to binPower of `row` (the
    // two bins of a tone are about pi apart in phase: their spectra must not
    // be summed before the beam is formed). Same window as dotRow.
    void addUpperPower(int row, int r0, int r1, int c0, int c1);
    // Normalise, floor (unless keepSelf), root and scale the running map.
    void finishMap(bool keepSelf);
    // Copies the running map into `map` by rotate mode; false for unknown modes.
    bool place(mat2d_fp32* map, int rotateMode) const;
    void powerSpec(vec_fp32* out, int channel) const;
};

// Beam outputs of one steering row (cells outside the rows r0..r1-1 and
// columns c0..c1-1 are set to 0) and their powers plus an offset.
void qalDoaRowDot(mat2d_uint8* fftQ, mat2d_uint8* steerQ, vec_fp32* dequantScale, mat2d_fp32* dotResult, int row,
                  int rows, int cols, int channels, int r0, int r1, int c0, int c1);
void qalDoaRowNorm(mat2d_fp32* dotResult, mat2d_fp32* binPower, float offset, int row, int cells);

// Dot products of one cell: re over fq[0..2M) and im over fq[2M..4M) with the
// cell's 2M steering bytes.
void qalDoaCellDot(const int8_t* fq, const int8_t* steer, int twoM, int* re, int* im);
