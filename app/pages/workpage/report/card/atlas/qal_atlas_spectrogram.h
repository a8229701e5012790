#pragma once

#include "charts/qal_spectrogram_chart.h"
#include "pages/workpage/report/card/atlas/qal_chart_widget.h"

#include <QPointer>

// The chart over a second-generation record. The slice follows the play
// position; in the power scene its length follows the duration mode.
class APP_EXPORT QALSpectrogramWidget : public QALChartWidget {
    Q_OBJECT
public:
    explicit QALSpectrogramWidget(QALDataImageV1& record, QWidget* parent = nullptr);
    ~QALSpectrogramWidget() override;

    bool isLoading() const { return m_loader.isRunning(); }
    void waitForLoaded();

protected:
    QALChartPicture buildPicture(QSize size) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refresh();

    QPointer<QALDataImageV1> m_record;
    QALAudioSliceRequest m_request;
    bool m_fromRecord = false;
    QALSpectrogramData m_recordData;
    QALChartSliceLoader<QALSpectrogramData> m_loader;
};
