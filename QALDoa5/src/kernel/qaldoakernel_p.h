#pragma once

#include <array>
#include <mutex>
#include <vector>

#include "QALDoa5/kernel/stcamcfg.h"
#include "QALDoa5/qalmat.h"
#include "kernel/qaldoacamconfig.h"

class IQALDoaQuantize;
class QALDoaExtra;
class QALDoaPickup;
class QALDoaDistance;
class QALDoaFreqBands;

// Private part of QALDoaKernel: the configuration, the objects the kernel
// drives, its frames, the image correction and the three locks.
class QALDoaKernelPrivate {
public:
    QALDoaKernelPrivate();
    ~QALDoaKernelPrivate();
    QALDoaKernelPrivate(const QALDoaKernelPrivate&) = delete;
    QALDoaKernelPrivate& operator=(const QALDoaKernelPrivate&) = delete;

    StCamCfg* cfg() { return config.cfg(); }

    // Image correction. The table holds, per heat-map cell, the fractional
    // source row and column in the raw map.
    void GenerateCordinateMat();
    void GenerateCordinateMatV4();
    // The raw-map cell that a picture point shows, kept inside the map.
    fpoint2d DoPointCorCod2D(fpoint2d p);
    // Bilinear remap of raw into out through the table; coordinates beyond
    // the map read its edge.
    void DoCodCor2D(mat2d_fp32* raw, mat2d_fp32* out);
    // Radial table for version codes 4 and 54, affine otherwise.
    void generateCordinateFor(int doaVersion);

    // Frames: the microphones' capture rows of the caller's audio, in
    // microphone order.
    bool allocateFrames(int channels, int frameSize, int rows, int cols);
    void releaseFrames();
    void pushDoaAudioFrame(mat2d_fp32* audio);
    void pushExtraAudioFrame(mat2d_fp32* audio);
    // Fills the oldest pick-up frame, which becomes the newest; returns it.
    mat2d_fp32* pushPickUpAudioFrame(mat2d_fp32* audio);
    // True when audio has every capture row in use and a whole frame.
    bool audioFits(const mat2d_fp32* audio) const;

    QALDoaCamConfig config;
    int channels = 128;
    int sampleRate = 96000;
    int frameSize = 1024;
    vec_fp32* cordinateGrid = nullptr;
    bool spectrumSelf = false;
    bool focusRadius = false;
    IQALDoaQuantize* doaQuantize = nullptr;
    QALDoaExtra* doaExtra = nullptr;
    QALDoaPickup* pickup = nullptr;
    QALDoaDistance* distance = nullptr;
    QALDoaFreqBands* bands = nullptr;
    mat2d_fp32* doaFrame = nullptr;
    mat2d_fp32* extraFrame = nullptr;
    std::array<mat2d_fp32*, 3> pickupFrames{};
    int pickupFront = 0;
    mat2d_fp32* rawHeatMap = nullptr;
    // The last window set for the beamformer, handed on at a program switch.
    std::vector<float> doaWindow;
    std::mutex cordinateLock;
    std::mutex doaLock;
    std::mutex pickupLock;

    // Creates, initialises and configures the beamformer of a version code.
    IQALDoaQuantize* createBeamformer(int doaVersion);
    // The beamformer's own grid cell of a heat-map point (correction and
    // orientation undone), as the target-range search expects it.
    fpoint2d gridCellOf(fpoint2d mapPoint);
    fpoint2d correctedPoint(fpoint2d p);
    void releaseObjects();

private:
    void copyFrame(mat2d_fp32* audio, mat2d_fp32* target);
};
