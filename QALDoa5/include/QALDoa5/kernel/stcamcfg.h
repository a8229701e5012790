#pragma once

#include "QALDoa5/qal_doa5_export.h"

// Six coefficients of the image correction: offsets (in 1/imgFac cells) and
// the change of source row/column per column and per row.
struct CordinateMat {
    float rx1;
    float rx2;
    float rx3;
    float ry1;
    float ry2;
    float ry3;
};

// Camera and array configuration shared by the kernel and every beamformer,
// pick-up and distance estimator it creates (they keep a pointer to it).
struct StCamCfg {
    int doaVersion;
    int sampleRate;
    int frameSize;
    int channelNum;
    int imgRows;
    int imgCols;
    int imgFac;
    float thetaXYFactor;
    int angleDomain;
    bool readFromFile;
    bool autoSave;
    bool freqAverage;
    float viewMargin;
    float focusDistance;
    bool focusDistanceEn;
    float distanceMeasureRow;
    float distanceMeasureCol;
    const char* scaleParamFile;
    const char* mat2dDoaFile;
    const char* micFile;
    const char* micSenCalibrationFile;
    int rotateMode;
    int imageCorrectionFlag;
    CordinateMat cordinate;
    int ready;
    bool gprPeakFlag;
    int* micChannel;
    float* micAngle;
    float* micRadius;
    float* micSenCalibration;
    // Folder of the steering cache files, with a trailing separator.
    const char* cacheFolder;
};

// The device folder of the steering cache; a desktop configuration points
// "QuantizeiParam:cacheFolder" elsewhere.
inline constexpr const char* kQALDoaDefaultCacheFolder = "/sdcard/workdir/";
