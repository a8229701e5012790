#pragma once

// A small element tree over QXmlStreamReader/QXmlStreamWriter. Names are kept
// as written (prefix included) and namespace declarations stay attributes, so
// a part reads and writes back without the writer inventing prefixes.

#include <QList>
#include <QPair>
#include <QString>

#include <memory>

class QXmlStreamWriter;

namespace createword {

struct XmlNode {
    QString name;                             // "" for a text node
    QList<QPair<QString, QString>> attributes; // in document order
    QString text;                             // text nodes only
    QList<std::shared_ptr<XmlNode>> children;

    bool isText() const { return name.isEmpty(); }
    QString attribute(const QString& key) const;
    // Text of every descendant text node under a w:t, in order.
    QString runText() const;
};

using XmlNodePtr = std::shared_ptr<XmlNode>;

// Parses a whole part; null with `error` set when it is not well-formed XML.
XmlNodePtr parseXml(const QByteArray& bytes, QString* error);
void writeNode(QXmlStreamWriter& w, const XmlNode& node);

} // namespace createword
