#pragma once

#include <QString>
#include <QStringList>

namespace createword {

// The file names of our page templates ("coverTemplate.docx", ...).
QStringList templateNames();
// Writes every template into `dir` (created), each replacing its old file.
bool writeTemplates(const QString& dir, QString* error);
// The template's word/document.xml.
QByteArray templateDocumentXml(const QString& name);

} // namespace createword
