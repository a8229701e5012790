/*
 * Declares a chart widget that refers to its record weakly and builds its picture from it on
 * demand.
 */
#pragma once

#include "pages/workpage/report/card/atlas/qal_atlas_fft.h"

class QALDataImageV0;

// The FFT chart over a first-generation record.
class APP_EXPORT QALFFTWidgetV0 : public QALChartWidget {
    Q_OBJECT
public:
    explicit QALFFTWidgetV0(QALDataImageV0& record, QWidget* parent = nullptr);

protected:
    QALChartPicture buildPicture(QSize size) override;

private:
    QPointer<QALDataImageV0> m_record;
};
