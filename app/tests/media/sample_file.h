#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Writes a generated sample; false as well when the generator gave nothing,
// so that a missing encoder fails the test where the file is made.
inline bool writeSample(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return !bytes.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
