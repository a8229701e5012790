#pragma once

// The pieces every Office Open XML package of ours shares: namespaces, the
// ZIP container and the fixed parts.

#include <QByteArray>
#include <QList>
#include <QString>

namespace createword {

inline const QString nsW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
inline const QString nsR = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
inline const QString nsWp = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing");
inline const QString nsA = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
inline const QString nsPic = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture");
inline const QString nsPkgRels = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
inline const QString nsContentTypes = QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types");
inline const QString relBase = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");

struct ZipEntry {
    QString name;
    QByteArray data;
    bool store = false; // already compressed (pictures)
};

// Writes an archive to `path`, replacing a file there only once every byte
// is on disk; on failure the old file stays and nothing else is left.
// `osError` receives the errno of a failed write of the file (0 otherwise).
bool writeZip(const QString& path, const QList<ZipEntry>& entries, QString* error, int* osError = nullptr);
// One member of an archive; false when the archive or the member is missing.
bool readZipEntry(const QString& zipPath, const QString& name, QByteArray* out, QString* error);

struct Relationship {
    QString id;
    QString type; // last segment, e.g. "image"
    QString target;
};
QByteArray relationshipsXml(const QList<Relationship>& rels);

struct ContentTypes {
    QList<QPair<QString, QString>> defaults;  // extension, type
    QList<QPair<QString, QString>> overrides; // part name, type
};
QByteArray contentTypesXml(const ContentTypes& types);
// The types of the parts we write.
ContentTypes standardContentTypes(bool withHeaderFooter);


} // namespace createword
