#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "charts/qal_chart_picture.h"

#include <QVector>

class QALDataImageV0;
class QALDataImageV1;
class QPainter;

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

    // The record's PRPD result and mains frequency.
    static QALPRPDInput input(const QALDataImageV1& record);
    static QALPRPDInput input(const QALDataImageV0& record);

    QALChartPicture picture(QSize size) const;
    void paint(QPainter& painter, QSize size) const;

private:
    QALPRPDInput m_input;
};
