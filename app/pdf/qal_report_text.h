#pragma once

// What of a user's text a report prints. Texts come from a device, a file or
// a paste and may carry control characters that a font draws as empty boxes
// and XML cannot always carry; both documents, PDF and Word, drop the same
// ones. Line breaks (which divide paragraphs) and tabs stay; the Unicode line
// and paragraph separators end a line like a line break, in both. The Word
// builder (tools/create_word) uses it too; the line breaker is in the base
// library both link.

#include "app/app_export.h"
#include "pdf/qal_column_widths.h"

#include <QRegularExpression>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QVector>

#include <algorithm>
#include <functional>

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

// How much of a number with its unit a line break must leave together.
enum class QALReportKeep {
    whole,       // the number with its whole unit
    unitAtSlash, // the number with its unit, the unit cut only after a slash
    unitApart,   // the number alone and each piece of its unit alone
};

// A text as a report lays it out: a number never breaks inside, and keeps
// its unit as far as `keep` asks ("13.53K mL/s", "11774.67$/ปี", "90.46CNY
// ¥/Year"). Only the units the program writes count (a measure's symbol or a
// currency's, "per" anything after a slash): a number followed by a word of
// the user's ("A-17 检查报告") is left as typed. The blank between them, and
// the one inside a currency ("CNY ¥"), becomes a no-break space; with the
// whole unit kept a word joiner follows a slash inside it. `source` gives
// each character's place in the text as written (-1 for an added joiner), so
// that what a line shows is taken from the text itself.
struct QALReportLaidText {
    QString text;
    QVector<int> source;
    // What no line break divides, [start, end) in `text`: a breaker that
    // takes its own words (Thai's dictionary) may still end one inside.
    QVector<QPair<int, int>> kept;
    // The numbers alone, [start, end) in `text`.
    QVector<QPair<int, int>> numbers;

    bool keeps(int boundary) const
    {
        for (const auto& [start, end] : kept)
            if (start < boundary && boundary < end)
                return true;
        return false;
    }

    // The written text of the laid characters [start, start + length).
    QString written(const QString& original, int start, int length) const
    {
        int first = -1;
        int last = -1;
        for (int i = start; i < start + length && i < source.size(); ++i) {
            if (source[i] < 0)
                continue;
            if (first < 0)
                first = source[i];
            last = source[i];
        }
        return first < 0 ? QString() : original.mid(first, last - first + 1);
    }
};

inline QALReportLaidText qalReportLaidText(const QString& text, QALReportKeep keep = QALReportKeep::whole)
{
    // A number (not inside a word or a file name), a magnitude letter, at
    // most one blank, then a unit the program writes, alone or per something
    // (a few characters without digits), up to a blank or the end.
    static const QRegularExpression unit(
        QStringLiteral("(?<![\\p{L}\\p{N}\\p{M}_.])([-+\\x{2212}]?\\d+(?:[.,]\\d+)*[kKMGT]?)( ?)"
                       "(?:[A-Z]{3} (?:\\p{Sc}|R\\$|Rp|Kr|Fr|Z\\x{0142}|R)|"
                       "dBSPL|dBSpl|dBA|dB|[mk]?V|k?Hz|rpm|rps|r/min|[kM]?Pa|PSI|[Bb]ar|m?L|CFM|CCM|gr|k?g|t|"
                       "m\\x{00B3}|[mck]?m|ft|kWh|k?W|h|min|m?s|\\x{00B0}[CF]|\\x{2103}|\\x{2109}|K|%|"
                       "\\p{Sc}|R\\$|Rp|Kr|Fr|Z\\x{0142}|R|\\x{0930}\\x{0942})"
                       "(?:/[^\\s\\d]{1,12})?(?=\\s|$)"),
        QRegularExpression::UseUnicodePropertiesOption);
    // A number standing alone: not inside a word, a file name or an ID.
    static const QRegularExpression number(
        QStringLiteral("(?<![\\p{L}\\p{N}\\p{M}_.])[-+\\x{2212}]?\\d+(?:[.,]\\d+)*[kKMGT]?(?![\\p{L}\\p{N}\\p{M}_])"),
        QRegularExpression::UseUnicodePropertiesOption);
    QALReportLaidText laid;
    laid.text.reserve(text.size() + 2);
    laid.source.reserve(text.size() + 2);
    int copied = 0;
    auto copyUpTo = [&](int end) {
        for (; copied < end; ++copied) {
            laid.text += text[copied];
            laid.source << copied;
        }
    };
    auto copyNumbersUpTo = [&](int end) {
        for (auto it = number.globalMatch(text, copied); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (m.capturedEnd() > end)
                break;
            copyUpTo(m.capturedStart());
            const int from = laid.text.size();
            copyUpTo(m.capturedEnd());
            laid.numbers.push_back({from, int(laid.text.size())});
            laid.kept.push_back(laid.numbers.last());
        }
        copyUpTo(end);
    };
    for (auto it = unit.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        copyNumbersUpTo(m.capturedStart());
        const int numberFrom = laid.text.size();
        copyUpTo(m.capturedEnd(1));
        laid.numbers.push_back({numberFrom, int(laid.text.size())});
        if (keep == QALReportKeep::unitApart)
            laid.kept.push_back(laid.numbers.last());
        if (m.capturedLength(2) > 0) {
            laid.text += keep == QALReportKeep::unitApart ? QChar(u' ') : QChar(0x00A0);
            laid.source << copied++;
        }
        int pieceFrom = keep == QALReportKeep::unitApart ? int(laid.text.size()) : numberFrom;
        for (; copied < m.capturedEnd(); ++copied) {
            const bool inner = copied + 1 < m.capturedEnd();
            laid.text += text[copied] == u' ' ? QChar(0x00A0) : text[copied];
            laid.source << copied;
            if (text[copied] != u'/' || !inner)
                continue;
            if (keep == QALReportKeep::whole) {
                laid.text += QChar(0x2060);
                laid.source << -1;
            } else {
                laid.kept.push_back({pieceFrom, int(laid.text.size())});
                pieceFrom = laid.text.size();
            }
        }
        laid.kept.push_back({pieceFrom, int(laid.text.size())});
    }
    copyNumbersUpTo(text.size());
    return laid;
}

