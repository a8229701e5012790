#pragma once

#include "charts/qal_prpd_chart.h"
#include "pages/workpage/report/card/atlas/qal_chart_widget.h"

#include <QPointer>

// The chart over a second-generation record; follows the record's PRPD
// result and mains frequency.
class APP_EXPORT QALPRPDWidget : public QALChartWidget {
    Q_OBJECT
public:
    explicit QALPRPDWidget(QALDataImageV1& record, QWidget* parent = nullptr);

protected:
    QALChartPicture buildPicture(QSize size) override;

private:
    QPointer<QALDataImageV1> m_record;
};
