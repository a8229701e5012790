#pragma once

// The text layer of a PDF written by QPdfWriter, made to hold the characters
// written. Qt maps each embedded glyph back to one character of the font's
// character map: a glyph that only shaping reaches (Thai marks moved clear of
// a tall letter, Khmer subscripts and split vowels) maps to nothing, a glyph
// shared by several characters maps to the lowest of them (a CJK font draws
// 文 and the radical ⽂ alike, so 文 reads back as the radical), and glyphs
// drawn in another order than the characters (a Khmer vowel before its
// letter) read back in that order. Each drawn text is therefore wrapped, once
// the document is written, in a marked-content span whose ActualText is the
// text itself, which readers take in place of the glyphs' own mapping.

#include "app/app_export.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace qalpdf {

// One text as drawn: the QPainter text items it was drawn with (each written
// by QPdfEngine as one "q ... BT ... ET ... Q" group) and what it says.
struct TextSpan {
    int items = 0;
    QString text;
};
using PageSpans = QVector<TextSpan>;

// The PDF with every page's text items, in drawing order, grouped by `pages`
// into spans that carry their text. A page whose content does not hold the
// expected text items is left as it is (false, with the reason in *why); the
// document is returned unchanged when it cannot be read as QPdfWriter writes.
APP_EXPORT QByteArray withActualText(const QByteArray& pdf, const QVector<PageSpans>& pages, bool* complete = nullptr,
                                     QString* why = nullptr);

} // namespace qalpdf
