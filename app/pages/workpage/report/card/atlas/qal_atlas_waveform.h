#pragma once

#include "charts/qal_waveform_chart.h"
#include "pages/workpage/report/card/atlas/qal_chart_widget.h"

#include <QPointer>

// The waveform chart over a second-generation record.
class APP_EXPORT QALWaveFormAtlas : public QALChartWidget {
    Q_OBJECT
public:
    explicit QALWaveFormAtlas(QALDataImageV1& record, QWidget* parent = nullptr);
    ~QALWaveFormAtlas() override;

    bool isLoading() const { return m_loader.isRunning(); }
    void waitForLoaded();

protected:
    QALChartPicture buildPicture(QSize size) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refresh();

    QPointer<QALDataImageV1> m_record;
    QALAudioSliceRequest m_request;
    QALChartSliceLoader<QVector<float>> m_loader;
};
