/*
 * Declares a chart widget that refers to its record weakly and builds its picture from it on
 * demand.
 */
#pragma once

#include "pages/workpage/report/card/atlas/qal_atlas_prpd.h"

class QALDataImageV0;

// The PRPD chart over a first-generation record.
class APP_EXPORT QALPRPDWidgetV0 : public QALChartWidget {
    Q_OBJECT
public:
    explicit QALPRPDWidgetV0(QALDataImageV0& record, QWidget* parent = nullptr);

protected:
    QALChartPicture buildPicture(QSize size) override;

private:
    QPointer<QALDataImageV0> m_record;
};
