#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"

#include <QString>
#include <QVector>

// The PRPD result of an audio window: the phase-resolved page (10 mains
// cycles of 240 points at 50 Hz or 200 at 60 Hz), its features and the shares
// of the three discharge types. Empty (all 0, no page) when no page was made.
class APP_EXPORT QALPRPDDataType {
public:
    QALPRPDDataType() = default;
    explicit QALPRPDDataType(QVector<double> data, double f1 = 0.0, double f2 = 0.0, double rms = 0.0,
                             double peak = 0.0, double percentCorona = 0.0, double percentAlongSurface = 0.0,
                             double percentSuspension = 0.0);

    QVector<double> data;
    double f1 = 0.0;
    double f2 = 0.0;
    double rms = 0.0;
    double peak = 0.0;
    double percentCorona = 0.0;
    double percentAlongSurface = 0.0;
    double percentSuspension = 0.0;

    // The type that dominates (its share exceeds what is left over), or none.
    QALScenarioScenePowerPRPDType type() const;
    // The dominant share, or 0 when none dominates.
    double maxPercent() const;
    // Makes `type` dominate with `percent`; the other shares become 0.
    void updateType(QALScenarioScenePowerPRPDType type, double percent);
    QString toString() const;

    bool operator==(const QALPRPDDataType&) const = default;
};
