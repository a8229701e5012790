#include "utils/registry/qal_qsettings_backend.h"

#include "utils/qal_logger.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

QALQSettingsBackend::QALQSettingsBackend()
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VELMORA"),
                                             QStringLiteral("TARVIK")))
{
}

QALQSettingsBackend::QALQSettingsBackend(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

QALQSettingsBackend::~QALQSettingsBackend() = default;

std::optional<QString> QALQSettingsBackend::read(const QString& name)
{
    if (!m_settings->contains(name))
        return std::nullopt;
    const QVariant v = m_settings->value(name);
    // An INI value edited by hand as a,b,c reads back as a list.
    if (v.type() == QVariant::StringList)
        return v.toStringList().join(QLatin1Char(','));
    if (!v.canConvert<QString>())
        return std::nullopt;
    return v.toString();
}

bool QALQSettingsBackend::write(const QString& value, const QString& name)
{
    const QString path = m_settings->fileName();
    m_settings->setValue(name, value);
    // QSettings writes through a temporary file of its own and checks each
    // write's count: a cut file fails the sync and the old file stays.
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError) {
        QALLoggerManager::error(QStringLiteral("设置保存失败: ") + path);
        return false;
    }
    // The file holds the device password: readable by its user alone. Qt
    // writes a new file on every sync, so the mode is set after each one.
    QFile::setPermissions(QFileInfo(path).absolutePath(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

QString QALQSettingsBackend::location() const { return m_settings->fileName(); }