// Scripts written without blanks for which Qt's line breaker has no
// dictionary: it finds no break inside a run of them, where a reader with
// one breaks between words. Their runs count by the clusters a line may be
// broken between.
inline bool qalReportBreaksByCluster(QChar::Script script)
{
    return script == QChar::Script_Khmer || script == QChar::Script_Lao || script == QChar::Script_Myanmar;
}

// Where a line of laid text may break, by a breaker other than Qt's (one
// with dictionaries for every script written without blanks): the places in
// rising order; empty when it cannot say.
using QALReportLineBreaks = std::function<QVector<int>(const QString& laidText)>;

// The line breaker of both documents: ICU's, whose dictionaries end the words
// of the scripts written without blanks (Thai, Khmer, Lao, Myanmar), as word
// processors end them. The places from 0 to the end, rising; empty when ICU
// cannot say. Any thread may call it.
APP_EXPORT QVector<int> qalReportLineBreaks(const QString& laidText);

// The pieces of one line of a text that no line break divides, as written:
// words by each script's rules, a number with as much of its unit as `keep`
// asks, a cluster of a script Qt breaks by clusters. `lineBreaks`, where
// given, finds the words in place of Qt's breaker.
inline QStringList qalReportUnbrokenPieces(const QString& line, QALReportKeep keep = QALReportKeep::whole,
                                           const QALReportLineBreaks& lineBreaks = {})
{
    QStringList pieces;
    const QALReportLaidText laid = qalReportLaidText(line, keep);
    QVector<int> ends = lineBreaks ? lineBreaks(laid.text) : QVector<int>();
    const bool byDictionary = !ends.isEmpty();
    if (!byDictionary) {
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, laid.text);
        for (int end = breaks.toNextBoundary(); end > 0; end = breaks.toNextBoundary())
            ends << end;
    }
    int start = 0;
    for (int next = 0; start < laid.text.size();) {
        int end = laid.text.size();
        while (next < ends.size()) {
            const int at = ends[next++];
            if (at > start && at < laid.text.size() && !laid.keeps(at)) {
                end = at;
                break;
            }
        }
        const QString piece = laid.written(line, start, end - start).trimmed();
        start = end;
        if (piece.isEmpty())
            continue;
        if (byDictionary) {
            pieces << piece;
            continue;
        }
        bool byCluster = false;
        for (const QChar c : piece)
            byCluster = byCluster || qalReportBreaksByCluster(c.script());
        if (!byCluster) {
            pieces << piece;
            continue;
        }
        // Letters of other scripts next to the clusters keep together.
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, piece);
        QString run;
        int from = 0;
        while (from < piece.size()) {
            int to = clusters.toNextBoundary();
            if (to < 0 || to > piece.size())
                to = piece.size();
            const QString cluster = piece.mid(from, to - from);
            from = to;
            if (qalReportBreaksByCluster(cluster.at(0).script())) {
                if (!run.isEmpty())
                    pieces << run;
                run.clear();
                pieces << cluster;
            } else {
                run += cluster;
            }
        }
        if (!run.isEmpty())
            pieces << run;
    }
    return pieces;
}

