#pragma once

#include "charts/qal_prpd_chart.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "pages/workpage/report/card/atlas/qal_chart_widget.h"

#include <QPointer>

// The PRPD chart over a record of either generation; follows the record's
// PRPD result and mains frequency.
template <class Record>
class QALPRPDWidgetT : public QALChartWidget {
public:
    explicit QALPRPDWidgetT(Record& record, QWidget* parent = nullptr) : QALChartWidget(parent), m_record(&record)
    {
        // A photo's result does not change after loading; following it anyway
        // costs nothing and keeps a chart made before the result from going
        // stale.
        record.prpdData.watch(this, [this](const auto&) { invalidate(); });
        record.powerACFrequency.watch(this, [this](const auto&) { invalidate(); });
    }

protected:
    QALChartPicture buildPicture(QSize size) override
    {
        if (!m_record)
            return QALPRPDPainter({}).picture(size);
        return QALPRPDPainter(QALPRPDPainter::input(*m_record)).picture(size);
    }

private:
    QPointer<Record> m_record;
};

class APP_EXPORT QALPRPDWidget : public QALPRPDWidgetT<QALDataImageV1> {
    Q_OBJECT
public:
    using QALPRPDWidgetT::QALPRPDWidgetT;
};

class APP_EXPORT QALPRPDWidgetV0 : public QALPRPDWidgetT<QALDataImageV0> {
    Q_OBJECT
public:
    using QALPRPDWidgetT::QALPRPDWidgetT;
};
