#pragma once

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

namespace l10n_test {

// This folder in the sources: __FILE__ may be relative to the build folder,
// the parent of the folder the tests run from.
inline QString sourceFolder()
{
    const QFileInfo file(QStringLiteral(__FILE__));
    if (file.isAbsolute())
        return file.absolutePath();
    return QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../") + file.filePath()).absolutePath();
}

} // namespace l10n_test
