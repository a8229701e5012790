#pragma once

#include "pages/workpage/report/card/atlas/qal_atlas_spectrogram.h"

class QALDataImageV0;

// The spectrogram over a first-generation record: the record's own spectra
// of its audio window, about 94 per second.
class APP_EXPORT QALSpectrogramWidgetV0 : public QALChartWidget {
    Q_OBJECT
public:
    explicit QALSpectrogramWidgetV0(QALDataImageV0& record, QWidget* parent = nullptr);

protected:
    QALChartPicture buildPicture(QSize size) override;

private:
    void refresh();

    QPointer<QALDataImageV0> m_record;
    QALSpectrogramInput m_input;
};
