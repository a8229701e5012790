/*
 * Holds the values in a map and counts each write before the refusal check, so writeCount includes
 * refused attempts; storing again under a name overwrites.
 */
#include "utils/registry/qal_memory_settings_backend.h"

std::optional<QString> QALMemorySettingsBackend::read(const QString& name)
{
    const auto it = values.constFind(name);
    if (it == values.constEnd())
        return std::nullopt;
    return *it;
}

bool QALMemorySettingsBackend::write(const QString& value, const QString& name)
{
    ++writeCount;
    if (failWrites)
        return false;
    values.insert(name, value);
    return true;
}

QString QALMemorySettingsBackend::location() const { return QStringLiteral("memory"); }
