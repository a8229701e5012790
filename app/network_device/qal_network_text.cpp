#include "network_device/qal_network_text.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace {

bool isControl(char16_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

} // namespace

bool QALNetworkText::hasControlCharacter(const QString& text)
{
    for (QChar c : text)
        if (isControl(c.unicode()))
            return true;
    return false;
}

QString QALNetworkText::logSafe(const QString& text, int maxChars)
{
    const bool cut = text.size() > maxChars;
    const QString part = cut ? text.left(maxChars) : text;
    QString out;
    out.reserve(part.size() + 8);
    for (QChar c : part) {
        const char16_t u = c.unicode();
        if (u == u'\n')
            out += QStringLiteral("\\n");
        else if (u == u'\r')
            out += QStringLiteral("\\r");
        else if (u == u'\t')
            out += QStringLiteral("\\t");
        else if (u == u'\\')
            out += QStringLiteral("\\\\");
        else if (isControl(u))
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    if (cut)
        out += QStringLiteral("...");
    return out;
}

bool QALNetworkText::isPlainComponent(const QString& name, int maxBytes)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u == u'/' || u == u'\\' || u == u':' || isControl(u))
            return false;
    }
    return name.toUtf8().size() <= maxBytes;
}

QString QALNetworkText::stripUrlQueries(const QString& text)
{
    static const QRegularExpression url(QStringLiteral("(https?://[^\\s?#]*)[?#]\\S*"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(url, QStringLiteral("\\1"));
    return out;
}

bool QALNetworkText::isIpv4Literal(const QString& ip)
{
    const QHostAddress address(ip);
    return address.protocol() == QAbstractSocket::IPv4Protocol && address.toString() == ip;
}
