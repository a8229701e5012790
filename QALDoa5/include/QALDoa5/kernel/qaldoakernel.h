#pragma once

#include "QALDoa5/kernel/qaldoafreqbands.h"
#include "QALDoa5/kernel/stcamcfg.h"
#include "QALDoa5/qal_doa5_export.h"
#include "QALDoa5/qalfftwindow.h"
#include "QALDoa5/qalmat.h"

// Beamformer programs and the DOA version codes they stand for.
enum DOAProgarm : int {
    DOA_PROGRAM_V3 = 0,          // code 3
    DOA_PROGRAM_V4 = 1,          // code 4
    DOA_PROGRAM_V5_PROCESS3 = 2, // code 53: V3 with smoothed bin maps
    DOA_PROGRAM_V5_PROCESS4 = 3, // code 54: V4 with smoothed bin maps
};

class QALDoaKernelPrivate;

// The beamforming kernel: initialised from an INI file, fed one multichannel
// audio frame at a time, it produces heat maps, spectra, levels, distances
// and audio picked up toward the image centre. One thread feeds frames;
// settings may come from other threads.
class QALDOA5_EXPORT QALDoaKernel {
public:
    QALDoaKernel();
    ~QALDoaKernel();
    QALDoaKernel(const QALDoaKernel&) = delete;
    QALDoaKernel& operator=(const QALDoaKernel&) = delete;

    // Builds everything from the INI file; a kernel is initialised once.
    bool init(const char* iniPath);

    // audio: one row of frameSize() samples per capture channel (more rows
    // than the largest capture row in use). heatMap: imgRows x imgCols.
    // False, touching nothing, when not ready or the shapes do not fit.
    bool readHeatMap(mat2d_fp32* audio, mat2d_fp32* heatMap, vec_fp32* spectrum, int channel);
    // ... then the distance of the source at `target` (unchanged when the
    // point lies outside the distance grid).
    bool readHeatMap(mat2d_fp32* audio, mat2d_fp32* heatMap, fpoint2d target, float& distance, vec_fp32* spectrum,
                     int channel);
    // ... then the band in which `target` dominates and its level.
    bool readHeatMap(mat2d_fp32* audio, mat2d_fp32* heatMap, fpoint2d target, int& lowFreq, int& highFreq,
                     float& level, vec_fp32* spectrum, int channel);
    // extraMap: imgRows / 2 x imgCols / 2.
    bool readHeatMapExtra(mat2d_fp32* audio, mat2d_fp32* extraMap);
    // frameSize() samples toward the image centre, a quarter frame late;
    // `point` has no effect (the direction is fixed by init).
    bool readPickedUpAudio(mat2d_fp32* audio, vec_fp32* out, fpoint2d point);

    // The sound level at one map point: the calibrated beam power of the
    // band bins at that cell, in the units of the maps of programs 3 and 4.
    // Programs 53 and 54 show smoothed maps (peaks shaped per bin, without
    // the calibration weights): their map values are a picture of where the
    // sound comes from, not levels, and do not equal this value at a point.
    fpoint2d getPaWithTarget(fpoint2d point);

    void setDoaProgram(DOAProgarm p);
    DOAProgarm getDoaProgram();
    void setFocusDis(float distance, bool enable);
    float getFocusDis();
    bool getFocusDisEn();
    void setFFTWindow_doa(FFTWindowType type, float p1, float p2, float p3);
    void setFFTWindow_pickup(FFTWindowType type, float p1, float p2, float p3);
    void setFocusRadius(bool on);
    bool focusRadius();
    void setSpectrumSelf(bool on);
    bool spectrumSelf();
    // The kernel's band manager (null before init); the kernel keeps it.
    QALDoaFreqBands* freqBandsManager();
    void updateCordinateMat(CordinateMat m);
    CordinateMat cordinateMat();
    void updateMicSenCalibrationVal();
    void printMicSenCalibrationVal();

    int neededChannelsCount() const;
    int channelsCount() const;
    int sampleRate() const;
    int frameSize() const;
    int audioRecoverLength() const;
    int imgRows() const;
    int imgCols() const;
    int imgFac() const;
    const char* DoaVersion();
    const char* DoaRelease();

private:
    QALDoaKernelPrivate* d;
};
