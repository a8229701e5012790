/*
 * Checks that a .docx package is consistent and extracts what a test may compare: text, picture
 * count and page breaks. checkDocx() first loads the archive's members into memory, then reads
 * content types and relationships, and last walks the XML parts for the relationship ids they use.
 * The order matters, because the last pass needs relIds and mainPart from the one before. Findings
 * gather in problems and the check carries on; only an archive that cannot be opened ends it
 * early.
 */
#include "docx_check.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QXmlStreamReader>

#include <zip.h>

namespace createword {
namespace {

// Turns a relationship target into a part name. A leading slash means the package root; otherwise
// the source's folder is the base, so "word/document.xml" with "../media/a.png" gives
// "media/a.png", and a source without a folder resolves from the root.
QString resolve(const QString& sourcePart, const QString& target)
{
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    const int slash = sourcePart.lastIndexOf(QLatin1Char('/'));
    QStringList parts = (sourcePart.left(slash + 1) + target).split(QLatin1Char('/'));
    QStringList out;
    for (const QString& p : parts) {
        if (p == QLatin1String(".."))
            out.removeLast();
        else if (!p.isEmpty() && p != QLatin1String("."))
            out.append(p);
    }
    return out.join(QLatin1Char('/'));
}

} // namespace

DocxCheck checkDocx(const QString& path)
{
    DocxCheck result;
    int code = 0;
    // ZIP_CHECKCONS adds libzip's stricter consistency checks, so an archive with contradictory
    // headers is refused here; code then holds libzip's error number.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!z) {
        result.problems << QStringLiteral("not a readable ZIP archive (%1)").arg(code);
        return result;
    }
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0) {
            result.problems << QStringLiteral("member %1 cannot be read").arg(i);
            continue;
        }
        const QString name = QString::fromUtf8(st.name);
        // Sized to the uncompressed length, so a short read counts as a failure. The part is still
        // stored below, which keeps later passes from reporting it as missing too. Names ending in
        // a slash are directory entries and are not parts.
        QByteArray data(static_cast<int>(st.size), '\0');
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        if (!f || zip_fread(f, data.data(), st.size) != static_cast<zip_int64_t>(st.size))
            result.problems << QStringLiteral("%1: cannot be read").arg(name);
        if (f)
            zip_fclose(f);
        if (name.endsWith(QLatin1Char('/')))
            continue;
        result.parts.insert(name, data);
    }
    // Closes the archive without writing; the passes below work on the copies in result.parts.
    zip_discard(z);

    // Content types.
    QMap<QString, QString> defaults, overrides;
    QMap<QString, QSet<QString>> relIds; // source part -> ids
    QString mainPart;
    for (auto it = result.parts.begin(); it != result.parts.end(); ++it) {
        const QString& name = it.key();
        const bool isXml = name.endsWith(QLatin1String(".xml")) || name.endsWith(QLatin1String(".rels"));
        if (!isXml)
            continue;
        QXmlStreamReader r(it.value());
        QSet<QString> ids;
        while (!r.atEnd()) {
            r.readNext();
            if (!r.isStartElement())
                continue;
            const auto a = r.attributes();
            if (name == QLatin1String("[Content_Types].xml")) {
                if (r.name() == QLatin1String("Default"))
                    defaults.insert(a.value(QLatin1String("Extension")).toString().toLower(),
                                    a.value(QLatin1String("ContentType")).toString());
                else if (r.name() == QLatin1String("Override"))
                    overrides.insert(a.value(QLatin1String("PartName")).toString(),
                                     a.value(QLatin1String("ContentType")).toString());
            } else if (name.endsWith(QLatin1String(".rels")) && r.name() == QLatin1String("Relationship")) {
                const QString id = a.value(QLatin1String("Id")).toString();
                if (ids.contains(id))
                    result.problems << QStringLiteral("%1: relationship id %2 twice").arg(name, id);
                // Recorded before external targets are skipped: their ids may be used by the
                // source part, though the package holds nothing to look up.
                ids.insert(id);
                if (a.value(QLatin1String("TargetMode")) == QLatin1String("External"))
                    continue;
                // The source of word/_rels/x.xml.rels is word/x.xml.
                QString source = name;
                // The package's own _rels/.rels comes out as an empty source, so its targets
                // resolve from the root.
                source.remove(QStringLiteral("_rels/"));
                source.chop(5);
                const QString target = resolve(source, a.value(QLatin1String("Target")).toString());
                if (!result.parts.contains(target))
                    result.problems << QStringLiteral("%1: target %2 is missing").arg(name, target);
                if (name == QLatin1String("_rels/.rels") && a.value(QLatin1String("Type")).endsWith(QLatin1String("/officeDocument")))
                    mainPart = target;
            }
        }
        // A parse error also ends the loop above, so a broken part is reported once and its
        // remaining elements go unseen.
        if (r.hasError())
            result.problems << QStringLiteral("%1: %2 (line %3)").arg(name, r.errorString()).arg(r.lineNumber());
        if (name.endsWith(QLatin1String(".rels"))) {
            QString source = name;
            source.remove(QStringLiteral("_rels/"));
            source.chop(5);
            relIds.insert(source, ids);
        }
    }
    if (!result.parts.contains(QStringLiteral("[Content_Types].xml")))
        result.problems << QStringLiteral("[Content_Types].xml is missing");
    if (mainPart.isEmpty())
        result.problems << QStringLiteral("_rels/.rels names no main document");
    for (auto it = result.parts.begin(); it != result.parts.end(); ++it) {
        const QString& name = it.key();
        if (name == QLatin1String("[Content_Types].xml"))
            continue;
        // An Override names a part with a leading slash, a Default covers an extension:
        // word/media/a.PNG passes with a Default for png, as both sides are lower-cased.
        const QString ext = QFileInfo(name).suffix().toLower();
        if (!overrides.contains(QLatin1Char('/') + name) && !defaults.contains(ext))
            result.problems << QStringLiteral("%1 has no content type").arg(name);
    }
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        if (!result.parts.contains(it.key().mid(1)))
            result.problems << QStringLiteral("content type for missing part %1").arg(it.key());

    // Relationship ids used by each XML part, and the document's texts.
    for (auto it = result.parts.begin(); it != result.parts.end(); ++it) {
        const QString& name = it.key();
        if (!name.endsWith(QLatin1String(".xml")) || name.contains(QLatin1String("_rels/")))
            continue;
        // A part without a .rels file gets an empty set, so a relationship id used in it is
        // reported.
        const QSet<QString> ids = relIds.value(name);
        QXmlStreamReader r(it.value());
        bool inText = false;
        bool inParagraphProperties = false;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement()) {
                // Attributes are matched by namespace, so their prefix is free; the element names
                // below are compared with their prefix and need w.
                for (const auto& a : r.attributes())
                    if (a.namespaceUri() == QLatin1String("http://schemas.openxmlformats.org/officeDocument/2006/relationships")
                        && !ids.contains(a.value().toString()))
                        result.problems << QStringLiteral("%1: unknown relationship %2").arg(name, a.value().toString());
                // Only the main document adds text and counts. A paragraph puts its line break in
                // front, so two paragraphs A and B read as newline, A, newline, B. A w:sectPr
                // outside w:pPr, as at the end of the body, adds no page break.
                if (name == mainPart) {
                    if (r.qualifiedName() == QLatin1String("w:t"))
                        inText = true;
                    else if (r.qualifiedName() == QLatin1String("w:drawing"))
                        ++result.pictures;
                    else if (r.qualifiedName() == QLatin1String("w:br")) {
                        // A line break reads as one; a page break is counted.
                        if (r.attributes().value(QLatin1String("w:type")) == QLatin1String("page"))
                            ++result.pageBreaks;
                        else
                            result.documentText += QLatin1Char('\n');
                    }
                    // A section that ends inside the body starts the next
                    // one on a new page.
                    else if (r.qualifiedName() == QLatin1String("w:sectPr") && inParagraphProperties)
                        ++result.pageBreaks;
                    else if (r.qualifiedName() == QLatin1String("w:pPr"))
                        inParagraphProperties = true;
                    else if (r.qualifiedName() == QLatin1String("w:p"))
                        result.documentText += QLatin1Char('\n');
                    else if (r.qualifiedName() == QLatin1String("w:tab"))
                        result.documentText += QLatin1Char('\t');
                }
            } else if (r.isEndElement()) {
                // A closing tag of whatever kind ends the text, which suits w:t as it holds
                // characters only; white space between elements stays out.
                inText = false;
                if (r.qualifiedName() == QLatin1String("w:pPr"))
                    inParagraphProperties = false;
            } else if (r.isCharacters() && inText) {
                result.documentText += r.text();
            }
        }
    }
    return result;
}

} // namespace createword
