/*
 * Declares a chart that keeps its newest audio request beside the loader serving it, so a picture
 * can be built while samples are still on their way.
 */
#pragma once

#include "pages/workpage/report/card/atlas/qal_atlas_waveform.h"

class QALDataImageV0;

// The waveform over a first-generation record: one second at the play
// position.
class APP_EXPORT QALWaveFormAtlasV0 : public QALChartWidget {
    Q_OBJECT
public:
    explicit QALWaveFormAtlasV0(QALDataImageV0& record, QWidget* parent = nullptr);
    ~QALWaveFormAtlasV0() override;

    bool isLoading() const { return m_loader.isRunning(); }
    // Handles events while it waits, so other slots may run before it returns.
    void waitForLoaded();

protected:
    QALChartPicture buildPicture(QSize size) override;

private:
    void refresh();

    QPointer<QALDataImageV0> m_record;
    QALAudioSliceRequest m_request;
    QALChartSliceLoader<QVector<float>> m_loader;
};
