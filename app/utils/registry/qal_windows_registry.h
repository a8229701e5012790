#pragma once

#include "app/app_export.h"
#include "utils/registry/qal_settings_backend.h"

#include <QString>

#include <memory>
#include <optional>

// The store of the persistent settings (key Software\VELMORA\TARVIK), one text
// value per setting. Reads and writes go to the current backend: the native
// settings of the user unless another one is installed.
class APP_EXPORT QALWindowsRegistry {
public:
    QALWindowsRegistry() = delete;

    // The value's text, or nothing when it is absent or unreadable.
    static std::optional<QString> readRegistryString(const QString& name);
    // Stores `value` under `name` (note the order); true on success. Both
    // outcomes are logged.
    static bool writeToRegistry(const QString& value, const QString& name);

    static QALSettingsBackend& backend();
    // Replaces the backend (tests); null restores the native one.
    static void setBackend(std::shared_ptr<QALSettingsBackend> backend);
};
