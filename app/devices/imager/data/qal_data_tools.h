#pragma once

// Measurement data tools: the acoustic picture of an energy-map frame, audio
// windows of a recording, their FFT blocks and PRPD result, and the playback
// copy of a recording.

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "devices/imager/data/qal_prpd_data_type.h"

#include <QALDoa5/qalmat.h>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QVector>

#include <chrono>

class QALDataImageV1;
class QALDoaNativeLibrary;

// ---- Acoustic picture --------------------------------------------------------

// Size of the picture the shared renderer is set up for at start-up.
constexpr int kDoaImageWidth = 960;
constexpr int kDoaImageHeight = 600;
// Peaks kept per shown frame.
constexpr int kDoaPeaksMax = 6;

// The renderer settings a record chose for its picture.
struct QALDoaRenderSettings {
    double dynamicRange = 6.0; // dB
    QALScenarioNephogramColorType nephogramColor = QALScenarioNephogramColorType::rainbow;
    QALScenarioMultiPointType multiPoints = QALScenarioMultiPointType::one;
    double threshold = 0.0; // minimum level in dB SPL
    double zoomVal = 1.0;
    bool focusMode = false;
    int focusWindowRadius = 0;
    bool focusOutSideShowEnable = false;
};

// Which frame of which result file.
struct QALDoaRenderInput {
    void* reader = nullptr; // result-file reader of the record
    double playProgressValue = 0.0;
};

struct QALDoaRenderResult {
    bool valid = false;  // false: nothing rendered, the record keeps what it shows
    int frameIndex = -1;
    QList<fpoint2d> peaks; // at most kDoaPeaksMax, in the library's order
    QImage image;          // 960 x 600 RGBA, uncoloured pixels transparent
};

// The frame shown at a play position of 0..1 among `frames` frames.
APP_EXPORT int doaFrameIndex(int frames, double playProgressValue);
// A level in dB SPL as the linear amplitude the renderer compares with.
APP_EXPORT double doaLinearLevel(double dbSpl);

// Sets the renderer up with the settings, renders the frame at the play
// position and reads its peaks (rendering adds the peaks of a frame that has
// none stored). Synchronous: the picture is complete on return, so a later
// call can never be overtaken by an earlier one.
APP_EXPORT QALDoaRenderResult renderDoaEngImage(QALDoaNativeLibrary& doa, void* renderer,
                                                const QALDoaRenderInput& input,
                                                const QALDoaRenderSettings& settings);

// Renders the record's frame at its play position on the shared renderer and
// updates its peaks, leak rates (gas scene) and picture; the record keeps what
// it shows when nothing could be rendered. Complete on return.
APP_EXPORT void updateDoaEngImage(QALDataImageV1& record);

// Renders one frame with the renderer's current settings into one 32-bit
// word per pixel (bytes A0, b, g, r from the most significant; 0 where
// uncoloured). Empty when no picture buffer could be made.
APP_EXPORT QVector<quint32> updateDoaImage(QALDoaNativeLibrary& doa, void* renderer, void* frame);
// The same on the application's binding and shared renderer.
APP_EXPORT QVector<quint32> updateDoaImage(void* frame);

// The pixel words as a 960 x 600 RGBA picture, sharing their memory. A list of
// any other length gives a fully transparent picture.
APP_EXPORT QImage createImageFromPixels(QVector<quint32> pixels);

// Converts a blue-green-red buffer (3 bytes per pixel) to pixel words.
APP_EXPORT void doaConvertPixels(const unsigned char* bgr, quint32* words, qsizetype pixelCount);

// ---- Audio windows, FFT blocks and the playback copy -------------------------

// Where the samples of a WAV file are and how they are stored.
struct QALWavLayout {
    bool valid = false;
    int format = 0; // 1 = 16-bit PCM, 3 = 32-bit float
    int channels = 1;
    int sampleRate = 0;
    qint64 dataOffset = 44;
    qint64 dataBytes = 0;
};

// Reads the layout: walks the RIFF chunks to "fmt " and "data"; a file that is
// not RIFF/WAVE falls back to a 44-byte header. Invalid when the file is 44
// bytes or shorter, or cannot be read.
APP_EXPORT QALWavLayout readWavLayout(const QString& wavPath);

// The window of `duration` at `progress` (0..1) of the recording, as floats.
APP_EXPORT QVector<float> getWaveAudioDurationSamples(QALAcquisitionCardSamplesType card, const QString& wavPath,
                                                      double progress, double audioVideoOffset = 1.0,
                                                      std::chrono::milliseconds duration = std::chrono::seconds(1));

// Sample bytes as floats: format 1 little-endian 16-bit divided by 32767,
// format 3 little-endian floats; any other format gives an empty list.
APP_EXPORT QVector<float> getWavFloat32Data(int format, const QByteArray& bytes);

// Magnitude spectra (bins 0..N/2, no window, no scaling) of the consecutive
// whole blocks of the card's block length; for the 208 kHz card only the
// bins up to 100 kHz.
APP_EXPORT QVector<QVector<double>> convertFFTwithData(QALAcquisitionCardSamplesType card,
                                                       const QVector<float>& samples);

// The playback copy of a recording, normalised to a peak of 1 and stored as
// 32-bit floats. A silent recording is copied as it is.
APP_EXPORT void saveNewMaxWavFile(const QString& newPath, const QString& sourcePath);
// The playback copy of the device's ultrasonic-listening audio: a plain copy.
APP_EXPORT void saveNewSuperWavFile(const QString& newPath, const QString& superPath);

// ---- PRPD --------------------------------------------------------------------

// Feeds the window block by block, resampled to 96 kHz, to the analyser and
// keeps the last page it produced; empty when none was.
APP_EXPORT QALPRPDDataType convertPRPDwithData(QALDoaNativeLibrary& doa, QALAcquisitionCardSamplesType card,
                                               QALScenarioScenePowerFrequencyType frequency, void* handle,
                                               const QVector<float>& samples);
// The same on the application's binding.
APP_EXPORT QALPRPDDataType convertPRPDwithData(QALAcquisitionCardSamplesType card,
                                               QALScenarioScenePowerFrequencyType frequency, void* handle,
                                               const QVector<float>& samples);
