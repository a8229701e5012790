/*
 * Reads XML into a tree of shared nodes and writes such a tree back, through QXmlStreamWriter or
 * through the byte-building XmlOut. XmlOut leaves a start tag open until a later call shows
 * whether attributes, content or the end follows; closeStart() finishes it, and a stack holds the
 * end tags still owed. Cached writing serializes a node's start tag once and reuses the bytes.
 * Texts and attribute values bound for XmlOut pass through escaped(), which drops forbidden
 * characters before escaping the rest.
 */
#include "xml_tree.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace createword {

QString XmlNode::attribute(const QString& key) const
{
    for (const auto& a : attributes)
        if (a.first == key)
            return a.second;
    return {};
}

QString XmlNode::runText() const
{
    QString out;
    for (const auto& c : children) {
        // Text directly under other elements, such as line breaks between tags, is not run text.
        if (c->isText())
            continue;
        if (c->name == QLatin1String("w:t")) {
            for (const auto& t : c->children)
                if (t->isText())
                    out += t->text;
        } else {
            out += c->runText();
        }
    }
    return out;
}

XmlNodePtr parseXml(const QByteArray& bytes, QString* error)
{
    QXmlStreamReader r(bytes);
    r.setNamespaceProcessing(false);
    XmlNodePtr root;
    // Open elements, root first. Raw pointers suffice because each node is already owned by its
    // parent's child list or by root.
    QList<XmlNode*> stack;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            auto node = std::make_shared<XmlNode>();
            node->name = r.qualifiedName().toString();
            for (const auto& a : r.attributes())
                node->attributes.append({a.qualifiedName().toString(), a.value().toString()});
            if (stack.isEmpty()) {
                if (root)
                    break;
                root = node;
            } else {
                stack.last()->children.append(node);
            }
            stack.append(node.get());
        } else if (r.isEndElement()) {
            if (!stack.isEmpty())
                stack.removeLast();
        } else if (r.isCharacters() && !stack.isEmpty()) {
            auto node = std::make_shared<XmlNode>();
            node->text = r.text().toString();
            stack.last()->children.append(node);
        }
    }
    // A reader error also ends the loop, so a partly built tree may exist here; it is dropped, not
    // returned.
    if (r.hasError() || !root) {
        if (error)
            *error = r.hasError() ? r.errorString() : QStringLiteral("no root element");
        return nullptr;
    }
    return root;
}

namespace {

bool allowed(const QString& text, int i)
{
    const ushort u = text[i].unicode();
    if (u < 0x20)
        return u == 0x09 || u == 0x0A || u == 0x0D;
    if (u == 0xFFFE || u == 0xFFFF)
        return false;
    if (QChar::isHighSurrogate(u))
        return i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode());
    if (QChar::isLowSurrogate(u))
        return i > 0 && QChar::isHighSurrogate(text[i - 1].unicode());
    return true;
}

} // namespace

QString xmlSafe(const QString& text)
{
    // Pairing is judged on the original text, so a high and a low surrogate parted by 0x01 are
    // both dropped and never joined. For "a", 0x01, "b" the copy starts as "a" at i = 1, then 0x01
    // is skipped and "b" added.
    for (int i = 0; i < text.size(); ++i) {
        if (allowed(text, i))
            continue;
        QString out = text.left(i);
        for (; i < text.size(); ++i)
            if (allowed(text, i))
                out += text[i];
        return out;
    }
    return text;
}

void writeStartOf(XmlOut& w, const XmlNode& node)
{
    // The cache is filled once and not compared with the node again, so name and attributes must
    // not change after the first cached write. The scratch writer leaves its tag open, so
    // closeStart() can still choose the ending.
    if (node.startTag.isEmpty()) {
        XmlOut tag;
        tag.writeStartElement(node.name);
        for (const auto& a : node.attributes)
            tag.writeAttribute(a.first, a.second);
        node.startTag = tag.bytes();
        node.endTag = "</" + node.name.toLatin1() + '>';
    }
    w.writeStartTag(node.startTag, node.endTag);
}

