/*
 * Turns a record's display flags into the ordered list of pictures to capture, and gives each kind
 * the name that its PNG file is built from.
 */
#include "pdf/capture/qal_pdf_capture_list.h"

QList<QALCaptureKind> qalCaptureKinds(const QALCaptureFlags& f)
{
    QList<QALCaptureKind> out{QALCaptureKind::cloud};
    if (f.infraredAllowed && f.displayType == QALDisplayType::infrared)
        out << QALCaptureKind::infrared;
    // Counts just the charts, not cloud or infrared. With waveform, spectrogram and FFT shown it
    // reaches 3 and PRPD is dropped; with two of them, a power record still gets PRPD.
    int charts = 0;
    if (f.showWaveForm) {
        out << QALCaptureKind::waveForm;
        ++charts;
    }
    if (f.showSpectrogram) {
        out << QALCaptureKind::spectrogram;
        ++charts;
    }
    if (f.showFFT) {
        out << QALCaptureKind::fft;
        ++charts;
    }
    // A report page has room for three charts.
    if (f.showPRPD && f.power && charts < 3)
        out << QALCaptureKind::prpd;
    return out;
}

QString qalCaptureName(QALCaptureKind kind)
{
    switch (kind) {
    case QALCaptureKind::cloud: return QStringLiteral("cloud");
    case QALCaptureKind::infrared: return QStringLiteral("infrared");
    case QALCaptureKind::waveForm: return QStringLiteral("WaveForm");
    case QALCaptureKind::spectrogram: return QStringLiteral("Spectrogram");
    case QALCaptureKind::fft: return QStringLiteral("FFT");
    case QALCaptureKind::prpd: return QStringLiteral("PRPD");
    }
    return {};
}
