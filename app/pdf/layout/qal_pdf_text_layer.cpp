/*
 * Rewrites a finished PDF held in memory so that its text reads back as it was drawn.
 * withActualText splits the file into numbered objects, walks from the trailer to the page
 * objects, inflates a page's content and lets wrapItems add the spans and swap glyph codes. The
 * codes come from one FontCodes per font object, shared by the pages, so the fonts' text maps,
 * widths and glyph maps can only be written after the last page. Changed objects gather by number,
 * and the last step writes the whole file again with new offsets. Parsing relies on the exact text
 * layout the writer produces; where it differs, the page, font or document keeps its old form.
 */
#include "pdf/layout/qal_pdf_text_layer.h"

#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <optional>

namespace qalpdf {

namespace {

// Qt's own span, around the second pass of a synthesized bold text: an empty
// ActualText there would end ours early, and ours covers both passes.
constexpr char kQtEmptySpan[] = "/Span << /ActualText <> >> BDC";

// A half-open byte range in the buffer given to readWritten. The offsets hold for that buffer
// alone, not for the rewritten output, where objects move.
struct Object {
    qint64 start = 0;
    qint64 end = 0; // one past the object's last byte
};

// A document as QPdfWriter writes it: objects one after the other, one
// cross-reference table, the trailer.
struct Written {
    QByteArray head; // before the first object
    std::map<int, Object> objects; // by number
    QByteArray trailer; // from "trailer" up to "startxref"
};

// Reads from the tail: the startxref number leads to the table, and the table to the objects. An
// object's end is not searched for but taken from where the next one starts, so stray bytes
// between two objects stay with the first.
std::optional<Written> readWritten(const QByteArray& pdf)
{
    const int startxref = pdf.lastIndexOf("startxref");
    if (startxref < 0)
        return std::nullopt;
    bool ok = false;
    // Skips the nine letters of the keyword; trimming first drops the line break, so
    // "\n12345\n%%EOF" gives 12345.
    const qint64 xref = pdf.mid(startxref + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    if (!ok || xref <= 0 || xref >= startxref || !pdf.mid(xref).startsWith("xref"))
        return std::nullopt;
    const int trailer = pdf.indexOf("trailer", int(xref));
    if (trailer < 0 || trailer > startxref)
        return std::nullopt;
    // One subsection from object 0: "0 n" then n entries of 20 bytes.
    const QList<QByteArray> lines = pdf.mid(xref, trailer - xref).split('\n');
    if (lines.size() < 2)
        return std::nullopt;
    const QList<QByteArray> section = lines[1].trimmed().split(' ');
    if (section.size() != 2 || section[0] != "0")
        return std::nullopt;
    const int count = section[1].toInt(&ok);
    // The pieces are "xref", "0 n" and then the entries, so entry i sits at lines[i + 2], and n
    // entries need at least n + 2 pieces.
    if (!ok || count < 1 || lines.size() < count + 2)
        return std::nullopt;
    Written w;
    std::map<qint64, int> byOffset;
    // Starts at 1 because entry 0 is the head of the free list and has no object behind it.
    for (int i = 1; i < count; ++i) {
        const QList<QByteArray> entry = lines[i + 2].trimmed().split(' ');
        // An entry trims to three fields, as in "0000000015 00000 n". A free entry past number 0
        // makes the whole document count as not readable.
        if (entry.size() != 3 || entry[2] != "n")
            return std::nullopt;
        const qint64 at = entry[0].toLongLong(&ok);
        // Two objects at one offset are refused: a map keyed by offset would lose one of them, and
        // its range would be empty.
        if (!ok || at < 0 || at >= xref || byOffset.count(at))
            return std::nullopt;
        if (at == 0)
            continue; // requested, never written
        byOffset[at] = i;
    }
    if (byOffset.empty())
        return std::nullopt;
    // Walking by offset rather than by number makes the neighbour in the map the neighbour in the
    // file; the last object ends where the table begins.
    for (auto it = byOffset.begin(); it != byOffset.end(); ++it) {
        const auto next = std::next(it);
        w.objects[it->second] = {it->first, next == byOffset.end() ? xref : next->first};
    }
    w.head = pdf.left(byOffset.begin()->first);
    w.trailer = pdf.mid(trailer, startxref - trailer);
    return w;
}

// An unknown number gives empty text, and references() finds nothing in that, so a broken link
// shows up at the caller's check on the count of references.
QByteArray objectText(const QByteArray& pdf, const Written& w, int number)
{
    const auto it = w.objects.find(number);
    if (it == w.objects.end())
        return {};
    return pdf.mid(it->second.start, it->second.end - it->second.start);
}

// Object numbers that follow the first occurrence of the key, either one reference or a bracketed
// list: "/Root 1 0 R" gives 1, "/Kids [4 0 R 9 0 R]" gives 4 and 9. Only generation 0 matches. An
// absent key gives an empty list.
QVector<int> references(const QByteArray& text, const char* key)
{
    QVector<int> out;
    const int at = text.indexOf(key);
    if (at < 0)
        return out;
    QByteArray rest = text.mid(at + int(qstrlen(key)));
    if (rest.trimmed().startsWith('[')) {
        rest = rest.left(rest.indexOf(']'));
    } else {
        // Cut after the first reference, or those of later keys in the same dictionary would be
        // taken as well.
        rest = rest.left(rest.indexOf('R') + 1);
    }
    static const QRegularExpression ref(QStringLiteral("(\\d+)\\s+0\\s+R"));
    auto matches = ref.globalMatch(QString::fromLatin1(rest));
    while (matches.hasNext())
        out << matches.next().captured(1).toInt();
    return out;
}

QByteArray inflate(const QByteArray& deflated)
{
    // qUncompress wants the size first; it is a hint that grows when short.
    QByteArray framed(4, '\0');
    // The size goes in big-endian: 1000 packed bytes give a hint of 4000, and tiny input gets at
    // least 64.
    qToBigEndian<quint32>(quint32(std::max(64, deflated.size() * 4)), framed.data());
    framed += deflated;
    return qUncompress(framed);
}

// qCompress puts a four-byte size before the zlib data. A FlateDecode stream must start with the
// zlib data itself, so those bytes are cut off.
QByteArray deflate(const QByteArray& plain)
{
    return qCompress(plain).mid(4);
}

// Works on UTF-16 units, so a character outside the basic plane comes out as its two surrogates:
// U+1F600 becomes D83DDE00. No byte order mark is added, as text map entries have none.
QByteArray utf16Hex(const QString& text)
{
    QByteArray utf16be;
    for (QChar c : text) {
        utf16be += char(c.unicode() >> 8);
        utf16be += char(c.unicode() & 0xff);
    }
    return utf16be.toHex().toUpper();
}

// The stream of an object as QPdfEngine writes a short one: its length in
// the dictionary, the bytes unfiltered.
std::optional<QByteArray> plainStream(const QByteArray& object)
{
    static const QRegularExpression length(QStringLiteral("^\\d+ 0 obj\\n<<\\s*/Length (\\d+)\\s*>>\\nstream\\n"));
    // Latin-1 turns each byte into one character, so the end of the match is also a byte offset
    // into the object. A dictionary with any other entry, such as a filter, does not match and
    // gives nullopt.
    const QRegularExpressionMatch m = length.match(QString::fromLatin1(object.left(64)));
    if (!m.hasMatch())
        return std::nullopt;
    const int at = m.capturedEnd();
    const int size = m.captured(1).toInt();
    if (at + size > object.size())
        return std::nullopt;
    return object.mid(at, size);
}

// The length is measured from the data here, and the line break before "endstream" is not part of
// it. With an empty dictionary argument the result is again a form plainStream can read.
QByteArray streamObject(int number, const QByteArray& dictionary, const QByteArray& data)
{
    return QByteArray::number(number) + " 0 obj\n<<" + dictionary + " /Length " + QByteArray::number(data.size())
           + " >>\nstream\n" + data + "\nendstream\nendobj\n";
}

// The text map entries of a CMap: codes to the UTF-16 they read as.
std::map<int, QString> readTextMap(const QByteArray& cmap)
{
    std::map<int, QString> out;
    // Everything but hex strings, brackets and the four block keywords is skipped, so the
    // surrounding PostScript needs no parsing.
    static const QRegularExpression hex(QStringLiteral("<([0-9A-Fa-f]*)>|\\[|\\]|(beginbfchar|endbfchar|beginbfrange|endbfrange)"));
    auto text = [](const QString& h) {
        const QByteArray bytes = QByteArray::fromHex(h.toLatin1());
        QString t;
        for (int i = 0; i + 1 < bytes.size(); i += 2)
            t += QChar(ushort((uchar(bytes[i]) << 8) | uchar(bytes[i + 1])));
        return t;
    };
    enum class In { none, chars, ranges } in = In::none;
    QStringList tokens;
    auto matches = hex.globalMatch(QString::fromLatin1(cmap));
    auto flush = [&] {
        // Tokens pair up as code and text: <0003> <0041> makes code 3 read as "A". A last code
        // without a text is ignored. Ranges are stored as soon as they are whole, so only their
        // leftovers are cleared here.
        if (in == In::chars) {
            for (int i = 0; i + 1 < tokens.size(); i += 2)
                out[tokens[i].toInt(nullptr, 16)] = text(tokens[i + 1]);
        }
        tokens.clear();
    };
    while (matches.hasNext()) {
        const QRegularExpressionMatch m = matches.next();
        const QString word = m.captured(2);
        if (word == QLatin1String("beginbfchar") || word == QLatin1String("beginbfrange")) {
            in = word == QLatin1String("beginbfchar") ? In::chars : In::ranges;
            tokens.clear();
            continue;
        }
        if (!word.isEmpty()) {
            flush();
            in = In::none;
            continue;
        }
        // Hex strings outside a block, such as the codespace bounds, are gathered here too, but
        // the next block keyword clears them before they could be taken for entries.
        if (in != In::ranges) {
            tokens << m.captured(1);
            continue;
        }
        // A range: "<low> <high> <first>" or "<low> <high> [<each> ...]".
        if (m.captured(0) == QLatin1String("[")) {
            // The bracket is kept as the third token, so the listed texts start at index 3 and the
            // three-token form below does not fire on them.
            tokens << QStringLiteral("[");
            continue;
        }
        if (m.captured(0) == QLatin1String("]")) {
            if (tokens.size() >= 3 && tokens[2] == QLatin1String("[")) {
                const int low = tokens[0].toInt(nullptr, 16);
                for (int i = 3; i < tokens.size(); ++i)
                    out[low + i - 3] = text(tokens[i]);
            }
            tokens.clear();
            continue;
        }
        tokens << m.captured(1);
        if (tokens.size() == 3 && tokens[2] != QLatin1String("[")) {
            const int low = tokens[0].toInt(nullptr, 16);
            const int high = tokens[1].toInt(nullptr, 16);
            QString first = text(tokens[2]);
            // Only the last UTF-16 unit counts up: <0005> <0007> <0041> gives 5 "A", 6 "B" and 7
            // "C". The bound on c - low stops a damaged range from running past 65536 entries.
            for (int c = low; c <= high && c - low < 0x10000 && !first.isEmpty(); ++c) {
                out[c] = first;
                first.back() = QChar(ushort(first.back().unicode() + 1));
            }
            tokens.clear();
        }
    }
    // Saves the pairs of a bfchar block whose end keyword never came.
    flush();
    return out;
}

// Writes single-code entries only, so ranges that readTextMap took in come out spelled out. With
// 250 entries the blocks hold 100, 100 and 50; an empty map gets no block at all.
QByteArray writeTextMap(const std::map<int, QString>& map)
{
    QByteArray out = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                     "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // At most 100 entries to a block.
    auto it = map.begin();
    while (it != map.end()) {
        QByteArray block;
        int n = 0;
        for (; it != map.end() && n < 100; ++it, ++n)
            block += "<" + QByteArray::number(it->first, 16).rightJustified(4, '0').toUpper() + "> <"
                     + utf16Hex(it->second) + ">\n";
        out += QByteArray::number(n) + " beginbfchar\n" + block + "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

// The codes of one embedded font as QPdfEngine writes it (Type0, Identity-H,
// a TrueType subset whose codes are its glyphs): a glyph keeps its code for
// the first characters it was drawn for, and takes a further code, mapped to
// the same glyph, for each other text.
struct FontCodes {
    // Set as the last step of fontAt. While it is false, other fields may already be filled in
    // part, so users of this struct test it first.
    bool valid = false;
    int type0 = 0;
    int cidFont = 0;
    int toUnicode = 0;
    int cidSet = 0; // 0 when none
    // Also the first number free for a further code. It must be final before code() is first
    // called: raising it later would number new codes over those already in page contents.
    int glyphs = 0; // codes the writer used
    std::map<int, int> widths; // by code, as the writer gave them
    std::map<int, QString> first; // code -> the text it was first drawn for
    // Its size is the counter for new codes, so entries must not be removed.
    std::map<std::pair<int, QString>, int> further; // (glyph, text) -> code
    std::map<int, int> glyphOf; // further code -> glyph

    // With glyphs at 40, glyph 5 drawn for one text keeps code 5; drawn for a second text it gets
    // 40, and gets 40 again whenever that text returns. The next new pair, of this or another
    // glyph, gets 41. The caller must make sure that glyph is below glyphs.
    int code(int glyph, const QString& text)
    {
        const auto f = first.find(glyph);
        if (f == first.end()) {
            first[glyph] = text;
            return glyph;
        }
        if (f->second == text)
            return glyph;
        const auto known = further.find({glyph, text});
        if (known != further.end())
            return known->second;
        const int c = glyphs + int(further.size());
        // Codes are shown with four hex digits, so 0xFFFF is the highest that can be written.
        if (c > 0xFFFF)
            return glyph; // no code left: ActualText still reads it
        further[{glyph, text}] = c;
        glyphOf[c] = glyph;
        return c;
    }
};

// "3 [500 600] 10 12 750" gives 500 for code 3, 600 for 4, and 750 for 10 to 12. Fractions are cut
// off. The outer brackets must be gone already, since a bracket is accepted only after exactly one
// number; otherwise the result is empty, which the caller takes as unreadable.
std::map<int, int> readWidths(const QByteArray& array)
{
    // "c [w w ...]" or "c_first c_last w", repeated.
    std::map<int, int> out;
    static const QRegularExpression token(QStringLiteral("\\[|\\]|-?\\d+(?:\\.\\d+)?"));
    QVector<int> head;
    bool inList = false;
    int next = 0;
    auto matches = token.globalMatch(QString::fromLatin1(array));
    while (matches.hasNext()) {
        const QString t = matches.next().captured(0);
        if (t == QLatin1String("[")) {
            if (head.size() != 1)
                return {};
            inList = true;
            next = head[0];
            head.clear();
        } else if (t == QLatin1String("]")) {
            inList = false;
        } else if (inList) {
            out[next++] = int(t.toDouble());
        } else {
            head << int(t.toDouble());
            if (head.size() == 3) {
                for (int c = head[0]; c <= head[1] && c - head[0] < 0x10000; ++c)
                    out[c] = head[2];
                head.clear();
            }
        }
    }
    return out;
}

// Returns a whole content line with its line break, ready to stand before a "BT" line. FEFF marks
// the string as big-endian UTF-16, and the hex form spares escaping brackets and backslashes.
QByteArray actualText(const QString& text)
{
    QByteArray utf16be;
    for (QChar c : text) {
        // A tab reads as the gap it makes.
        const ushort u = c == QLatin1Char('\t') ? ushort(' ') : c.unicode();
        utf16be += char(u >> 8);
        utf16be += char(u & 0xff);
    }
    return "/Span <</ActualText <FEFF" + utf16be.toHex().toUpper() + ">>> BDC\n";
}

// The page content with its text items grouped into the spans; nullopt when
// it does not hold as many text items as the spans were drawn with. A span
// opens before its first text object and closes after its last one, inside
// the graphics state of its items: a reader takes the span's text in the font
// and text matrix in force where it closes.
// Gives the code that shows `glyph` of a font (by resource name) as `text`;
// the code drawn when the font is not one whose codes can be given.
using Recode = std::function<int(const QByteArray& font, int glyph, const QString& text)>;

// An item's glyphs shown with the codes their texts give: QPdfEngine writes
// each glyph as "dx dy Td <code> Tj", all of them once more for a bold drawn
// by a second pass. An item whose glyphs are not the ones drawn stays.
void recodeItem(QVector<QByteArray>& lines, int bt, int et, const QVector<std::optional<QString>>& texts,
                const Recode& recode)
{
    static const QRegularExpression font(QStringLiteral("^/(\\S+) \\S+ Tf"));
    // Captures the parts around the code, so that a changed line keeps its position operands byte
    // for byte.
    static const QRegularExpression shown(QStringLiteral("^(.* Td <)([0-9A-Fa-f]{4})(> Tj)$"));
    QByteArray fontName;
    QVector<int> at;
    for (int i = bt; i <= et; ++i) {
        const QString line = QString::fromLatin1(lines[i]);
        const QRegularExpressionMatch f = font.match(line);
        if (f.hasMatch()) {
            fontName = f.captured(1).toLatin1();
            continue;
        }
        if (shown.match(line).hasMatch())
            at << i;
    }
    // Six shown glyphs for three texts are two passes and are accepted; four for three do not fit,
    // and the item keeps its codes. The test for empty texts also keeps the remainder from
    // dividing by zero.
    if (fontName.isEmpty() || texts.isEmpty() || at.size() % texts.size() != 0)
        return;
    for (int k = 0; k < at.size(); ++k) {
        // The remainder starts the texts over for the second pass, so both passes of a bold glyph
        // get the same code.
        const std::optional<QString>& text = texts[k % texts.size()];
        if (!text)
            continue;
        const QRegularExpressionMatch m = shown.match(QString::fromLatin1(lines[at[k]]));
        const int glyph = m.captured(2).toInt(nullptr, 16);
        const int code = recode(fontName, glyph, *text);
        // The line is replaced in place and none is added, so the line numbers wrapItems holds for
        // its items stay right.
        if (code != glyph)
            lines[at[k]] = m.captured(1).toLatin1() + QByteArray::number(code, 16).rightJustified(4, '0').toUpper()
                           + m.captured(3).toLatin1();
    }
}

// Finds the text items first, compares their count with the spans, and only then edits. Both
// refusals come before the first call to recode, so a page that is left alone has taken no code
// from a font. Insertions go to `before` and removals to `dropped`, applied at the very end,
// because the items are known by line number and the numbers must not shift.
std::optional<QByteArray> wrapItems(const QByteArray& content, const PageSpans& spans, const Recode& recode,
                                    QString* why)
{
    struct Range {
        int bt;
        int et;
    };
    QVector<QByteArray> lines;
    for (const QByteArray& l : content.split('\n'))
        lines << l;
    QVector<Range> items;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i] != "BT")
            continue;
        int et = i + 1;
        while (et < lines.size() && lines[et] != "ET")
            ++et;
        // As QPdfEngine writes a text item: "q", its brush, the text object, "Q".
        if (et + 1 >= lines.size() || lines[et + 1] != "Q") {
            *why = QStringLiteral("text item %1 not closed as written").arg(items.size());
            return std::nullopt;
        }
        items.push_back({i, et});
        // Goes on after the "Q" that closes this item.
        i = et + 1;
    }
    int expected = 0;
    for (const TextSpan& s : spans)
        expected += s.items;
    // Spans find their items by count alone, so one item too many or too few would put the
    // following texts on the wrong glyphs.
    if (expected != items.size()) {
        *why = QStringLiteral("%1 text items drawn, %2 written").arg(expected).arg(items.size());
        return std::nullopt;
    }
    QVector<QByteArray> before(lines.size() + 1);
    QVector<bool> dropped(lines.size(), false);
    int item = 0;
    for (const TextSpan& s : spans) {
        // A text that drew nothing has no first or last item; going on would index the item before
        // it.
        if (s.items == 0)
            continue;
        // Done for texts without a span too: there the font's text map is what carries the
        // characters.
        for (int k = 0; k < s.items && k < s.glyphTexts.size(); ++k)
            recodeItem(lines, items[item + k].bt, items[item + k].et, s.glyphTexts[k], recode);
        if (!s.spanned) {
            item += s.items;
            continue;
        }
        const Range first = items[item];
        const Range last = items[item + s.items - 1];
        // The line after "ET" is the item's "Q", so one item becomes: q, brush, BDC, BT ... ET,
        // EMC, Q. With several items the span opens in the first group and closes in the last.
        before[first.bt] += actualText(s.text);
        before[last.et + 1] += "EMC\n";
        for (int i = first.bt; i <= last.et; ++i) {
            if (lines[i] == kQtEmptySpan) {
                dropped[i] = true;
                // The next EMC belongs to the dropped opening and goes with it; left in, it would
                // close our span too soon.
                for (int j = i + 1; j <= last.et; ++j) {
                    if (lines[j] == "EMC") {
                        dropped[j] = true;
                        break;
                    }
                }
            }
        }
        item += s.items;
    }
    QByteArray out;
    out.reserve(content.size() + content.size() / 2);
    for (int i = 0; i < lines.size(); ++i) {
        out += before[i];
        if (dropped[i])
            continue;
        out += lines[i];
        // The last piece of the split had no line break after it and gets none, so content without
        // edits would join to the same bytes.
        if (i + 1 < lines.size())
            out += '\n';
    }
    if (!before[lines.size()].isEmpty()) {
        if (!out.endsWith('\n'))
            out += '\n';
        out += before[lines.size()];
    }
    return out;
}

} // namespace

QByteArray withActualText(const QByteArray& pdf, const QVector<PageSpans>& pages, bool* complete, QString* why)
{
    QString reason;
    bool all = true;
    // Keeps the first reason only. Later pages are still tried, so the result may hold some pages
    // rewritten and others as they were.
    auto fail = [&](const QString& r) {
        all = false;
        if (reason.isEmpty())
            reason = r;
    };
    // The common way out, which fills the two optional results; either pointer may be null.
    auto finish = [&](const QByteArray& out) {
        if (complete)
            *complete = all;
        if (why)
            *why = reason;
        return out;
    };
    const std::optional<Written> w = readWritten(pdf);
    if (!w) {
        fail(QStringLiteral("not read as written"));
        return finish(pdf);
    }
    const QVector<int> roots = references(w->trailer, "/Root");
    const QVector<int> pagesRoot = roots.isEmpty() ? QVector<int>() : references(objectText(pdf, *w, roots[0]), "/Pages");
    const QVector<int> kids = pagesRoot.isEmpty() ? QVector<int>() : references(objectText(pdf, *w, pagesRoot[0]), "/Kids");
    // The kids are taken as the pages themselves, a nested page tree is not followed. A link that
    // broke on the way from the trailer also ends here, as 0 pages written.
    if (kids.size() != pages.size()) {
        fail(QStringLiteral("%1 pages drawn, %2 written").arg(pages.size()).arg(kids.size()));
        return finish(pdf);
    }

    std::map<int, QByteArray> replaced; // object number -> new object text
    std::map<int, FontCodes> fonts; // by their Type0 object
    // Reads a font on first use and remembers it. The entry goes into the map before the checks,
    // so a font that fails one stays there as not valid and is not read again. The returned
    // reference stays good while other fonts are added, as std::map does not move its elements.
    auto fontAt = [&](int number) -> FontCodes& {
        const auto known = fonts.find(number);
        if (known != fonts.end())
            return known->second;
        FontCodes& f = fonts[number];
        const QByteArray type0 = objectText(pdf, *w, number);
        const QVector<int> descendants = references(type0, "/DescendantFonts");
        const QVector<int> toUnicode = references(type0, "/ToUnicode");
        if (!type0.contains("/Subtype /Type0") || !type0.contains("/Encoding /Identity-H") || descendants.size() != 1
            || toUnicode.size() != 1)
            return f;
        const QByteArray cidFont = objectText(pdf, *w, descendants[0]);
        const std::optional<QByteArray> textMap = plainStream(objectText(pdf, *w, toUnicode[0]));
        if (!cidFont.contains("/Subtype /CIDFontType2") || !cidFont.contains("/CIDToGIDMap /Identity") || !textMap)
            return f;
        // Widths as an array, or one width for all glyphs.
        const int widthsAt = cidFont.indexOf("/W [");
        if (widthsAt >= 0) {
            const int widthsEnd = cidFont.lastIndexOf(']');
            // Cuts out what lies between the brackets of the widths array. The last "]" of the
            // object is taken as its end, here and where new widths are inserted.
            f.widths = readWidths(cidFont.mid(widthsAt + 4, widthsEnd - widthsAt - 4));
            if (f.widths.empty())
                return f;
            f.glyphs = f.widths.rbegin()->first + 1;
        } else if (!cidFont.contains("/DW ")) {
            return f;
        }
        const QVector<int> descriptor = references(cidFont, "/FontDescriptor");
        const QVector<int> cidSet =
            descriptor.size() == 1 ? references(objectText(pdf, *w, descriptor[0]), "/CIDSet") : QVector<int>();
        const std::optional<QByteArray> bits =
            cidSet.size() == 1 ? plainStream(objectText(pdf, *w, cidSet[0])) : std::nullopt;
        f.cidSet = bits ? cidSet[0] : 0;
        // Codes are the subset's glyphs: past every glyph the font names.
        if (bits) {
            // Looks from the last bit down for the highest one set, high bit of a byte first:
            // bytes FF C0 have bit 9 as their highest, so glyphs becomes 10. Stopping at the
            // present value means it can only grow.
            for (int c = bits->size() * 8 - 1; c >= f.glyphs; --c) {
                if (uchar(bits->at(c / 8)) & (0x80 >> (c % 8))) {
                    f.glyphs = c + 1;
                    break;
                }
            }
        }
        const std::map<int, QString> mapped = readTextMap(*textMap);
        if (!mapped.empty())
            f.glyphs = std::max(f.glyphs, mapped.rbegin()->first + 1);
        // Without a known code, further codes would start at 0 and fall on the glyphs' own.
        if (f.glyphs == 0)
            return f;
        f.type0 = number;
        f.cidFont = descendants[0];
        f.toUnicode = toUnicode[0];
        f.valid = true;
        return f;
    };
    static const QRegularExpression lengthRef(QStringLiteral("/Length\\s+(\\d+)\\s+0\\s+R"));
    for (int p = 0; p < pages.size(); ++p) {
        bool any = false;
        // A page with no text drawn is passed over before its content is looked at, so its form
        // cannot count as a failure.
        for (const TextSpan& s : pages[p])
            any = any || s.items > 0;
        if (!any)
            continue;
        const QVector<int> contents = references(objectText(pdf, *w, kids[p]), "/Contents");
        if (contents.size() != 1) {
            fail(QStringLiteral("page %1: no single content stream").arg(p + 1));
            continue;
        }
        const QByteArray object = objectText(pdf, *w, contents[0]);
        const int streamAt = object.indexOf("stream\n");
        const QRegularExpressionMatch length = lengthRef.match(QString::fromLatin1(object.left(std::max(streamAt, 0))));
        if (streamAt < 0 || !length.hasMatch() || !object.left(streamAt).contains("/FlateDecode")) {
            fail(QStringLiteral("page %1: content not as written").arg(p + 1));
            continue;
        }
        // The stream's length is an object of its own, which has to be replaced together with the
        // content, since the packed size changes.
        const int lengthObject = length.captured(1).toInt();
        bool ok = false;
        const QByteArray lengthText = objectText(pdf, *w, lengthObject);
        // From "8 0 obj\n1234\nendobj" this takes 1234.
        const int dataLength = lengthText.mid(lengthText.indexOf("obj") + 3).trimmed().split('\n').value(0).toInt(&ok);
        const int dataAt = streamAt + 7;
        if (!ok || dataLength < 0 || dataAt + dataLength > object.size()) {
            fail(QStringLiteral("page %1: content length not as written").arg(p + 1));
            continue;
        }
        const QByteArray content = inflate(object.mid(dataAt, dataLength));
        if (content.isEmpty()) {
            fail(QStringLiteral("page %1: content not inflated").arg(p + 1));
            continue;
        }
        // The page's fonts by resource name.
        std::map<QByteArray, int> pageFonts;
        const QByteArray page = objectText(pdf, *w, kids[p]);
        const QVector<int> resources = references(page, "/Resources");
        // Resources are an object of their own or stand in the page's dictionary; in the second
        // case the page text is searched.
        const QByteArray resourceText = resources.size() == 1 ? objectText(pdf, *w, resources[0]) : page;
        const int fontsAt = resourceText.indexOf("/Font");
        if (fontsAt >= 0) {
            // An entry "/F7 7 0 R" maps the name F7 to object 7. Names are kept per page, while
            // the FontCodes behind them are kept per object, so two pages may name the same font
            // differently.
            const QByteArray dictionary = resourceText.mid(fontsAt + 5, resourceText.indexOf(">>", fontsAt) - fontsAt - 5);
            static const QRegularExpression entry(QStringLiteral("/(\\S+)\\s+(\\d+)\\s+0\\s+R"));
            auto entries = entry.globalMatch(QString::fromLatin1(dictionary));
            while (entries.hasNext()) {
                const QRegularExpressionMatch m = entries.next();
                pageFonts[m.captured(1).toLatin1()] = m.captured(2).toInt();
            }
        }
        // Unknown names, fonts that are not valid and codes at or past glyphs come back unchanged,
        // which wrapItems takes as nothing to rewrite. The last test keeps drawn codes apart from
        // the further ones numbered from there.
        const Recode recode = [&](const QByteArray& name, int glyph, const QString& text) {
            const auto it = pageFonts.find(name);
            if (it == pageFonts.end())
                return glyph;
            FontCodes& f = fontAt(it->second);
            return f.valid && glyph < f.glyphs ? f.code(glyph, text) : glyph;
        };
        QString pageWhy;
        const std::optional<QByteArray> wrapped = wrapItems(content, pages[p], recode, &pageWhy);
        if (!wrapped) {
            fail(QStringLiteral("page %1: %2").arg(p + 1).arg(pageWhy));
            continue;
        }
        const QByteArray data = deflate(*wrapped);
        // Only the packed bytes are exchanged; the dictionary before them and the end of the
        // stream stay as they were.
        replaced[contents[0]] = object.left(dataAt) + data + object.mid(dataAt + dataLength);
        replaced[lengthObject] = QByteArray::number(lengthObject) + " 0 obj\n" + QByteArray::number(data.size())
                                 + "\nendobj\n";
    }

    // Each font's text map written from the texts drawn with it; a glyph
    // drawn for more than one text is reached by its further codes through
    // a code-to-glyph map, with the glyph's width.
    int nextObject = w->objects.rbegin()->first + 1;
    std::map<int, QByteArray> added;
    for (const auto& entry : fonts) {
        const FontCodes& f = entry.second;
        // No text was recorded for this font, so its objects are copied as they are.
        if (!f.valid || f.first.empty())
            continue;
        // Starts from the writer's map, so codes drawn without a known text keep their entry, and
        // lays the drawn texts over it. The stream can be read without a check because a valid
        // font has passed the same reading in fontAt.
        std::map<int, QString> map = readTextMap(*plainStream(objectText(pdf, *w, f.toUnicode)));
        for (const auto& [code, text] : f.first)
            map[code] = text;
        for (const auto& [key, code] : f.further)
            map[code] = key.second;
        replaced[f.toUnicode] = streamObject(f.toUnicode, QByteArray(), writeTextMap(map));
        // With no further codes, a code still equals its glyph, and the identity map and the
        // widths hold.
        if (f.further.empty())
            continue;
        const int codes = f.glyphs + int(f.further.size());
        QByteArray glyphOf;
        // Two bytes per code, high byte first. With glyphs at 40 and code 40 standing for glyph 5,
        // bytes 80 and 81 are 00 05. Further codes have no gaps, so at() finds each one.
        for (int c = 0; c < codes; ++c) {
            const int glyph = c < f.glyphs ? c : f.glyphOf.at(c);
            glyphOf += char(glyph >> 8);
            glyphOf += char(glyph & 0xff);
        }
        const int mapObject = nextObject++;
        added[mapObject] = streamObject(mapObject, " /Filter /FlateDecode", deflate(glyphOf));
        QByteArray cidFont = objectText(pdf, *w, f.cidFont);
        if (!f.widths.empty()) {
            // A glyph the array leaves out has the default width, as before.
            QByteArray widths;
            // Adds entries such as "40 [500]" for the further codes. They are above any code in
            // the writer's array and come in rising order, so the array stays sorted.
            for (const auto& [code, glyph] : f.glyphOf) {
                const auto width = f.widths.find(glyph);
                if (width != f.widths.end())
                    widths += QByteArray::number(code) + " [" + QByteArray::number(width->second) + "]\n";
            }
            cidFont.insert(cidFont.lastIndexOf(']'), widths);
        }
        cidFont.replace("/CIDToGIDMap /Identity", "/CIDToGIDMap " + QByteArray::number(mapObject) + " 0 R");
        replaced[f.cidFont] = cidFont;
        if (f.cidSet) {
            QByteArray bits = *plainStream(objectText(pdf, *w, f.cidSet));
            // Grows the bit set to hold the further codes and sets their bits: with glyphs at 40
            // and codes at 42 it takes 6 bytes, and the last becomes C0.
            bits.append(std::max(0, (codes + 7) / 8 - bits.size()), '\0');
            for (int c = f.glyphs; c < codes; ++c)
                bits[c / 8] = char(uchar(bits[c / 8]) | (0x80 >> (c % 8)));
            replaced[f.cidSet] = streamObject(f.cidSet, QByteArray(), bits);
        }
    }

    // Nothing changed, so the very bytes that came in go out, whether or not a page failed.
    if (replaced.empty())
        return finish(pdf);

    // Written again object by object, in the same order, with the table of
    // their new offsets.
    QByteArray out = w->head;
    out.reserve(pdf.size() + pdf.size() / 8);
    // The objects are keyed by number; this sorts them by their old position.
    std::map<qint64, int> order;
    for (const auto& [number, o] : w->objects)
        order[o.start] = number;
    std::map<int, qint64> offsets;
    for (const auto& [start, number] : order) {
        // Taken before the object is appended, so it is the offset of its first byte.
        offsets[number] = out.size();
        const auto r = replaced.find(number);
        out += r != replaced.end() ? r->second : objectText(pdf, *w, number);
    }
    for (const auto& [number, text] : added) {
        offsets[number] = out.size();
        out += text;
    }
    const qint64 xref = out.size();
    const int count = nextObject;
    out += "xref\n0 " + QByteArray::number(count) + "\n0000000000 65535 f \n";
    // An entry must be exactly 20 bytes, line end included, because readers find entry i by
    // multiplication. Numbers without an object get a free entry, so those after them keep their
    // place.
    for (int i = 1; i < count; ++i) {
        const auto o = offsets.find(i);
        out += o == offsets.end() ? QByteArray("0000000000 65535 f \n")
                                  : QByteArray::number(o->second).rightJustified(10, '0') + " 00000 n \n";
    }
    static const QRegularExpression size(QStringLiteral("/Size \\d+"));
    // Size must be one more than the highest object number, which rose with each glyph map added.
    // The rest of the trailer is carried over.
    out += QString::fromLatin1(w->trailer).replace(size, QStringLiteral("/Size %1").arg(count)).toLatin1();
    out += "startxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return finish(out);
}

} // namespace qalpdf
