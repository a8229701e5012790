#include "docx_package.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QXmlStreamWriter>

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace createword {

bool writeZip(const QString& path, const QList<ZipEntry>& entries, QString* error)
{
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!z) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        if (error)
            *error = QStringLiteral("cannot create %1: %2").arg(path, QString::fromUtf8(zip_error_strerror(&e)));
        zip_error_fini(&e);
        return false;
    }
    for (const ZipEntry& entry : entries) {
        // The buffers stay alive in `entries` until zip_close has run.
        zip_source_t* src = zip_source_buffer(z, entry.data.constData(), static_cast<zip_uint64_t>(entry.data.size()), 0);
        const zip_int64_t idx =
            src ? zip_file_add(z, entry.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
        if (idx < 0) {
            if (src)
                zip_source_free(src);
            if (error)
                *error = QStringLiteral("cannot add %1: %2").arg(entry.name, QString::fromUtf8(zip_strerror(z)));
            zip_discard(z);
            return false;
        }
        // The XML parts compress well even at the fastest level.
        zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), entry.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 entry.store ? 0 : 1);
    }
    if (zip_close(z) != 0) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, QString::fromUtf8(zip_strerror(z)));
        zip_discard(z);
        QFile::remove(path);
        return false;
    }
    return true;
}

bool readZipEntry(const QString& zipPath, const QString& name, QByteArray* out, QString* error)
{
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &code);
    if (!z) {
        if (error)
            *error = QStringLiteral("cannot open %1").arg(zipPath);
        return false;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    bool ok = false;
    constexpr zip_uint64_t limit = 64u << 20;
    if (zip_stat(z, name.toUtf8().constData(), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size <= limit) {
        if (zip_file_t* f = zip_fopen(z, name.toUtf8().constData(), 0)) {
            out->resize(static_cast<int>(st.size));
            ok = zip_fread(f, out->data(), st.size) == static_cast<zip_int64_t>(st.size);
            zip_fclose(f);
        }
    }
    zip_discard(z);
    if (!ok && error)
        *error = QStringLiteral("%1 has no readable %2").arg(zipPath, name);
    return ok;
}

QByteArray relationshipsXml(const QList<Relationship>& rels)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("Relationships"));
    w.writeDefaultNamespace(nsPkgRels);
    for (const Relationship& r : rels) {
        w.writeStartElement(QStringLiteral("Relationship"));
        w.writeAttribute(QStringLiteral("Id"), r.id);
        w.writeAttribute(QStringLiteral("Type"),
                         r.type.startsWith(QLatin1String("http")) ? r.type : relBase + r.type);
        w.writeAttribute(QStringLiteral("Target"), r.target);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QByteArray contentTypesXml(const ContentTypes& types)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("Types"));
    w.writeDefaultNamespace(nsContentTypes);
    for (const auto& d : types.defaults) {
        w.writeStartElement(QStringLiteral("Default"));
        w.writeAttribute(QStringLiteral("Extension"), d.first);
        w.writeAttribute(QStringLiteral("ContentType"), d.second);
        w.writeEndElement();
    }
    for (const auto& o : types.overrides) {
        w.writeStartElement(QStringLiteral("Override"));
        w.writeAttribute(QStringLiteral("PartName"), o.first);
        w.writeAttribute(QStringLiteral("ContentType"), o.second);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

ContentTypes standardContentTypes(bool withHeaderFooter)
{
    const QString wml = QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.");
    ContentTypes t;
    t.defaults = {{QStringLiteral("rels"), QStringLiteral("application/vnd.openxmlformats-package.relationships+xml")},
                  {QStringLiteral("xml"), QStringLiteral("application/xml")},
                  {QStringLiteral("png"), QStringLiteral("image/png")},
                  {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")}};
    t.overrides = {{QStringLiteral("/word/document.xml"), wml + "document.main+xml"},
                   {QStringLiteral("/word/styles.xml"), wml + "styles+xml"},
                   {QStringLiteral("/docProps/core.xml"),
                    QStringLiteral("application/vnd.openxmlformats-package.core-properties+xml")}};
    if (withHeaderFooter) {
        t.overrides.append({QStringLiteral("/word/header1.xml"), wml + "header+xml"});
        t.overrides.append({QStringLiteral("/word/footer1.xml"), wml + "footer+xml"});
    }
    return t;
}

bool replaceFile(const QString& temp, const QString& target, QString* error)
{
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
        if (error)
            *error = QStringLiteral("cannot move the document into place: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        QFile::remove(temp);
        return false;
    }
    return true;
}

QString tempPathBeside(const QString& target)
{
    const QFileInfo fi(target);
    return fi.absoluteDir().filePath(QStringLiteral(".") + fi.fileName() + QStringLiteral(".")
                                     + QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".tmp"));
}

} // namespace createword
