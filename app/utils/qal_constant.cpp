/*
 * Derives the per-user folder paths from one replaceable base, controls which directories may be
 * emptied, and turns durations into text. The folder paths are rebuilt on every call, so moving
 * the base takes effect with the next one. Ownership of a directory is recorded in a marker file
 * inside it: creation writes the marker, and clearing refuses to start without it and leaves it
 * behind, so the same folder can be cleared again later.
 */
#include "utils/qal_constant.h"

#include "utils/qal_logger.h"
#include "utils/qal_zip_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString& baseOverride()
{
    // A function-local static is built on first use, so other static initialisers can call this in
    // any order. The string itself has no lock: set the path before other threads ask for folders.
    static QString path;
    return path;
}
} // namespace

// The folders live under the user's own data folder rather than the shared
// temporary directory, where another local user could plant them.
QString tarvikBaseDirPath()
{
    // An empty override counts as none, so setting an empty path brings the default back.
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

QString qalAssetsDir() { return QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets"); }

QString qalNativeAssetsDir() { return qalAssetsDir() + QStringLiteral("/lib/native/asserts"); }
QString defaultNetworkDirPath() { return tarvikBaseDirPath() + "/photo"; }

QString ownedDirectoryMarkerName() { return QStringLiteral(".tarvik-owned"); }

bool isOwnedDirectory(const QString& path)
{
    // isDir() follows links, so a link to a marked directory passes as well.
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return false;
    const QFileInfo marker(QDir(path).filePath(ownedDirectoryMarkerName()));
    // isFile() follows links too, so the second test is what rejects a marker that merely links to
    // a file elsewhere.
    return marker.isFile() && !marker.isSymLink();
}

bool createOwnedDirectory(const QString& path)
{
    if (path.isEmpty())
        return false;
    // This return also keeps a marked folder away from the NewOnly open below, which would fail on
    // its existing marker.
    if (isOwnedDirectory(path))
        return true;
    const QFileInfo info(path);
    // exists() is false for a dangling link; isSymLink() catches it, and it is then refused as not
    // empty instead of reaching mkpath().
    if (info.exists() || info.isSymLink()) {
        // Hidden and system entries count as contents, so a folder holding nothing but dot files
        // is not taken over.
        const bool empty = info.isDir() && QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (!empty) {
            QALLoggerManager::warning(QStringLiteral("目录不属于本程序且不为空, 不使用: %1").arg(path));
            return false;
        }
    } else if (!QDir().mkpath(path)) {
        QALLoggerManager::warning(QStringLiteral("创建目录失败: %1").arg(path));
        return false;
    } else {
        // Owner-only access is set just on a folder made here; an empty one taken over keeps its
        // permissions.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QFile marker(QDir(path).filePath(ownedDirectoryMarkerName()));
    if (!marker.open(QIODevice::WriteOnly | QIODevice::NewOnly) || marker.write("TARVIK\n") < 0) {
        QALLoggerManager::warning(QStringLiteral("标记目录失败 %1: %2").arg(path, marker.errorString()));
        return false;
    }
    return true;
}

bool clearOwnedDirectory(const QString& path)
{
    if (!isOwnedDirectory(path)) {
        QALLoggerManager::warning(QStringLiteral("目录不属于本程序, 不清除: %1").arg(path));
        return false;
    }
    const QDir dir(path);
    bool ok = true;
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (name == ownedDirectoryMarkerName())
            continue;
        const QString child = dir.filePath(name);
        const QFileInfo info(child);
        // isDir() is true for a link to a folder, so links are sorted out first: QFile::remove()
        // deletes the link and leaves its target alone.
        const bool removed = info.isDir() && !info.isSymLink() ? QALZipFile::deleteDirectory(child) : QFile::remove(child);
        if (!removed) {
            QALLoggerManager::warning(QStringLiteral("删除失败: %1").arg(child));
            // One failure does not stop the loop; the rest is still deleted and the result is
            // false.
            ok = false;
        }
    }
    return ok;
}

QString formatTime(qint64 n)
{
    // The sign goes before the padding: -5 gives "-05".
    if (n < 0)
        return QLatin1Char('-') + formatTime(-n);
    return n > 9 ? QString::number(n) : QLatin1Char('0') + QString::number(n);
}

QString formatSeconds(qint64 seconds)
{
    // C++ remainders take the sign of the dividend; adding b moves them into 0 to b-1. For -5
    // seconds this gives 3595 and 55, shown as "59:55".
    const auto floorMod = [](qint64 a, qint64 b) { return ((a % b) + b) % b; };
    return formatTime(floorMod(seconds, 3600) / 60) + QLatin1Char(':') + formatTime(floorMod(seconds, 60));
}

QString formatMillSeconds2(std::chrono::microseconds duration)
{
    return formatSeconds(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

QString qalDurationText(std::chrono::microseconds duration)
{
    const qint64 us = duration.count();
    // 3725000042 microseconds split into h=1, m=62%60=2, s=5 and micro=42, giving
    // "1:02:05.000042". Hours are neither padded nor wrapped.
    const qint64 h = us / 3600000000LL, m = us / 60000000LL % 60, s = us / 1000000 % 60, micro = us % 1000000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(h)
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'))
        .arg(micro, 6, 10, QLatin1Char('0'));
}

int maxTestDataTextNum(const QLocale& locale)
{
    // name() is canonical ("iw" reads as "he"); its first part is the language.
    const QString language = locale.name().section(QLatin1Char('_'), 0, 0);
    return language == QLatin1String("zh") || language == QLatin1String("ja") || language == QLatin1String("ko") ? 60
                                                                                                               : 120;
}
