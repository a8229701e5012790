#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"

#include <QList>
#include <QString>

// What one report page of a record captures, in capture order. Pure, so the
// rules can be checked without drawing anything.
enum class QALCaptureKind { cloud, infrared, waveForm, spectrogram, fft, prpd };

struct QALCaptureFlags {
    bool video = false;
    QALDisplayType displayType = QALDisplayType::none;
    bool showWaveForm = false, showSpectrogram = false, showFFT = false, showPRPD = false;
    bool power = false;
    // The first generation has no infrared capture.
    bool infraredAllowed = true;
};

APP_EXPORT QList<QALCaptureKind> qalCaptureKinds(const QALCaptureFlags& flags);
// "cloud", "infrared", "WaveForm", "Spectrogram", "FFT", "PRPD".
APP_EXPORT QString qalCaptureName(QALCaptureKind kind);

template <class Record>
QALCaptureFlags qalCaptureFlagsOf(const Record& r, QALDisplayType displayType, bool infraredAllowed)
{
    QALCaptureFlags f;
    f.video = r.dataFileType == QALDataFileType::video;
    f.displayType = displayType;
    f.showWaveForm = r.showWaveForm();
    f.showSpectrogram = r.showSpectrogram();
    f.showFFT = r.showFFT();
    f.showPRPD = r.showPRPD();
    f.power = r.scenarioMode() == QALScenarioSceneModeType::power;
    f.infraredAllowed = infraredAllowed;
    return f;
}
