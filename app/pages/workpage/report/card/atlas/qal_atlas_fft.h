#pragma once

#include "charts/qal_fft_chart.h"
#include "pages/workpage/report/card/atlas/qal_chart_widget.h"

#include <QPointer>

// The chart over a second-generation record: redrawn when its spectra or
// card mode change.
class APP_EXPORT QALFFTWidget : public QALChartWidget {
    Q_OBJECT
public:
    explicit QALFFTWidget(QALDataImageV1& record, QWidget* parent = nullptr);

protected:
    QALChartPicture buildPicture(QSize size) override;

private:
    QPointer<QALDataImageV1> m_record;
};
