#pragma once

#include "app/app_export.h"

#include <QString>

#include <optional>

// Where the persistent settings live: named text values.
class APP_EXPORT QALSettingsBackend {
public:
    virtual ~QALSettingsBackend() = default;

    // The stored text, or nothing when the value is absent or unreadable.
    virtual std::optional<QString> read(const QString& name) = 0;
    // Stores `value` under `name`; true once it is safely stored.
    virtual bool write(const QString& value, const QString& name) = 0;
    // Text for log lines naming the store.
    virtual QString location() const = 0;
};
