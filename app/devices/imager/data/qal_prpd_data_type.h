#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"

#include <QString>
#include <QVector>

#include <optional>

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

// A discharge type the user picked for a record, with the share it carries.
// Saved with the record; the analysis of a new audio window leaves it alone.
struct QALPRPDChoice {
    QALScenarioScenePowerPRPDType type = QALScenarioScenePowerPRPDType::none;
    double percent = 0.0;

    bool operator==(const QALPRPDChoice&) const = default;
};

// The type and share a record reports: the user's pick once there is one,
// else the type the analysis finds dominant (none when no share exceeds what
// is left over).
APP_EXPORT QALPRPDChoice qalShownPRPD(const QALPRPDDataType& computed, const std::optional<QALPRPDChoice>& chosen);

// The pick of `type` made over what is shown: the type takes the share shown,
// none takes none.
APP_EXPORT QALPRPDChoice qalPickPRPD(QALScenarioScenePowerPRPDType type, const QALPRPDChoice& shown);

// The same for a record of either generation.
template <class Record>
QALPRPDChoice qalShownPRPD(const Record& r)
{
    return qalShownPRPD(r.prpdData(), r.prpdChoice());
}
