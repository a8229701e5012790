#pragma once

#include "app/app_export.h"

#include <QObject>

// Controller of the device network dialogs. It is registered at start-up for
// creation on first lookup; it touches no network when created.
class APP_EXPORT QALNetworkController : public QObject {
    Q_OBJECT
public:
    explicit QALNetworkController(QObject* parent = nullptr);
};
