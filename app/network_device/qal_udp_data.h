#pragma once

#include "app/app_export.h"

#include <QString>

// One device found by discovery. The three texts are never empty.
struct APP_EXPORT QALUdpData {
    QString deviceId;
    QString deviceType;
    QString ip; // the announced IPv4 address, used for HTTP

    // "deviceType-deviceId": the text of the device chooser and the name of
    // the device's download folder.
    QString label() const;

    bool operator==(const QALUdpData& other) const = default;
};
