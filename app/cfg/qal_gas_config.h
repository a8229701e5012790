#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "utils/qal_json_fwd.h"

#include <QList>
#include <QString>

#include <optional>

// The user's settings of one gas. Amounts are in USD.
struct APP_EXPORT QALGasConfig {
    QALScenarioSceneGasType type = QALScenarioSceneGasType::air;
    double gasSpecificPower = 0.0;
    double gasEnergyCost = 0.0;
    double gasCo2Coefficient = 0.0;
    double gasPrice = 0.0;

    bool operator==(const QALGasConfig&) const = default;

    // The defaults of one gas type.
    static QALGasConfig defaultFor(QALScenarioSceneGasType type);
    // One default entry per gas type, in type order.
    static QList<QALGasConfig> defaults();

    // {"type": index, "gasSpecificPower", "gasEnergyCost", "gasCo2Coefficient",
    // "gasPrice"}, in this order.
    QALJson toJson() const;
    // Reads the map written by toJson. A missing key reads as 0; a type index
    // out of range gives air with a warning. Nothing when `map` is no object or
    // a value does not convert (logged by asT).
    static std::optional<QALGasConfig> fromJson(const QALJson& map);

    // Text form for log lines: the JSON object.
    QString toString() const;
};

inline constexpr double qalDefaultGasCo2Coefficient = 0.6;

// Text form of a list of gas settings for log lines.
APP_EXPORT QString qalGasConfigListText(const QList<QALGasConfig>& list);
