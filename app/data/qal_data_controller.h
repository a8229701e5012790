#pragma once

#include "app/app_export.h"

#include <QObject>

// The second-generation data centre. At start-up it makes sure the work
// directory exists and is empty.
class APP_EXPORT QALDataController : public QObject {
    Q_OBJECT
public:
    explicit QALDataController(QObject* parent = nullptr);
    QALDataController* initConfig();
};

// The first-generation twin; it shares the work directory.
class APP_EXPORT QALDataControllerV0 : public QObject {
    Q_OBJECT
public:
    explicit QALDataControllerV0(QObject* parent = nullptr);
    QALDataControllerV0* initConfig();
};

// Sets the default work directory when none is configured, then empties the
// work directory. Only a folder the application created (and marked) is ever
// emptied; a non-empty folder that is not ours is left as it is, and logged.
APP_EXPORT void qalPrepareWorkDirectory();
