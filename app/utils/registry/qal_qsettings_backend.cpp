#include "utils/registry/qal_qsettings_backend.h"

#include "utils/qal_logger.h"
#include "utils/qal_safe_file.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <unistd.h>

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

namespace {

// QSettings checks only for -1 from write(): a file system that takes part
// of the file leaves it cut while the status says NoError. The file on disk
// is read back (as a copy: QSettings answers a path it knows from its cache)
// and must give every value the settings hold.
bool storedWhole(const QSettings& settings)
{
    QFile file(settings.fileName());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QTemporaryDir scratch;
    const QString copy = scratch.filePath(QStringLiteral("check.ini"));
    if (!scratch.isValid() || !QALSafeFile::save(copy, file.readAll()))
        return false;
    const QSettings stored(copy, QSettings::IniFormat);
    const QStringList keys = settings.allKeys();
    if (stored.status() != QSettings::NoError || stored.allKeys().size() != keys.size())
        return false;
    for (const QString& key : keys)
        if (stored.value(key) != settings.value(key))
            return false;
    return true;
}

} // namespace

bool QALQSettingsBackend::write(const QString& value, const QString& name)
{
    const QString path = m_settings->fileName();
    // A second name for the file as it stands: if the new one comes out cut,
    // the old one is put back by a rename, which needs no room on the drive.
    const QString keep = QFileInfo(path).absoluteDir().filePath(QStringLiteral(".%1.%2.keep")
                                                                     .arg(QFileInfo(path).fileName())
                                                                     .arg(::getpid()));
    ::unlink(QFile::encodeName(keep).constData());
    const bool existed = QFileInfo(path).isFile();
    const bool kept = existed && ::link(QFile::encodeName(path).constData(), QFile::encodeName(keep).constData()) == 0;
    m_settings->setValue(name, value);
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError || !storedWhole(*m_settings)) {
        QALLoggerManager::error(QStringLiteral("设置保存失败: ") + path);
        if (kept) {
            ::rename(QFile::encodeName(keep).constData(), QFile::encodeName(path).constData());
            // Still there when the sync failed before replacing the file.
            ::unlink(QFile::encodeName(keep).constData());
        } else if (!existed)
            QFile::remove(path);
        return false;
    }
    if (kept)
        ::unlink(QFile::encodeName(keep).constData());
    // The file holds the device password: readable by its user alone. Qt
    // writes a new file on every sync, so the mode is set after each one.
    QFile::setPermissions(QFileInfo(path).absolutePath(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

QString QALQSettingsBackend::location() const { return m_settings->fileName(); }
