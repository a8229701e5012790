/*
 * Draws the FFT chart of a first-generation record, reading the spectra only when a picture is
 * needed rather than at each change.
 */
#include "pages/workpage/report/card/atlas/qal_atlas_fft_v0.h"

#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "utils/qal_logger.h"

QALFFTWidgetV0::QALFFTWidgetV0(QALDataImageV0& record, QWidget* parent) : QALChartWidget(parent), m_record(&record)
{
    record.fftDataList.watch(this, [this](const auto&) { invalidate(); });
    record.cardMode.watch(this, [this](const auto&) { invalidate(); });
}

QALChartPicture QALFFTWidgetV0::buildPicture(QSize size)
{
    QALLoggerManager::debug(QStringLiteral("FFT图谱重绘制"));
    if (!m_record)
        return QALFFTChart::picture({}, {size});
    const QALFFTInput in = QALFFTChart::input(*m_record);
    // An empty spectrum is logged but still drawn, so the chart stays visible.
    if (in.spectrum.isEmpty())
        QALLoggerManager::debug(QStringLiteral("计算FFT中"));
    return QALFFTChart::picture(in, {size});
}
