#pragma once

#include "app/app_export.h"
#include "utils/registry/qal_settings_backend.h"

#include <QMap>

// Settings held in memory, for tests: counts writes and can refuse them.
class APP_EXPORT QALMemorySettingsBackend : public QALSettingsBackend {
public:
    std::optional<QString> read(const QString& name) override;
    bool write(const QString& value, const QString& name) override;
    QString location() const override;

    QMap<QString, QString> values;
    int writeCount = 0;
    bool failWrites = false; // a refused write leaves the stored value as it was
};
