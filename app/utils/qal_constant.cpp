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

QString formatTime(qint64 n)
{
    if (n < 0)
        return QLatin1Char('-') + formatTime(-n);
    return n > 9 ? QString::number(n) : QLatin1Char('0') + QString::number(n);
}

QString formatSeconds(qint64 seconds)
{
    const auto floorMod = [](qint64 a, qint64 b) { return ((a % b) + b) % b; };
    return formatTime(floorMod(seconds, 3600) / 60) + QLatin1Char(':') + formatTime(floorMod(seconds, 60));
}

QString formatMillSeconds2(std::chrono::microseconds duration)
{
    return formatSeconds(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

int maxTestDataTextNum(const QLocale& locale)
{
    // name() is canonical ("iw" reads as "he"); its first part is the language.
    const QString language = locale.name().section(QLatin1Char('_'), 0, 0);
    return language == QLatin1String("zh") || language == QLatin1String("ja") || language == QLatin1String("ko") ? 60
                                                                                                               : 120;
}
