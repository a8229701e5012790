#pragma once

// What of a user's text a report prints. Texts come from a device, a file or
// a paste and may carry control characters that a font draws as empty boxes
// and XML cannot always carry; both documents, PDF and Word, drop the same
// ones. Line breaks (which divide paragraphs) and tabs stay; the Unicode line
// and paragraph separators end a line like a line break, in both. Header
// only: the Word builder (tools/create_word) uses it too.

#include <QString>

// Both documents set a tab to the next stop of this many points from the
// start of its line: Word's default stops (half an inch).
inline constexpr double qalReportTabStop = 36.0;

inline bool qalReportDropsChar(const QString& text, int i)
{
    const char16_t u = text[i].unicode();
    if (u < 0x20)
        return u != u'\n' && u != u'\t';
    // DEL and the C1 controls (NEL among them), and the two non-characters.
    if (u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0xFFFE || u == 0xFFFF)
        return true;
    // Half a surrogate pair is no character at all.
    if (QChar::isHighSurrogate(u))
        return !(i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()));
    if (QChar::isLowSurrogate(u))
        return !(i > 0 && QChar::isHighSurrogate(text[i - 1].unicode()));
    return false;
}

inline QString qalReportPrintable(const QString& text)
{
    // A carriage return alone still divides lines, as on the systems that
    // end lines with it; before a line feed it is dropped.
    QString out;
    out.reserve(text.size());
    bool changed = false;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            changed = true;
            if (!(i + 1 < text.size() && text[i + 1] == u'\n'))
                out += u'\n';
        } else if (text[i] == QChar::LineSeparator || text[i] == QChar::ParagraphSeparator) {
            changed = true;
            out += u'\n';
        } else if (qalReportDropsChar(text, i)) {
            changed = true;
        } else {
            out += text[i];
        }
    }
    return changed ? out : text;
}
