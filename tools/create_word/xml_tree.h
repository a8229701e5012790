#pragma once

// A small element tree over QXmlStreamReader/QXmlStreamWriter. Names are kept
// as written (prefix included) and namespace declarations stay attributes, so
// a part reads and writes back without the writer inventing prefixes.

#include <QByteArray>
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
    // The serialized start tag without its closing mark and the end tag,
    // made on first write (template nodes are written once per page).
    mutable QByteArray startTag, endTag;

    bool isText() const { return name.isEmpty(); }
    QString attribute(const QString& key) const;
    // Text of every descendant text node under a w:t, in order.
    QString runText() const;
};

using XmlNodePtr = std::shared_ptr<XmlNode>;

// A fast XML writer into UTF-8 with the names of QXmlStreamWriter, for the
// large parts. Texts are escaped, and characters that XML 1.0 does not allow
// (control characters, unpaired surrogates) are left out, so a stray byte
// in a report text cannot make the document unreadable.
class XmlOut {
public:
    void reserve(int bytes) { m_out.reserve(bytes); }
    void writeStartDocument();
    void writeStartElement(const QString& name);
    // A start tag already serialized ("<w:p a=\"1\""), closed by `endTag`.
    void writeStartTag(const QByteArray& startTag, const QByteArray& endTag);
    void writeEmptyElement(const QString& name);
    void writeAttribute(const QString& name, const QString& value);
    void writeCharacters(const QString& text);
    void writeEndElement();
    void writeEndDocument();
    const QByteArray& bytes() const { return m_out; }

private:
    void closeStart();
    void escaped(const QString& text, bool attribute);

    QByteArray m_out;
    QList<QByteArray> m_stack; // end tags
    bool m_startOpen = false;
    bool m_empty = false;
};

// Text with the characters XML 1.0 does not allow left out.
QString xmlSafe(const QString& text);

// Parses a whole part; null with `error` set when it is not well-formed XML.
XmlNodePtr parseXml(const QByteArray& bytes, QString* error);
void writeNode(QXmlStreamWriter& w, const XmlNode& node);
// `cache`: keep the start tags on the nodes (template nodes, written again
// for every page).
void writeNode(XmlOut& w, const XmlNode& node, bool cache = false);
// The node's start tag, with its attributes.
void writeStartOf(XmlOut& w, const XmlNode& node);

} // namespace createword
