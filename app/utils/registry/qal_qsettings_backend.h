#pragma once

#include "app/app_export.h"
#include "utils/registry/qal_settings_backend.h"

#include <QSettings>

#include <memory>

// Settings of the user in the platform's native store: the registry key
// Software\VELMORA\TARVIK on Windows, the user's VELMORA/TARVIK.conf on Linux.
class APP_EXPORT QALQSettingsBackend : public QALSettingsBackend {
public:
    QALQSettingsBackend();
    // An INI file at `filePath` (tests, portable setups).
    explicit QALQSettingsBackend(const QString& filePath);
    ~QALQSettingsBackend() override;

    std::optional<QString> read(const QString& name) override;
    bool write(const QString& value, const QString& name) override;
    QString location() const override;

private:
    std::unique_ptr<QSettings> m_settings;
};
