/*
 * Joins type and id, type first: "cam" and "42" give "cam-42".
 */
#include "network_device/qal_udp_data.h"

QString QALUdpData::label() const { return deviceType + QLatin1Char('-') + deviceId; }
