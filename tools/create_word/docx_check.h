#pragma once

// A strict reader of .docx packages for tests: what a word processor needs
// before it opens a file.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace createword {

struct DocxCheck {
    QStringList problems;              // empty when the package is sound
    QMap<QString, QByteArray> parts;   // every member by name
    QString documentText;              // the texts of word/document.xml, in order
    int pictures = 0;                  // drawings in the document body
    int pageBreaks = 0;                // page breaks and section breaks (each section starts a page)
    bool ok() const { return problems.isEmpty(); }
};

// Checks: the archive opens and every member reads; every XML part parses;
// [Content_Types].xml gives every part a type; every relationship of every
// .rels part names an existing member (or is external); every r:id / r:embed
// used by a part is one of its relationships; the main document is found
// from _rels/.rels.
DocxCheck checkDocx(const QString& path);

} // namespace createword
