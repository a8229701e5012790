#include "charts/qal_chart_export.h"

#include "pages/workpage/report/card/atlas/qal_atlas_fft_v0.h"
#include "pages/workpage/report/card/atlas/qal_atlas_prpd_v0.h"
#include "pages/workpage/report/card/atlas/qal_atlas_spectrogram_v0.h"
#include "pages/workpage/report/card/atlas/qal_atlas_waveform_v0.h"

QImage qalRenderFFTChart(QALDataImageV1& record, QSize size)
{
    return renderChartPicture(QALFFTChart::picture(QALFFTWidget::input(record), {size}));
}

QImage qalRenderFFTChart(QALDataImageV0& record, QSize size)
{
    return renderChartPicture(QALFFTChart::picture(QALFFTWidgetV0::input(record), {size}));
}

QImage qalRenderPRPDChart(QALDataImageV1& record, QSize size)
{
    return renderChartPicture(QALPRPDPainter(QALPRPDWidget::input(record)).picture(size));
}

QImage qalRenderPRPDChart(QALDataImageV0& record, QSize size)
{
    return renderChartPicture(QALPRPDPainter(QALPRPDWidgetV0::input(record)).picture(size));
}

QImage qalRenderSpectrogramChart(QALDataImageV1& record, QSize size)
{
    return renderChartPicture(QALSpectrogramPainter(QALSpectrogramWidget::loadInput(record)).picture(size));
}

QImage qalRenderSpectrogramChart(QALDataImageV0& record, QSize size)
{
    return renderChartPicture(QALSpectrogramPainter(QALSpectrogramWidgetV0::input(record)).picture(size));
}

QImage qalRenderWaveformChart(QALDataImageV1& record, QSize size)
{
    return renderChartPicture(QALWaveFormAtlas::picture(QALWaveFormAtlas::loadInput(record), size));
}

QImage qalRenderWaveformChart(QALDataImageV0& record, QSize size)
{
    return renderChartPicture(QALWaveFormAtlas::picture(QALWaveFormAtlasV0::loadInput(record), size));
}
