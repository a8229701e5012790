/*
 * Renders the relationships and content types parts of a Word package, and packs and reads the ZIP
 * archive around them. A caller turns its parts into ZipEntry items and hands them to writeZip,
 * which has the whole archive built in memory before it touches the target file. Reading goes the
 * other way, one member at a time, and serves to fetch a template's document. The functions share
 * no state; those that can fail return false and fill `error` when the caller passed one.
 */
#include "docx_package.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamWriter>

#include "utils/qal_safe_file.h"

#include <zip.h>

#include <cstring>


namespace createword {

namespace {

QString zipErrorString(zip_error_t* e) { return QString::fromUtf8(zip_error_strerror(e)); }

// The archive built in memory, so that its bytes reach the disk through the
// checked writer.
bool zipToMemory(const QList<ZipEntry>& entries, QByteArray* out, QString* error)
{
    zip_error_t e;
    zip_error_init(&e);
    zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &e);
    zip_t* z = memory ? zip_open_from_source(memory, ZIP_TRUNCATE, &e) : nullptr;
    if (!z) {
        // The message is taken from `e` before zip_error_fini releases it.
        if (error)
            *error = QStringLiteral("cannot create the archive: %1").arg(zipErrorString(&e));
        if (memory)
            zip_source_free(memory);
        zip_error_fini(&e);
        return false;
    }
    zip_error_fini(&e);
    // The extra reference lets the source outlive the archive, which drops its own in zip_close or
    // zip_discard. Every exit below must therefore free `memory` once.
    zip_source_keep(memory); // read back after zip_close
    auto failWith = [&](const QString& why) {
        if (error)
            *error = why;
        zip_discard(z);
        zip_source_free(memory);
        return false;
    };
    for (const ZipEntry& entry : entries) {
        // The buffers stay alive in `entries` until zip_close has run.
        zip_source_t* src = zip_source_buffer(z, entry.data.constData(), static_cast<zip_uint64_t>(entry.data.size()), 0);
        // ZIP_FL_OVERWRITE makes a later entry replace an earlier one of the same name instead of
        // failing.
        const zip_int64_t idx =
            src ? zip_file_add(z, entry.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
        if (idx < 0) {
            // A successful zip_file_add hands the source to the archive; after a failed one it is
            // still ours to free.
            if (src)
                zip_source_free(src);
            return failWith(QStringLiteral("cannot add %1: %2").arg(entry.name, QString::fromUtf8(zip_strerror(z))));
        }
        // The XML parts compress well even at the fastest level.
        zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), entry.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 entry.store ? 0 : 1);
    }
    // The entries are read and compressed only here. A failed close leaves the archive open, so
    // failWith can still discard it.
    if (zip_close(z) != 0)
        return failWith(QStringLiteral("cannot build the archive: %1").arg(QString::fromUtf8(zip_strerror(z))));
    zip_stat_t st;
    zip_stat_init(&st);
    // The size must fit the int that resize takes: 2147483647 bytes pass, 2147483648 are refused.
    bool ok = zip_source_stat(memory, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size < (zip_uint64_t(1) << 31)
              && zip_source_open(memory) == 0;
    if (ok) {
        out->resize(static_cast<int>(st.size));
        ok = zip_source_read(memory, out->data(), st.size) == static_cast<zip_int64_t>(st.size);
        zip_source_close(memory);
    }
    zip_source_free(memory);
    if (!ok && error)
        *error = QStringLiteral("cannot read the archive back from memory");
    return ok;
}

} // namespace

bool writeZip(const QString& path, const QList<ZipEntry>& entries, QString* error, int* osError)
{
    // Cleared first, so a failure while building the archive reports 0 and only a failed file
    // write reports an errno.
    if (osError)
        *osError = 0;
    QByteArray bytes;
    if (!zipToMemory(entries, &bytes, error))
        return false;
    QALSafeFile file(path);
    // Commit runs only after a complete write; the first step that fails ends the chain.
    if (!file.open() || !file.write(bytes) || !file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, std::strerror(file.error()));
        if (osError)
            *osError = file.error();
        return false;
    }
    return true;
}

// `out` is resized before the read, so after a false return its contents mean nothing. An empty
// member succeeds with empty bytes.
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
    // 64 MiB, or 67108864 bytes, compared with the size the archive states before any memory is
    // set aside for it.
    constexpr zip_uint64_t limit = 64u << 20;
    if (zip_stat(z, name.toUtf8().constData(), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size <= limit) {
        if (zip_file_t* f = zip_fopen(z, name.toUtf8().constData(), 0)) {
            out->resize(static_cast<int>(st.size));
            ok = zip_fread(f, out->data(), st.size) == static_cast<zip_int64_t>(st.size);
            zip_fclose(f);
        }
    }
    // The archive was only read, so it is dropped without the writing step of zip_close.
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
        // A short type is completed with relBase: "image" becomes
        // ".../officeDocument/2006/relationships/image". A type outside that namespace, such as
        // core properties, must come as its full URI and is kept.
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
    // An override names one part, with a leading slash, and wins over the default of its
    // extension.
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
    // Pictures need no override as long as their extension is "png" or "jpeg", the two the
    // document builder gives them.
    t.defaults = {{QStringLiteral("rels"), QStringLiteral("application/vnd.openxmlformats-package.relationships+xml")},
                  {QStringLiteral("xml"), QStringLiteral("application/xml")},
                  {QStringLiteral("png"), QStringLiteral("image/png")},
                  {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")}};
    // Without these the parts would count as plain application/xml by their extension.
    t.overrides = {{QStringLiteral("/word/document.xml"), wml + "document.main+xml"},
                   {QStringLiteral("/word/styles.xml"), wml + "styles+xml"},
                   {QStringLiteral("/docProps/core.xml"),
                    QStringLiteral("application/vnd.openxmlformats-package.core-properties+xml")}};
    // These names must match the archive's members; headers added for single records get their
    // overrides from the caller.
    if (withHeaderFooter) {
        t.overrides.append({QStringLiteral("/word/header1.xml"), wml + "header+xml"});
        t.overrides.append({QStringLiteral("/word/footer1.xml"), wml + "footer+xml"});
    }
    return t;
}

} // namespace createword