void XmlOut::writeStartDocument() { m_out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"; }

void XmlOut::closeStart()
{
    if (!m_startOpen)
        return;
    m_out += m_empty ? "/>" : ">";
    m_startOpen = false;
    m_empty = false;
}

void XmlOut::writeStartElement(const QString& name)
{
    closeStart();
    const QByteArray latin = name.toLatin1();
    m_out += '<';
    m_out += latin;
    m_stack.append("</" + latin + '>');
    m_startOpen = true;
}

void XmlOut::writeStartTag(const QByteArray& startTag, const QByteArray& endTag)
{
    closeStart();
    m_out += startTag;
    m_stack.append(endTag);
    m_startOpen = true;
}

void XmlOut::writeEmptyElement(const QString& name)
{
    // No end tag goes on the stack, so no writeEndElement() belongs to this call. Attributes may
    // still follow.
    closeStart();
    m_out += '<';
    m_out += name.toLatin1();
    m_startOpen = true;
    m_empty = true;
}

void XmlOut::writeAttribute(const QString& name, const QString& value)
{
    m_out += ' ';
    m_out += name.toLatin1();
    m_out += "=\"";
    escaped(value, true);
    m_out += '"';
}

void XmlOut::writeCharacters(const QString& text)
{
    closeStart();
    escaped(text, false);
}

void XmlOut::writeEndElement()
{
    if (m_stack.isEmpty())
        return;
    const QByteArray endTag = m_stack.takeLast();
    // An element without content collapses to the short form. With m_empty set, the open tag
    // belongs to a child instead: start a, empty b, end must first close b and then write the end
    // tag of a.
    if (m_startOpen && !m_empty) {
        m_out += "/>";
        m_startOpen = false;
        return;
    }
    closeStart();
    m_out += endTag;
}

void XmlOut::writeEndDocument()
{
    while (!m_stack.isEmpty())
        writeEndElement();
    closeStart();
}

void XmlOut::escaped(const QString& text, bool attribute)
{
    bool plain = true;
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        // Surrogates take the slow path even when paired, because only xmlSafe() checks the
        // pairing.
        if (u == '<' || u == '>' || u == '&' || u == '"' || u < 0x20 || (u >= 0xD800 && u <= 0xDFFF) || u >= 0xFFFE) {
            plain = false;
            break;
        }
    }
    if (plain) {
        m_out += text.toUtf8();
        return;
    }
    const QString safe = xmlSafe(text);
    QString out;
    out.reserve(safe.size() + 16);
    for (const QChar ch : safe) {
        switch (ch.unicode()) {
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '"': out += attribute ? QLatin1String("&quot;") : QLatin1String("\""); break;
        // A parser turns raw line breaks and tabs in attribute values into blanks, and a raw
        // carriage return anywhere into a line break, so these go out as character references.
        case '\n': out += attribute ? QLatin1String("&#10;") : QLatin1String("\n"); break;
        case '\r': out += QLatin1String("&#13;"); break;
        case '\t': out += attribute ? QLatin1String("&#9;") : QLatin1String("\t"); break;
        default: out += ch;
        }
    }
    m_out += out.toUtf8();
}

void writeNode(XmlOut& w, const XmlNode& node, bool cache)
{
    if (node.isText()) {
        w.writeCharacters(node.text);
        return;
    }
    // Both branches leave the start tag open, so a node without children still gets the short
    // form.
    if (cache) {
        writeStartOf(w, node);
    } else {
        w.writeStartElement(node.name);
        for (const auto& a : node.attributes)
            w.writeAttribute(a.first, a.second);
    }
    for (const auto& c : node.children)
        writeNode(w, *c, cache);
    w.writeEndElement();
}

void writeNode(QXmlStreamWriter& w, const XmlNode& node)
{
    if (node.isText()) {
        w.writeCharacters(node.text);
        return;
    }
    w.writeStartElement(node.name);
    for (const auto& a : node.attributes)
        w.writeAttribute(a.first, a.second);
    for (const auto& c : node.children)
        writeNode(w, *c);
    w.writeEndElement();
}

} // namespace createword
