#pragma once

#include "app/app_export.h"
#include "charts/qal_spectrogram_chart.h"
#include "charts/qal_chart_picture.h"

#include <QRectF>
#include <QStringList>
#include <QVector>

// The waveform's grid: seven level lines labelled in dB SPL and the time
// marks in seconds. One class for both generations; they differ in how the
// time marks are placed.
class APP_EXPORT CoordinatePainter {
public:
    // seconds: the slice length; peakDb: 20 log10 of the largest magnitude
    // (minus infinity for silence); showLevels false leaves the level labels
    // out (no slice yet).
    CoordinatePainter(double seconds, double peakDb, const QRectF& rect, bool firstGeneration,
                      bool showLevels = true);

    // Heights of the seven lines from the top, as multiples of h / 150.
    static constexpr int kLineUnits[7] = {0, 40, 63, 75, 87, 110, 150};
    // The labels of the seven lines, top to bottom.
    static QStringList levelLabels(double peakDb);
    // Time marks: position = the fraction of the plot's width.
    static QVector<QALChartLabel> timeMarks(double seconds, bool firstGeneration);

    void addTo(QALChartPicture& picture) const;

private:
    double m_seconds;
    double m_peakDb;
    QRectF m_rect;
    bool m_firstGeneration;
    bool m_showLevels;
};
