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
    if (r.hasError() || !root) {
        if (error)
            *error = r.hasError() ? r.errorString() : QStringLiteral("no root element");
        return nullptr;
    }
    return root;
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
