#include "utils/qal_constant.h"

#include <QDir>
#include <QStandardPaths>

namespace {
QString& baseOverride()
{
    static QString path;
    return path;
}
} // namespace

// The folders live under the user's own data folder rather than the shared
// temporary directory, where another local user could plant them.
QString tarvikBaseDirPath()
{
    if (!baseOverride().isEmpty())
        return baseOverride();
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + "/.local/share";
    return base + "/TARVIK";
}

void setTarvikBaseDirPath(const QString& path) { baseOverride() = path; }

QString defaultLogsDirPath() { return tarvikBaseDirPath() + "/logs"; }
QString defaultWorkDirPath() { return tarvikBaseDirPath() + "/workdir"; }
QString defaultNetworkDirPath() { return tarvikBaseDirPath() + "/photo"; }
