#pragma once

#include "charts/qal_spectrogram_chart.h"

class QALDataImageV0;

// The spectrogram over a first-generation record: the record's own spectra
// of its audio window, about 94 per second.
class APP_EXPORT QALSpectrogramWidgetV0 : public QALChartWidget {
    Q_OBJECT
public:
    explicit QALSpectrogramWidgetV0(QALDataImageV0& record, QWidget* parent = nullptr);

    // trunc(n x 1000 / 94) ms for n spectra.
    static int durationMs(int spectra);
    static QALSpectrogramInput input(QALDataImageV0& record);

protected:
    QALChartPicture buildPicture(QSize size) override;

private:
    void refresh();

    QPointer<QALDataImageV0> m_record;
    QALSpectrogramInput m_input;
};
