/*
 * Draws the PRPD chart of a first-generation record and marks it stale when the result or the
 * mains frequency changes.
 */
#include "pages/workpage/report/card/atlas/qal_atlas_prpd_v0.h"

#include "devices/imager/data/v0/qal_data_image_v0.h"

QALPRPDWidgetV0::QALPRPDWidgetV0(QALDataImageV0& record, QWidget* parent)
    : QALChartWidget(parent), m_record(&record)
{
    record.prpdData.watch(this, [this](const auto&) { invalidate(); });
    record.powerACFrequency.watch(this, [this](const auto&) { invalidate(); });
}

QALChartPicture QALPRPDWidgetV0::buildPicture(QSize size)
{
    // A destroyed record leaves a chart without data.
    if (!m_record)
        return QALPRPDPainter({}).picture(size);
    return QALPRPDPainter(QALPRPDPainter::input(*m_record)).picture(size);
}
