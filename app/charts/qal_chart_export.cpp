/*
 * Turns a record into a chart image without a widget: the chart class extracts its input from the
 * record, builds a picture model at the requested size, and renderChartPicture rasterises that
 * model. The overloads for the two record types share this path and differ in how the input is
 * taken from the record.
 */
#include "charts/qal_chart_export.h"

#include "charts/qal_fft_chart.h"
#include "charts/qal_prpd_chart.h"
#include "charts/qal_spectrogram_chart.h"
#include "charts/qal_waveform_chart.h"

QImage qalRenderFFTChart(QALDataImageV1& record, QSize size)
{
    return renderChartPicture(QALFFTChart::picture(QALFFTChart::input(record), {size}));
}

QImage qalRenderFFTChart(QALDataImageV0& record, QSize size)
{
    return renderChartPicture(QALFFTChart::picture(QALFFTChart::input(record), {size}));
}

QImage qalRenderPRPDChart(QALDataImageV1& record, QSize size)
{
    // The painter is a temporary; it lives until the end of this statement, so it outlasts the
    // rendering.
    return renderChartPicture(QALPRPDPainter(QALPRPDPainter::input(record)).picture(size));
}

QImage qalRenderPRPDChart(QALDataImageV0& record, QSize size)
{
    return renderChartPicture(QALPRPDPainter(QALPRPDPainter::input(record)).picture(size));
}

QImage qalRenderSpectrogramChart(QALDataImageV1& record, QSize size)
{
    // This record type goes through loadInput, whereas the other overload calls input.
    return renderChartPicture(QALSpectrogramPainter(QALSpectrogramPainter::loadInput(record)).picture(size));
}

QImage qalRenderSpectrogramChart(QALDataImageV0& record, QSize size)
{
    return renderChartPicture(QALSpectrogramPainter(QALSpectrogramPainter::input(record)).picture(size));
}

QImage qalRenderWaveformChart(QALDataImageV1& record, QSize size)
{
    return renderChartPicture(QALWaveformChart::picture(QALWaveformChart::loadInput(record), size));
}

QImage qalRenderWaveformChart(QALDataImageV0& record, QSize size)
{
    return renderChartPicture(QALWaveformChart::picture(QALWaveformChart::loadInput(record), size));
}
