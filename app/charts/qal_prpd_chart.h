#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "pages/workpage/report/card/atlas/qal_chart_widget.h"

#include <QPointer>
#include <QVector>

class QALDataImageV1;

struct QALPRPDInput {
    QVector<double> values; // ten cycles of P points, cycle after cycle
    double peak = 0.0;      // linear amplitude
    QALScenarioScenePowerFrequencyType frequency = QALScenarioScenePowerFrequencyType::f50;
};

// The PRPD chart's picture model: ten mains cycles laid over one another,
// phase across, level up.
class APP_EXPORT QALPRPDPainter {
public:
    explicit QALPRPDPainter(QALPRPDInput input) : m_input(std::move(input)) {}

    static int pointsPerCycle(QALScenarioScenePowerFrequencyType frequency);
    // The largest value times 32767; 0 for an empty list.
    static double adjustPddMax(const QVector<double>& values);
    // Top of the level axis for a peak level a: a - (a mod 10) + 20 with a
    // non-negative remainder.
    static double axisTop(double levelDb);
    // Whether a dot at most 3 px high is kept. One in ten are, picked by a
    // hash of the value's index, so that every paint and every export of the
    // same data agree.
    static bool keepSmallDot(int index);

    QALChartPicture picture(QSize size) const;
    void paint(QPainter& painter, QSize size) const;

private:
    QALPRPDInput m_input;
};

// The chart over a second-generation record; follows the record's PRPD
// result and mains frequency.
class APP_EXPORT QALPRPDWidget : public QALChartWidget {
    Q_OBJECT
public:
    explicit QALPRPDWidget(QALDataImageV1& record, QWidget* parent = nullptr);
    static QALPRPDInput input(QALDataImageV1& record);

protected:
    QALChartPicture buildPicture(QSize size) override;

private:
    QPointer<QALDataImageV1> m_record;
};
