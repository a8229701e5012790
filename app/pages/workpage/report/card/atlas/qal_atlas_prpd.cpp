#include "pages/workpage/report/card/atlas/qal_atlas_prpd.h"

#include "devices/imager/data/qal_data_image_v1.h"

QALPRPDWidget::QALPRPDWidget(QALDataImageV1& record, QWidget* parent) : QALChartWidget(parent), m_record(&record)
{
    // A photo's result does not change after loading; following it anyway
    // costs nothing and keeps a chart made before the result from going stale.
    record.prpdData.watch(this, [this](const auto&) { invalidate(); });
    record.powerACFrequency.watch(this, [this](const auto&) { invalidate(); });
}

QALChartPicture QALPRPDWidget::buildPicture(QSize size)
{
    if (!m_record)
        return QALPRPDPainter({}).picture(size);
    return QALPRPDPainter(QALPRPDPainter::input(*m_record)).picture(size);
}
