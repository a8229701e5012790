#pragma once

// The text layer of a PDF written by QPdfWriter, made to hold the characters
// written, for readers that take ActualText and for those that read only the
// fonts' text maps (ToUnicode). Qt maps each embedded glyph back to one character of the font's
// character map: a glyph that only shaping reaches (Thai marks moved clear of
// a tall letter, Khmer subscripts and split vowels) maps to nothing, a glyph
// shared by several characters maps to the lowest of them (a CJK font draws
// 文 and the radical ⽂ alike, so 文 reads back as the radical), and glyphs
// drawn in another order than the characters (a Khmer vowel before its
// letter) read back in that order. Each drawn text is therefore wrapped, once
// the document is written, in a marked-content span whose ActualText is the
// text itself, which readers take in place of the glyphs' own mapping.
// Readers that ignore ActualText read each glyph through its font's text map,
// so each glyph is also given a code of its own for the characters it stood
// for where it was drawn (one glyph drawn for 文 and for ⽂ gets two codes,
// each naming its own character), and the text maps are written from those.

#include "app/app_export.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <optional>

namespace qalpdf {

// One text as drawn: the QPainter text items it was drawn with (each written
// by QPdfEngine as one "q ... BT ... ET ... Q" group) and what it says.
struct TextSpan {
    int items = 0;
    QString text;
    // Per item, per glyph in drawing order: the characters it stands for;
    // none where it is not known (the writer's own map is kept). Shaping
    // decides how a cluster's characters fall on its glyphs; they are dealt
    // out in order, so that the glyphs read in drawing order give the text.
    QVector<QVector<std::optional<QString>>> glyphTexts;
    // Wrapped in a span whose ActualText is `text`; false where the glyphs'
    // own texts say it (a text set right to left, which a reader that lays a
    // span's text out left to right would turn round).
    bool spanned = true;
};
using PageSpans = QVector<TextSpan>;

// The PDF with every page's text items, in drawing order, grouped by `pages`
// into spans that carry their text, and each glyph of known characters
// shown with a code whose text map entry names them. A page whose content
// does not hold the expected text items is left as it is (false, with the
// reason in *why); the document is returned unchanged when it cannot be read
// as QPdfWriter writes.
APP_EXPORT QByteArray withActualText(const QByteArray& pdf, const QVector<PageSpans>& pages, bool* complete = nullptr,
                                     QString* why = nullptr);

} // namespace qalpdf
