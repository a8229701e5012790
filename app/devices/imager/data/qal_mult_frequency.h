#pragma once

#include "app/app_export.h"
#include "utils/qal_json_fwd.h"

#include <QString>

// One multi-frequency item of a second-generation record.
struct APP_EXPORT QALMultFrequency {
    double value = 20.0; // Hz
    bool enable = false;

    bool operator==(const QALMultFrequency&) const = default;

    // "value" (missing: 20) and "enable" (missing: false), each through asT.
    // Throws std::runtime_error when a present value does not convert or
    // `map` is not an object.
    static QALMultFrequency fromJson(const QALJson& map);
    // {"value": value, "enable": enable}, in that order.
    QALJson toJson() const;
    // {"value":20.0,"enable":false}
    QString toString() const;
};