// Scripts written without blanks: a label of a few of their characters is
// one word to a table, never a character a line.
inline bool qalReportWritesWithoutBlanks(QChar::Script script)
{
    switch (script) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Thai:
    case QChar::Script_Khmer:
    case QChar::Script_Lao:
    case QChar::Script_Myanmar:
        return true;
    default:
        return false;
    }
}

// Scripts a line may break between any two characters of (Korean between
// its syllables, though written with blanks).
inline bool qalReportBreaksByCharacter(QChar::Script script)
{
    return script == QChar::Script_Han || script == QChar::Script_Hiragana || script == QChar::Script_Katakana ||
           script == QChar::Script_Hangul;
}

// What a table cell's text holds, by what may break (QALTableRung): the
// numbers alone, the numbers with their units cut only after a slash, every
// piece no line break divides, and its lines. The one reading of a cell for
// both documents, over the report's line breaker.
struct QALReportCellPieces {
    QStringList numbers, numberUnits, words, lines;
};

inline QALReportCellPieces qalReportCellPieces(const QString& text, bool label)
{
    // A label of at most this many clusters in a script without blanks.
    constexpr int fewClusters = 6;
    QALReportCellPieces p;
    for (const QString& line : qalReportPrintable(text).split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty())
            continue;
        p.lines << line.trimmed();
        const QALReportLaidText whole = qalReportLaidText(line);
        for (const auto& [from, to] : whole.numbers)
            p.numbers << whole.written(line, from, to - from);
        const QALReportLaidText atSlash = qalReportLaidText(line, QALReportKeep::unitAtSlash);
        for (const auto& [from, to] : atSlash.kept)
            p.numberUnits << atSlash.written(line, from, to - from);
        p.words += qalReportUnbrokenPieces(line, QALReportKeep::whole, qalReportLineBreaks);
        if (!label)
            continue;
        for (const QString& run : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            bool withoutBlanks = false;
            bool byCharacter = false;
            for (const QChar c : run) {
                withoutBlanks = withoutBlanks || qalReportWritesWithoutBlanks(c.script());
                byCharacter = byCharacter || qalReportBreaksByCharacter(c.script());
            }
            if (!withoutBlanks && !byCharacter)
                continue;
            QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, run);
            QVector<int> ends;
            for (int to = clusters.toNextBoundary(); to > 0; to = clusters.toNextBoundary())
                ends << to;
            if (!byCharacter) {
                if (ends.size() <= fewClusters)
                    p.words << run;
                continue;
            }
            // A longer label in a script broken between any two characters
            // keeps as many together a line: its chunks count as its words.
            for (int k = 0, from = 0; k < ends.size(); ++k)
                if ((k + 1) % fewClusters == 0 || k + 1 == ends.size()) {
                    p.words << run.mid(from, ends[k] - from);
                    from = ends[k];
                }
        }
    }
    return p;
}

// A cell's needs, rung by rung, its pieces measured by `width` (a text's
// width on one line in the document's fonts) with `margins` beside them.
// Only the longest pieces of each kind are measured, so that a long note
// costs no more than a name. `labelLine`: a label's or a header's.
template <typename Width>
QALColumnNeeds qalReportCellNeeds(const QString& text, bool labelLine, double margins, Width&& width)
{
    const QALReportCellPieces p = qalReportCellPieces(text, labelLine);
    auto widest = [&](QStringList pieces) {
        constexpr int measured = 12;
        const int count = std::min<int>(measured, pieces.size());
        std::partial_sort(pieces.begin(), pieces.begin() + count, pieces.end(),
                          [](const QString& a, const QString& b) { return a.size() > b.size(); });
        double w = 0;
        for (int i = 0; i < count; ++i)
            w = std::max<double>(w, width(pieces[i]));
        return w;
    };
    QALColumnNeeds needs;
    if (p.lines.isEmpty())
        return needs;
    needs[QALTableRung::number] = widest(p.numbers) + margins;
    needs[QALTableRung::numberUnit] = widest(p.numberUnits) + margins;
    needs[QALTableRung::labelWord] = labelLine ? widest(p.words) + margins : 0;
    needs[QALTableRung::word] = widest(p.words) + margins;
    const double line = widest(p.lines) + margins;
    needs[QALTableRung::labelLine] = labelLine ? line : 0;
    needs[QALTableRung::line] = line;
    return needs.climbing();
}
