#pragma once

// The input of the record JSON targets: "info.json", then, after a NUL byte
// (which JSON text cannot hold), "mark/mark.json". Without a NUL there is no
// mark file. The files go into a fresh record folder for each input.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

inline bool writeRecordJson(const QTemporaryDir& dir, const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const int nul = bytes.indexOf('\0');
    const auto write = [](const QString& path, const QByteArray& content) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
    };
    if (!write(QDir(dir.path()).filePath(QStringLiteral("info.json")), nul < 0 ? bytes : bytes.left(nul)))
        return false;
    if (nul < 0)
        return true;
    return QDir(dir.path()).mkpath(QStringLiteral("mark"))
           && write(QDir(dir.path()).filePath(QStringLiteral("mark/mark.json")), bytes.mid(nul + 1));
}
