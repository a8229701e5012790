/*
 * Draws a first-generation record's spectrogram without a loader: refresh copies the input out of
 * the record, and buildPicture paints from that copy.
 */
#include "pages/workpage/report/card/atlas/qal_atlas_spectrogram_v0.h"

#include "devices/imager/data/v0/qal_data_image_v0.h"

QALSpectrogramWidgetV0::QALSpectrogramWidgetV0(QALDataImageV0& record, QWidget* parent)
    : QALChartWidget(parent), m_record(&record)
{
    record.fftDataList.watch(this, [this](const auto&) { refresh(); });
    record.cardMode.watch(this, [this](const auto&) { refresh(); });
    refresh();
}

void QALSpectrogramWidgetV0::refresh()
{
    // Once the record is destroyed the last input stays, so the chart keeps its content.
    if (m_record)
        m_input = QALSpectrogramPainter::input(*m_record);
    invalidate();
}

QALChartPicture QALSpectrogramWidgetV0::buildPicture(QSize size)
{
    return QALSpectrogramPainter(m_input).picture(size);
}
