#include "network_device/qal_network_controller.h"

QALNetworkController::QALNetworkController(QObject* parent) : QObject(parent) {}
