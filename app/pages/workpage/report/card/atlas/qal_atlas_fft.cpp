/*
 * Draws the FFT chart of a record: a change to the spectra or the card mode marks the picture
 * stale, and the next paint builds it again from the record.
 */
#include "pages/workpage/report/card/atlas/qal_atlas_fft.h"

#include "devices/imager/data/qal_data_image_v1.h"
#include "utils/qal_logger.h"

QALFFTWidget::QALFFTWidget(QALDataImageV1& record, QWidget* parent) : QALChartWidget(parent), m_record(&record)
{
    record.fftDataList.watch(this, [this](const auto&) { invalidate(); });
    record.cardMode.watch(this, [this](const auto&) { invalidate(); });
}

QALChartPicture QALFFTWidget::buildPicture(QSize size)
{
    QALLoggerManager::debug(QStringLiteral("FFT图谱重绘制"));
    // A destroyed record gives a chart without input.
    if (!m_record)
        return QALFFTChart::picture({}, {size});
    const QALFFTInput in = QALFFTChart::input(*m_record);
    if (in.spectrum.isEmpty())
        QALLoggerManager::debug(QStringLiteral("计算FFT中"));
    return QALFFTChart::picture(in, {size});
}
