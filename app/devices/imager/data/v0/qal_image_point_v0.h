#pragma once

#include "app/app_export.h"
#include "utils/qal_json_fwd.h"

#include <QString>

// One detection point of a first-generation measurement: one row of the
// device's point table, or one entry of "detectionPoints" in mark.json. The
// four leak values are set in the gas scene only.
class APP_EXPORT QALImagePointV0 {
public:
    int seqNumber = 0;
    double freqBandLow = 0.0;  // Hz
    double freqBandHigh = 0.0; // Hz
    double dynamicRange = 0.0;
    double maxdBSpl = 0.0; // dB
    int positionX = 0;
    int positionY = 0;
    double leakDistance = 0.0;
    double leakLQR = 0.0;
    double leakdBSpl = 0.0;
    double leakValue = 0.0;

    QString toString() const;
    // The 11 keys in file order; reals always with a fraction.
    QALJson toJson() const;
    // Every key is required; a missing key, null or a value that does not
    // convert throws std::runtime_error.
    static QALImagePointV0 fromJson(const QALJson& object);

    bool operator==(const QALImagePointV0&) const = default;
};
