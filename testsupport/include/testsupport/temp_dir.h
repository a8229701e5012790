#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A temporary folder for one test, removed when the test ends.
class TempDir {
public:
    TempDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    bool isValid() const { return m_dir.isValid(); }

private:
    QTemporaryDir m_dir;
};

// Writes bytes to a file, creating parent folders; returns false on failure.
bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);
// Copies every file under the folder `from` (hidden ones too) to the same
// place under `to`; false when `from` is no folder or a copy fails.
bool copyTree(const QString& from, const QString& to);

} // namespace testsupport
