#include "pdf/layout/qal_pdf_text_layer.h"

#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>

namespace qalpdf {

namespace {

// Qt's own span, around the second pass of a synthesized bold text: an empty
// ActualText there would end ours early, and ours covers both passes.
constexpr char kQtEmptySpan[] = "/Span << /ActualText <> >> BDC";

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

std::optional<Written> readWritten(const QByteArray& pdf)
{
    const int startxref = pdf.lastIndexOf("startxref");
    if (startxref < 0)
        return std::nullopt;
    bool ok = false;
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
    if (!ok || count < 1 || lines.size() < count + 2)
        return std::nullopt;
    Written w;
    std::map<qint64, int> byOffset;
    for (int i = 1; i < count; ++i) {
        const QList<QByteArray> entry = lines[i + 2].trimmed().split(' ');
        if (entry.size() != 3 || entry[2] != "n")
            return std::nullopt;
        const qint64 at = entry[0].toLongLong(&ok);
        if (!ok || at < 0 || at >= xref || byOffset.count(at))
            return std::nullopt;
        if (at == 0)
            continue; // requested, never written
        byOffset[at] = i;
    }
    if (byOffset.empty())
        return std::nullopt;
    for (auto it = byOffset.begin(); it != byOffset.end(); ++it) {
        const auto next = std::next(it);
        w.objects[it->second] = {it->first, next == byOffset.end() ? xref : next->first};
    }
    w.head = pdf.left(byOffset.begin()->first);
    w.trailer = pdf.mid(trailer, startxref - trailer);
    return w;
}

QByteArray objectText(const QByteArray& pdf, const Written& w, int number)
{
    const auto it = w.objects.find(number);
    if (it == w.objects.end())
        return {};
    return pdf.mid(it->second.start, it->second.end - it->second.start);
}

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
    qToBigEndian<quint32>(quint32(std::max(64, deflated.size() * 4)), framed.data());
    framed += deflated;
    return qUncompress(framed);
}

QByteArray deflate(const QByteArray& plain)
{
    return qCompress(plain).mid(4);
}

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
std::optional<QByteArray> wrapItems(const QByteArray& content, const PageSpans& spans, QString* why)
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
        i = et + 1;
    }
    int expected = 0;
    for (const TextSpan& s : spans)
        expected += s.items;
    if (expected != items.size()) {
        *why = QStringLiteral("%1 text items drawn, %2 written").arg(expected).arg(items.size());
        return std::nullopt;
    }
    QVector<QByteArray> before(lines.size() + 1);
    QVector<bool> dropped(lines.size(), false);
    int item = 0;
    for (const TextSpan& s : spans) {
        if (s.items == 0)
            continue;
        const Range first = items[item];
        const Range last = items[item + s.items - 1];
        before[first.bt] += actualText(s.text);
        before[last.et + 1] += "EMC\n";
        for (int i = first.bt; i <= last.et; ++i) {
            if (lines[i] == kQtEmptySpan) {
                dropped[i] = true;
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
    auto fail = [&](const QString& r) {
        all = false;
        if (reason.isEmpty())
            reason = r;
    };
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
    if (kids.size() != pages.size()) {
        fail(QStringLiteral("%1 pages drawn, %2 written").arg(pages.size()).arg(kids.size()));
        return finish(pdf);
    }

    std::map<int, QByteArray> replaced; // object number -> new object text
    static const QRegularExpression lengthRef(QStringLiteral("/Length\\s+(\\d+)\\s+0\\s+R"));
    for (int p = 0; p < pages.size(); ++p) {
        bool any = false;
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
        const int lengthObject = length.captured(1).toInt();
        bool ok = false;
        const QByteArray lengthText = objectText(pdf, *w, lengthObject);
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
        QString pageWhy;
        const std::optional<QByteArray> wrapped = wrapItems(content, pages[p], &pageWhy);
        if (!wrapped) {
            fail(QStringLiteral("page %1: %2").arg(p + 1).arg(pageWhy));
            continue;
        }
        const QByteArray data = deflate(*wrapped);
        replaced[contents[0]] = object.left(dataAt) + data + object.mid(dataAt + dataLength);
        replaced[lengthObject] = QByteArray::number(lengthObject) + " 0 obj\n" + QByteArray::number(data.size())
                                 + "\nendobj\n";
    }
    if (replaced.empty())
        return finish(pdf);

    // Written again object by object, in the same order, with the table of
    // their new offsets.
    QByteArray out = w->head;
    out.reserve(pdf.size() + pdf.size() / 8);
    std::map<qint64, int> order;
    for (const auto& [number, o] : w->objects)
        order[o.start] = number;
    std::map<int, qint64> offsets;
    for (const auto& [start, number] : order) {
        offsets[number] = out.size();
        const auto r = replaced.find(number);
        out += r != replaced.end() ? r->second : objectText(pdf, *w, number);
    }
    const qint64 xref = out.size();
    const int count = w->objects.rbegin()->first + 1;
    out += "xref\n0 " + QByteArray::number(count) + "\n0000000000 65535 f \n";
    for (int i = 1; i < count; ++i) {
        const auto o = offsets.find(i);
        out += o == offsets.end() ? QByteArray("0000000000 65535 f \n")
                                  : QByteArray::number(o->second).rightJustified(10, '0') + " 00000 n \n";
    }
    out += w->trailer;
    out += "startxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return finish(out);
}

} // namespace qalpdf
