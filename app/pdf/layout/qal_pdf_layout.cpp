#include "pdf/layout/qal_pdf_layout.h"

#include "pdf/qal_column_widths.h"
#include "pdf/qal_report_text.h"
#include "utils/qal_logger.h"
#include "utils/picture/qal_picture_reader.h"

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <map>
#include <optional>

namespace qalpdf {

struct LayoutContext::LineMetrics {
    qreal width = 0;
    qreal height = 0;
    qreal ascent = 0;
};

// A laid line of text (this file's own; the line cache keeps them).
struct Line {
    QString text;
    qreal width = 0;
    qreal height = 0;
    qreal ascent = 0;
};

struct LayoutContext::LineCache {
    static constexpr int most = 1 << 16;
    QMutex mutex;
    QHash<QString, LineMetrics> lines;
    // A text's lines by its style and width.
    QHash<QString, QVector<Line>> paragraphs;
};

namespace {

constexpr qreal kEpsilon = 0.01;
// A text is cut only where at least this many of its lines stay on each
// side: a short text (a two-line cell) moves whole.
constexpr int kMinLinesAtCut = 2;
// A picture that does not quite fit above a cut is drawn smaller, down to
// this share of its height, rather than go to the next page alone.
constexpr qreal kPictureMinShrink = 0.8;
// A width no line of a report reaches: a text measured in it is one line per
// paragraph.
constexpr qreal kUnbounded = 1e6;

QTextOption textOption()
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(qalReportTabStop);
    return option;
}

// Scripts whose letters neither join nor stack: set glyph for glyph from the
// font's character map. A shaped run swaps glyphs by the font's rules, and
// the embedded fonts map back only the glyphs of the character map: the CJK
// fonts shape Latin digits into alternates, which a reader that ignores the
// text layer's spans (see qal_pdf_text_layer.h) would lose ("V _base_vid",
// ". dB" in a report whose text font or first fall-back is a CJK font).
bool setPlain(QChar::Script script)
{
    switch (script) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Han:
    case QChar::Script_Hangul:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
        return true;
    default:
        return false;
    }
}

QFont plainFont(const LayoutContext& ctx, const TextStyle& style)
{
    QFont plain = ctx.font(style);
    plain.setStyleStrategy(QFont::PreferNoShaping);
    return plain;
}

// A layout of `text` in the style's fonts on the context's device (whose
// resolution the fonts take): shaped where its script needs it, plain
// elsewhere.
void setUpLayout(QTextLayout& layout, const LayoutContext& ctx, const TextStyle& style)
{
    QFont shapedFont = ctx.font(style);
    shapedFont.setStyleStrategy(QFont::PreferDefault);
    QTextCharFormat shaped;
    shaped.setFont(shapedFont);
    const QString& text = layout.text();
    QVector<QTextLayout::FormatRange> ranges;
    bool shapedRun = false;
    for (int i = 0; i < text.size();) {
        const int at = i;
        uint ucs4 = text.at(i).unicode();
        if (QChar::isHighSurrogate(ucs4) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ucs4 = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        ++i;
        const QChar::Script script = QChar::script(ucs4);
        // A combining mark goes with the letter before it.
        if (script != QChar::Script_Inherited)
            shapedRun = !setPlain(script);
        if (!shapedRun)
            continue;
        if (!ranges.isEmpty() && ranges.last().start + ranges.last().length == at)
            ranges.last().length += i - at;
        else
            ranges.push_back({at, i - at, shaped});
    }
    layout.setFormats(ranges);
}

// One line of text as drawPage sets it: unwrapped, its own bidi and shaping.
Line measureLineOnce(const LayoutContext& ctx, const QString& text, const TextStyle& style)
{
    QTextLayout layout(text, plainFont(ctx, style), ctx.device());
    setUpLayout(layout, ctx, style);
    QTextOption option = textOption();
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(kUnbounded);
    layout.endLayout();
    if (!line.isValid())
        return {text, 0, 0, 0};
    return {text, line.naturalTextWidth(), line.height(), line.ascent()};
}

// The same, each text and style measured once per context.
Line measureLine(const LayoutContext& ctx, const QString& text, const TextStyle& style)
{
    LayoutContext::LineCache& cache = *ctx.lineCache();
    const QString key = text + QChar(0) + QString::number(style.size) + (style.bold ? u'b' : u'r');
    {
        const QMutexLocker lock(&cache.mutex);
        if (const auto it = cache.lines.constFind(key); it != cache.lines.constEnd())
            return {text, it->width, it->height, it->ascent};
    }
    const Line l = measureLineOnce(ctx, text, style);
    const QMutexLocker lock(&cache.mutex);
    // A bound on what a long document keeps: the cache starts again.
    if (cache.lines.size() >= LayoutContext::LineCache::most)
        cache.lines.clear();
    cache.lines.insert(key, {l.width, l.height, l.ascent});
    return l;
}

// The lines of one paragraph laid as `laid` at `width`, broken only where the
// report's line breaker lets a line break and never inside a kept range.
// Each line is measured as it is drawn, so that laying the text out again at
// the width of its widest line gives the same lines. A piece wider than a
// line is broken between clusters, but never inside a kept range: false when
// that would be needed (`lines` is then not complete), unless `last` (the
// piece then stands whole on a line of its own, wider than asked).
bool layOutParagraph(const LayoutContext& ctx, const QString& paragraph, const QALReportLaidText& laid,
                     const TextStyle& style, qreal width, bool last, QVector<Line>& lines)
{
    const int size = int(laid.text.size());
    QVector<int> ends;
    QVector<int> breaks = qalReportLineBreaks(laid.text);
    if (breaks.isEmpty()) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, laid.text);
        for (int at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
            breaks << at;
    }
    for (int at : breaks)
        if (at > 0 && at < size && !laid.keeps(at))
            ends << at;
    ends << size;
    QVector<int> clusters;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, laid.text);
    for (int at = graphemes.toNextBoundary(); at > 0 && at <= size; at = graphemes.toNextBoundary())
        clusters << at;

    QHash<int, Line> measured; // by end, for the line that starts at `start`
    int start = 0;
    auto lineTo = [&](int end) -> const Line& {
        auto it = measured.find(end);
        if (it == measured.end()) {
            const QString shown = laid.written(paragraph, start, end - start);
            QString ink = shown;
            while (!ink.isEmpty() && ink.back().isSpace())
                ink.chop(1);
            Line l = measureLine(ctx, ink, style);
            l.text = shown;
            it = measured.insert(end, l);
        }
        return *it;
    };
    auto fits = [&](int end) { return lineTo(end).width <= width; };
    // The furthest of `candidates` (rising, all past `start`) whose line fits:
    // -1 when not even the first does.
    auto furthest = [&](const QVector<int>& candidates) {
        int fit = -1;
        int over = int(candidates.size());
        // A short rest is tried whole first: most texts are one line.
        if (candidates.last() - start <= 256 && fits(candidates.last()))
            return int(candidates.size()) - 1;
        for (int step = 1, i = 0; i < over; i = fit + step, step *= 2) {
            if (!fits(candidates[i])) {
                over = i;
                break;
            }
            fit = i;
        }
        while (over - fit > 1) {
            const int mid = (fit + over) / 2;
            if (fits(candidates[mid]))
                fit = mid;
            else
                over = mid;
        }
        return fit;
    };

    lines.clear();
    if (size == 0) {
        lines << lineTo(0);
        return true;
    }
    auto next = ends.cbegin();
    while (start < size) {
        while (*next <= start)
            ++next;
        const QVector<int> candidates(next, ends.cend());
        int end = 0;
        const int at = furthest(candidates);
        if (at >= 0) {
            end = candidates[at];
        } else {
            // The first piece alone is too wide: broken between its clusters
            // where none of it is kept whole.
            const int pieceEnd = candidates.first();
            bool kept = false;
            for (const auto& [from, to] : laid.kept)
                kept = kept || (from < pieceEnd && to > start);
            if (kept && !last)
                return false;
            // Nor between a number and a unit written against it.
            auto joins = [&](int c) {
                bool closes = false;
                bool opens = false;
                for (const auto& [from, to] : laid.kept) {
                    closes = closes || to == c;
                    opens = opens || from == c;
                }
                return closes && opens;
            };
            QVector<int> inside;
            for (int c : clusters)
                if (c > start && c < pieceEnd && !laid.keeps(c) && !joins(c))
                    inside << c;
            const int fit = inside.isEmpty() ? -1 : furthest(inside);
            end = fit >= 0 ? inside[fit] : inside.isEmpty() ? pieceEnd : inside.first();
        }
        lines << lineTo(end);
        start = end;
        measured.clear();
    }
    return true;
}

QVector<Line> layoutLinesOnce(const LayoutContext& ctx, const QString& text, const TextStyle& style,
                              qreal width)
{
    QVector<Line> lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        // A number keeps its unit where the line has room for both; where it
        // has not, the unit breaks after a slash, and then parts from its
        // number at the blank, rather than inside a word. A number never.
        QVector<Line> laidLines;
        for (const QALReportKeep keep : {QALReportKeep::whole, QALReportKeep::unitAtSlash, QALReportKeep::unitApart})
            if (layOutParagraph(ctx, paragraph, qalReportLaidText(paragraph, keep), style, width,
                                keep == QALReportKeep::unitApart, laidLines))
                break;
        lines += laidLines;
    }
    return lines;
}

// The same, each text laid once per style and width in a context: the rows
// of a table repeat their texts.
QVector<Line> layoutLines(const LayoutContext& ctx, const QString& text, const TextStyle& style, qreal width)
{
    LayoutContext::LineCache& cache = *ctx.lineCache();
    const QString key = text + QChar(0) + QString::number(style.size) + (style.bold ? u'b' : u'r') +
                        QString::number(width, 'g', 17);
    {
        const QMutexLocker lock(&cache.mutex);
        if (const auto it = cache.paragraphs.constFind(key); it != cache.paragraphs.constEnd())
            return *it;
    }
    QVector<Line> lines = layoutLinesOnce(ctx, text, style, width);
    const QMutexLocker lock(&cache.mutex);
    if (cache.paragraphs.size() >= LayoutContext::LineCache::most)
        cache.paragraphs.clear();
    cache.paragraphs.insert(key, lines);
    return lines;
}

class LinesItem final : public Item {
public:
    LinesItem(QVector<Line> lines, TextStyle style) : m_lines(std::move(lines)), m_style(style) {}

    QSizeF measure(const LayoutContext&, qreal maxWidth) const override
    {
        qreal w = 0;
        qreal h = 0;
        for (const Line& l : m_lines) {
            w = std::max(w, l.width);
            h += l.height;
        }
        return {std::min(w, maxWidth), h};
    }

    void paint(const LayoutContext&, const QRectF& rect, QVector<DrawOp>& out) const override
    {
        qreal y = rect.top();
        for (const Line& l : m_lines) {
            DrawOp op;
            op.kind = DrawOp::Kind::text;
            op.rect = QRectF(rect.left(), y, l.width, l.height);
            op.baseline = y + l.ascent;
            op.text = l.text;
            op.style = m_style;
            out.push_back(op);
            y += l.height;
        }
    }

    bool split(const LayoutContext&, qreal, qreal height, ItemPtr& head, ItemPtr& tail) const override
    {
        return splitLines(m_lines, m_style, height, head, tail);
    }

    qreal minWidth(const LayoutContext&) const override
    {
        qreal w = 0;
        for (const Line& l : m_lines)
            w = std::max(w, l.width);
        return w;
    }

    static bool splitLines(const QVector<Line>& lines, const TextStyle& style, qreal height,
                           ItemPtr& head, ItemPtr& tail)
    {
        qreal used = 0;
        int count = 0;
        while (count < lines.size() && used + lines[count].height <= height + kEpsilon)
            used += lines[count++].height;
        count = std::min(count, int(lines.size()) - kMinLinesAtCut);
        if (count < kMinLinesAtCut)
            return false;
        head = std::make_shared<LinesItem>(lines.mid(0, count), style);
        tail = count < lines.size() ? std::make_shared<LinesItem>(lines.mid(count), style) : nullptr;
        return true;
    }

private:
    QVector<Line> m_lines;
    TextStyle m_style;
};

class TextItem final : public Item {
public:
    TextItem(const QString& text, TextStyle style) : m_text(qalReportPrintable(text)), m_style(style) {}

    QSizeF measure(const LayoutContext& ctx, qreal maxWidth) const override
    {
        return LinesItem(lines(ctx, maxWidth), m_style).measure(ctx, maxWidth);
    }

    void paint(const LayoutContext& ctx, const QRectF& rect, QVector<DrawOp>& out) const override
    {
        paintPlaced(ctx, rect, rect.width(), out);
    }

    void paintPlaced(const LayoutContext& ctx, const QRectF& rect, qreal width, QVector<DrawOp>& out) const override
    {
        LinesItem(lines(ctx, width), m_style).paint(ctx, rect, out);
    }

    bool split(const LayoutContext& ctx, qreal width, qreal height, ItemPtr& head,
               ItemPtr& tail) const override
    {
        return LinesItem::splitLines(lines(ctx, width), m_style, height, head, tail);
    }

    // The widest piece between two places where a line may break: a word, a
    // number with its unit, a character of a script written without spaces.
    qreal minWidth(const LayoutContext& ctx) const override { return needs(ctx, false)[QALTableRung::word]; }

    QALColumnNeeds needs(const LayoutContext& ctx, bool label) const override
    {
        auto& known = label ? m_labelNeeds : m_needs;
        if (!known)
            known = qalReportCellNeeds(m_text, label, 0, [&](const QString& piece) {
                qreal widest = 0;
                for (const Line& l : layoutLines(ctx, piece, m_style, kUnbounded))
                    widest = std::max(widest, l.width);
                return widest;
            });
        return *known;
    }

private:
    // Tables measure a cell several times at one width: keep the last layout.
    const QVector<Line>& lines(const LayoutContext& ctx, qreal width) const
    {
        if (!m_cached || m_cachedWidth != width) {
            m_cache = layoutLines(ctx, m_text, m_style, width);
            m_cachedWidth = width;
            m_cached = true;
        }
        return m_cache;
    }

    QString m_text;
    TextStyle m_style;
    mutable QVector<Line> m_cache;
    mutable qreal m_cachedWidth = 0;
    mutable bool m_cached = false;
    mutable std::optional<QALColumnNeeds> m_needs, m_labelNeeds;
};

class GapItem final : public Item {
public:
    GapItem(qreal w, qreal h) : m_w(w), m_h(h) {}
    QSizeF measure(const LayoutContext&, qreal maxWidth) const override
    {
        return {std::min(m_w, maxWidth), m_h};
    }
    void paint(const LayoutContext&, const QRectF&, QVector<DrawOp>&) const override {}
    // Space at a cut is not carried over: the next page starts with content.
    bool split(const LayoutContext&, qreal, qreal height, ItemPtr& head, ItemPtr& tail) const override
    {
        head = std::make_shared<GapItem>(m_w, std::max<qreal>(0, std::min(m_h, height)));
        tail = nullptr;
        return true;
    }

private:
    qreal m_w;
    qreal m_h;
};

QRectF placeIn(const QRectF& outer, const QSizeF& size, Qt::Alignment align)
{
    qreal x = outer.left();
    qreal y = outer.top();
    if (align & Qt::AlignHCenter)
        x += (outer.width() - size.width()) / 2;
    else if (align & Qt::AlignRight)
        x += outer.width() - size.width();
    if (align & Qt::AlignVCenter)
        y += (outer.height() - size.height()) / 2;
    else if (align & Qt::AlignBottom)
        y += outer.height() - size.height();
    return QRectF(QPointF(x, y), size);
}

void pushFill(QVector<DrawOp>& out, const QRectF& rect, const QColor& color)
{
    DrawOp op;
    op.kind = DrawOp::Kind::fill;
    op.rect = rect;
    op.color = color;
    out.push_back(op);
}

void pushLine(QVector<DrawOp>& out, QPointF a, QPointF b, const QColor& color, qreal width)
{
    DrawOp op;
    op.kind = DrawOp::Kind::line;
    op.line = QLineF(a, b);
    op.rect = QRectF(a, b).normalized();
    op.color = color;
    op.lineWidth = width;
    out.push_back(op);
}

void pushFrame(QVector<DrawOp>& out, const QRectF& r, const QColor& color, qreal width)
{
    pushLine(out, r.topLeft(), r.topRight(), color, width);
    pushLine(out, r.bottomLeft(), r.bottomRight(), color, width);
    pushLine(out, r.topLeft(), r.bottomLeft(), color, width);
    pushLine(out, r.topRight(), r.bottomRight(), color, width);
}

class BoxItem final : public Item {
public:
    BoxItem(ItemPtr child, BoxSpec spec) : m_child(child ? std::move(child) : empty()), m_spec(spec) {}

    QSizeF measure(const LayoutContext& ctx, qreal maxWidth) const override
    {
        const qreal outerW = m_spec.width ? std::min(*m_spec.width, maxWidth) : maxWidth;
        const QSizeF inner = m_child->measure(ctx, std::max<qreal>(0, outerW - m_spec.padding.horizontal()));
        const qreal w = m_spec.width ? outerW : std::min(maxWidth, inner.width() + m_spec.padding.horizontal());
        const qreal h = m_spec.height ? *m_spec.height : inner.height() + m_spec.padding.vertical();
        return {w, h};
    }

    void paint(const LayoutContext& ctx, const QRectF& rect, QVector<DrawOp>& out) const override
    {
        paintPlaced(ctx, rect, rect.width(), out);
    }

    void paintPlaced(const LayoutContext& ctx, const QRectF& rect, qreal width, QVector<DrawOp>& out) const override
    {
        if (m_spec.fill)
            pushFill(out, rect, *m_spec.fill);
        const Insets& p = m_spec.padding;
        const QRectF inner = rect.adjusted(p.left, p.top, -p.right, -p.bottom);
        const qreal outerW = m_spec.width ? std::min(*m_spec.width, width) : width;
        const qreal innerW = std::max<qreal>(0, outerW - p.horizontal());
        const QSizeF size = m_child->measure(ctx, innerW);
        m_child->paintPlaced(ctx, placeIn(inner, size, m_spec.align), innerW, out);
        if (m_spec.border)
            pushFrame(out, rect, *m_spec.border, m_spec.borderWidth);
    }

    qreal minWidth(const LayoutContext& ctx) const override
    {
        return m_spec.width ? *m_spec.width : m_child->minWidth(ctx) + m_spec.padding.horizontal();
    }

    QALColumnNeeds needs(const LayoutContext& ctx, bool label) const override
    {
        QALColumnNeeds n = m_child->needs(ctx, label);
        for (double& w : n.at)
            w = m_spec.width ? *m_spec.width : w + m_spec.padding.horizontal();
        return n;
    }

private:
    ItemPtr m_child;
    BoxSpec m_spec;
};

class FlexibleItem final : public Item {
public:
    FlexibleItem(qreal factor, ItemPtr child) : m_factor(factor), m_child(child ? std::move(child) : empty()) {}
    QSizeF measure(const LayoutContext& ctx, qreal maxWidth) const override
    {
        return m_child->measure(ctx, maxWidth);
    }
    void paint(const LayoutContext& ctx, const QRectF& rect, QVector<DrawOp>& out) const override
    {
        m_child->paint(ctx, rect, out);
    }
    void paintPlaced(const LayoutContext& ctx, const QRectF& rect, qreal width, QVector<DrawOp>& out) const override
    {
        m_child->paintPlaced(ctx, rect, width, out);
    }
    bool split(const LayoutContext& ctx, qreal width, qreal height, ItemPtr& head,
               ItemPtr& tail) const override
    {
        ItemPtr childHead;
        ItemPtr childTail;
        if (!m_child->split(ctx, width, height, childHead, childTail))
            return false;
        head = std::make_shared<FlexibleItem>(m_factor, childHead);
        tail = childTail ? std::make_shared<FlexibleItem>(m_factor, childTail) : nullptr;
        return true;
    }
    qreal flex() const override { return m_factor; }
    qreal minWidth(const LayoutContext& ctx) const override { return m_child->minWidth(ctx); }
    QALColumnNeeds needs(const LayoutContext& ctx, bool label) const override { return m_child->needs(ctx, label); }

private:
    qreal m_factor;
    ItemPtr m_child;
};

class RowItem final : public Item {
public:
    RowItem(QVector<ItemPtr> children, Align main, Qt::Alignment cross, qreal spacing)
        : m_children(std::move(children)), m_main(main), m_cross(cross), m_spacing(spacing)
    {
    }

    QSizeF measure(const LayoutContext& ctx, qreal maxWidth) const override
    {
        const QVector<QSizeF> sizes = childSizes(ctx, maxWidth);
        qreal w = 0;
        qreal h = 0;
        for (const QSizeF& s : sizes) {
            w += s.width();
            h = std::max(h, s.height());
        }
        w += m_spacing * std::max<qsizetype>(0, sizes.size() - 1);
        if (hasFlex() || m_main != Align::start)
            w = maxWidth;
        return {std::min(w, maxWidth), h};
    }

    void paint(const LayoutContext& ctx, const QRectF& rect, QVector<DrawOp>& out) const override
    {
        paintPlaced(ctx, rect, rect.width(), out);
    }

    void paintPlaced(const LayoutContext& ctx, const QRectF& rect, qreal width, QVector<DrawOp>& out) const override
    {
        QVector<qreal> measuredAt;
        const QVector<QSizeF> sizes = childSizes(ctx, width, &measuredAt);
        qreal used = m_spacing * std::max<qsizetype>(0, sizes.size() - 1);
        for (const QSizeF& s : sizes)
            used += s.width();
        const qreal free = std::max<qreal>(0, rect.width() - used);
        qreal x = rect.left();
        qreal between = m_spacing;
        if (m_main == Align::center)
            x += free / 2;
        else if (m_main == Align::end)
            x += free;
        else if (m_main == Align::spaceBetween && sizes.size() > 1)
            between += free / (sizes.size() - 1);
        for (int i = 0; i < m_children.size(); ++i) {
            const QRectF slot(x, rect.top(), sizes[i].width(), rect.height());
            m_children[i]->paintPlaced(ctx, placeIn(slot, sizes[i], m_cross & Qt::AlignVertical_Mask), measuredAt[i],
                                       out);
            x += sizes[i].width() + between;
        }
    }

    // Every child is cut at the same height; a child that ends above the cut
    // leaves an empty slot of its width below it, so the columns of the
    // continuation keep their places.
    bool split(const LayoutContext& ctx, qreal width, qreal height, ItemPtr& head,
               ItemPtr& tail) const override
    {
        const QVector<QSizeF> sizes = childSizes(ctx, width);
        QVector<ItemPtr> heads;
        QVector<ItemPtr> tails;
        bool anyHead = false;
        bool anyTail = false;
        for (int i = 0; i < m_children.size(); ++i) {
            const ItemPtr& child = m_children[i];
            auto slot = [&] {
                const ItemPtr g = gap(sizes[i].width(), 0);
                return child->flex() > 0 ? flexible(child->flex(), g) : g;
            };
            if (sizes[i].height() <= height + kEpsilon) {
                heads << child;
                tails << slot();
                anyHead = true;
                continue;
            }
            ItemPtr h;
            ItemPtr t;
            if (child->split(ctx, sizes[i].width(), height, h, t)) {
                heads << (child->flex() > 0 && h->flex() <= 0 ? flexible(child->flex(), h) : h);
                tails << (t ? (child->flex() > 0 && t->flex() <= 0 ? flexible(child->flex(), t) : t) : slot());
                anyHead = true;
                anyTail = anyTail || t;
            } else {
                heads << slot();
                tails << child;
                anyTail = true;
            }
        }
        if (!anyHead)
            return false;
        head = std::make_shared<RowItem>(heads, m_main, m_cross, m_spacing);
        tail = anyTail ? std::make_shared<RowItem>(tails, m_main, m_cross, m_spacing) : nullptr;
        return true;
    }

private:
    bool hasFlex() const
    {
        return std::any_of(m_children.begin(), m_children.end(), [](const ItemPtr& c) { return c->flex() > 0; });
    }

    // The children's sizes, and in `measuredAt` the width each was measured at.
    QVector<QSizeF> childSizes(const LayoutContext& ctx, qreal maxWidth, QVector<qreal>* measuredAt = nullptr) const
    {
        QVector<QSizeF> sizes(m_children.size());
        QVector<qreal> at(m_children.size());
        qreal fixed = m_spacing * std::max<qsizetype>(0, m_children.size() - 1);
        qreal factors = 0;
        for (int i = 0; i < m_children.size(); ++i) {
            if (m_children[i]->flex() > 0) {
                factors += m_children[i]->flex();
                continue;
            }
            at[i] = std::max<qreal>(0, maxWidth - fixed);
            sizes[i] = m_children[i]->measure(ctx, at[i]);
            fixed += sizes[i].width();
        }
        const qreal free = std::max<qreal>(0, maxWidth - fixed);
        for (int i = 0; i < m_children.size(); ++i) {
            if (m_children[i]->flex() <= 0)
                continue;
            const qreal w = free * m_children[i]->flex() / factors;
            at[i] = w;
            sizes[i] = QSizeF(w, m_children[i]->measure(ctx, w).height());
        }
        if (measuredAt)
            *measuredAt = at;
        return sizes;
    }

    QVector<ItemPtr> m_children;
    Align m_main;
    Qt::Alignment m_cross;
    qreal m_spacing;
};

class ColumnItem final : public Item {
public:
    ColumnItem(QVector<ItemPtr> children, Qt::Alignment cross, qreal spacing)
        : m_children(std::move(children)), m_cross(cross), m_spacing(spacing)
    {
    }

    QSizeF measure(const LayoutContext& ctx, qreal maxWidth) const override
    {
        qreal w = 0;
        qreal h = m_spacing * std::max<qsizetype>(0, m_children.size() - 1);
        for (const ItemPtr& c : m_children) {
            const QSizeF s = c->measure(ctx, maxWidth);
            w = std::max(w, s.width());
            h += s.height();
        }
        return {w, h};
    }

    void paint(const LayoutContext& ctx, const QRectF& rect, QVector<DrawOp>& out) const override
    {
        paintPlaced(ctx, rect, rect.width(), out);
    }

    void paintPlaced(const LayoutContext& ctx, const QRectF& rect, qreal width, QVector<DrawOp>& out) const override
    {
        qreal y = rect.top();
        for (const ItemPtr& c : m_children) {
            const QSizeF s = c->measure(ctx, width);
            const QRectF slot(rect.left(), y, rect.width(), s.height());
            c->paintPlaced(ctx, placeIn(slot, s, m_cross & Qt::AlignHorizontal_Mask), width, out);
            y += s.height() + m_spacing;
        }
    }

    bool split(const LayoutContext& ctx, qreal width, qreal height, ItemPtr& head,
               ItemPtr& tail) const override
    {
        QVector<ItemPtr> heads;
        qreal y = 0;
        int i = 0;
        for (; i < m_children.size(); ++i) {
            const qreal h = m_children[i]->measure(ctx, width).height();
            if (y + h > height + kEpsilon)
                break;
            heads << m_children[i];
            y += h + m_spacing;
        }
        if (i == m_children.size()) {
            head = std::make_shared<ColumnItem>(heads, m_cross, m_spacing);
            tail = nullptr;
            return true;
        }
        QVector<ItemPtr> tails;
        ItemPtr h;
        ItemPtr t;
        if (m_children[i]->split(ctx, width, height - y, h, t)) {
            heads << h;
            if (t)
                tails << t;
        } else {
            tails << m_children[i];
        }
        if (heads.isEmpty())
            return false;
        tails += m_children.mid(i + 1);
        head = std::make_shared<ColumnItem>(heads, m_cross, m_spacing);
        // Space alone does not make a page.
        const bool onlySpace = std::all_of(tails.begin(), tails.end(),
                                           [](const ItemPtr& c) { return dynamic_cast<const GapItem*>(c.get()); });
        tail = onlySpace ? nullptr : std::make_shared<ColumnItem>(tails, m_cross, m_spacing);
        return true;
    }

private:
    QVector<ItemPtr> m_children;
    Qt::Alignment m_cross;
    qreal m_spacing;
};

class TableItem final : public Item {
public:
    // The widths the columns take in a table `total` wide, once chosen.
    struct Widths {
        qreal total = 0;
        QVector<qreal> columns;
    };

    TableItem(QVector<TableRow> rows, QColor border, qreal borderWidth, int headRows, int keptRows,
              std::optional<Widths> widths = std::nullopt)
        : m_rows(std::move(rows)), m_border(border), m_borderWidth(borderWidth),
          m_headRows(std::clamp<int>(headRows, 0, int(m_rows.size()))),
          m_keptRows(std::clamp<int>(keptRows, 0, int(m_rows.size()) - m_headRows)), m_widths(std::move(widths))
    {
    }

    QSizeF measure(const LayoutContext& ctx, qreal maxWidth) const override
    {
        const QVector<qreal> widths = columnWidths(ctx, maxWidth);
        qreal h = 0;
        for (const TableRow& r : m_rows)
            h += rowHeight(ctx, r, widths);
        return {maxWidth, h};
    }

    void paint(const LayoutContext& ctx, const QRectF& rect, QVector<DrawOp>& out) const override
    {
        const QVector<qreal> widths = columnWidths(ctx, rect.width());
        qreal y = rect.top();
        QVector<qreal> rowEdges{y};
        for (const TableRow& r : m_rows) {
            const qreal h = rowHeight(ctx, r, widths);
            qreal x = rect.left();
            for (int j = 0; j < r.size() && j < widths.size(); ++j) {
                const TableCell& cell = r[j];
                const QRectF cellRect(x, y, widths[j], h);
                if (cell.fill)
                    pushFill(out, cellRect, *cell.fill);
                if (cell.content) {
                    const Insets& p = cell.padding;
                    const QRectF inner = cellRect.adjusted(p.left, p.top, -p.right, -p.bottom);
                    // Drawn as measured (the width rowHeight measured it at):
                    // its box may be narrower than the width its lines were
                    // broken at.
                    const qreal measuredAt = std::max<qreal>(0, widths[j] - p.horizontal());
                    const QSizeF s = cell.content->measure(ctx, measuredAt);
                    cell.content->paintPlaced(ctx, placeIn(inner, s, cell.align), measuredAt, out);
                }
                x += widths[j];
            }
            y += h;
            rowEdges.push_back(y);
        }
        if (m_rows.isEmpty())
            return;
        for (qreal edge : rowEdges)
            pushLine(out, QPointF(rect.left(), edge), QPointF(rect.right(), edge), m_border, m_borderWidth);
        qreal x = rect.left();
        pushLine(out, QPointF(x, rect.top()), QPointF(x, y), m_border, m_borderWidth);
        for (qreal w : widths) {
            x += w;
            pushLine(out, QPointF(x, rect.top()), QPointF(x, y), m_border, m_borderWidth);
        }
    }

    bool split(const LayoutContext& ctx, qreal width, qreal height, ItemPtr& head,
               ItemPtr& tail) const override
    {
        const QVector<qreal> widths = columnWidths(ctx, width);
        qreal used = 0;
        int count = 0;
        while (count < m_rows.size()) {
            const qreal h = rowHeight(ctx, m_rows[count], widths);
            if (used + h > height + kEpsilon)
                break;
            used += h;
            ++count;
        }
        // The kept rows at the end go on together: a cut among them moves
        // up to their first (unless nothing but the head stands above them,
        // where no page could hold them better).
        const int keptFrom = int(m_rows.size()) - m_keptRows;
        const bool keeps = m_keptRows > 0 && keptFrom > m_headRows;
        const bool inKept = keeps && count < m_rows.size() && count > keptFrom;
        if (inKept)
            count = keptFrom;
        QVector<TableRow> heads = m_rows.mid(0, count);
        QVector<TableRow> tails = m_rows.mid(count);
        // A row taller than the rest of the page is cut through its cells,
        // so that a long text goes on below instead of pushing the row away;
        // a short one moves whole.
        if (count < m_rows.size() && count >= m_headRows && !inKept && !(keeps && count == keptFrom)) {
            TableRow top;
            TableRow bottom;
            if (splitRow(ctx, m_rows[count], widths, height - used, top, bottom)) {
                heads << top;
                tails[0] = bottom;
            }
        }
        // The head rows never stand alone at a page foot.
        if (heads.size() <= m_headRows)
            return false;
        // Both parts keep the columns of the whole table.
        const Widths kept{width, widths};
        head = std::make_shared<TableItem>(heads, m_border, m_borderWidth, m_headRows, 0, kept);
        // The continuation repeats the head rows.
        tail = tails.isEmpty() ? nullptr
                               : std::make_shared<TableItem>(m_rows.mid(0, m_headRows) + tails, m_border,
                                                         m_borderWidth, m_headRows, m_keptRows, kept);
        return true;
    }

private:
    QVector<qreal> columnWidths(const LayoutContext& ctx, qreal total) const
    {
        if (m_widths && !m_widths->columns.isEmpty()) {
            if (std::abs(m_widths->total - total) <= kEpsilon || !(m_widths->total > 0))
                return m_widths->columns;
            QVector<qreal> scaled = m_widths->columns;
            for (qreal& w : scaled)
                w *= total / m_widths->total;
            return scaled;
        }
        const QVector<qreal> asked = askedWidths(total);
        measureColumns(ctx);
        const std::vector<double> shared =
            qalTableColumnWidths(std::vector<double>(asked.begin(), asked.end()), m_needs, total);
        return QVector<qreal>(shared.begin(), shared.end());
    }

    // Per column what it needs at each rung of the table's order, with the
    // cells' margins and a little generous so that rounding never breaks it.
    void measureColumns(const LayoutContext& ctx) const
    {
        if (!m_needs.empty())
            return;
        for (int i = 0; i < m_rows.size(); ++i) {
            const TableRow& r = m_rows[i];
            for (int j = 0; j < r.size(); ++j) {
                if (int(m_needs.size()) <= j)
                    m_needs.resize(j + 1);
                const TableCell& c = r[j];
                if (!c.content)
                    continue;
                const qreal margins = c.padding.horizontal() + 0.5;
                const bool label = c.label || i < m_headRows;
                QALColumnNeeds cell = c.content->needs(ctx, label);
                for (double& w : cell.at)
                    w += margins;
                // Content that takes any width it is given asks for no line.
                const qreal natural = c.content->measure(ctx, kUnbounded).width();
                if (natural < kUnbounded / 2) {
                    cell[QALTableRung::line] = std::max<double>(cell[QALTableRung::line], natural + margins);
                    if (label)
                        cell[QALTableRung::labelLine] = std::max<double>(cell[QALTableRung::labelLine], natural + margins);
                }
                m_needs[j].widen(cell.climbing());
            }
        }
        if (m_needs.empty())
            m_needs.resize(1);
    }

    // The widths the cells ask for, before any word is made room for.
    QVector<qreal> askedWidths(qreal total) const
    {
        if (m_rows.isEmpty())
            return {};
        const TableRow& first = m_rows.first();
        qreal flexSum = 0;
        qreal widthSum = 0;
        for (const TableCell& c : first) {
            flexSum += std::max<qreal>(0, c.flex);
            widthSum += std::max<qreal>(0, c.width);
        }
        QVector<qreal> widths;
        for (const TableCell& c : first) {
            if (flexSum > 0)
                widths.push_back(total * std::max<qreal>(0, c.flex) / flexSum);
            else if (widthSum > 0)
                widths.push_back(total * std::max<qreal>(0, c.width) / widthSum);
            else
                widths.push_back(total / first.size());
        }
        return widths;
    }

    // Cuts every cell of a row at `height`: each cell either fits above the
    // cut or is cut itself (a text keeps lines on both sides). False when a
    // cell can be neither: the row then moves whole.
    static bool splitRow(const LayoutContext& ctx, const TableRow& r, const QVector<qreal>& widths, qreal height,
                         TableRow& top, TableRow& bottom)
    {
        bool cut = false;
        top = r;
        bottom = r;
        for (int j = 0; j < r.size() && j < widths.size(); ++j) {
            const TableCell& c = r[j];
            top[j].height.reset();
            bottom[j].height.reset();
            if (!c.content)
                continue;
            const qreal inner = height - c.padding.vertical();
            const qreal w = std::max<qreal>(0, widths[j] - c.padding.horizontal());
            if (c.content->measure(ctx, w).height() <= inner + kEpsilon) {
                bottom[j].content = empty();
                continue;
            }
            ItemPtr h;
            ItemPtr t;
            if (!(inner > 0) || !c.content->split(ctx, w, inner, h, t))
                return false;
            top[j].content = h;
            bottom[j].content = t ? t : empty();
            cut = true;
        }
        return cut && rowHeight(ctx, top, widths) <= height + kEpsilon;
    }

    static qreal rowHeight(const LayoutContext& ctx, const TableRow& r, const QVector<qreal>& widths)
    {
        qreal h = 0;
        for (int j = 0; j < r.size() && j < widths.size(); ++j) {
            const TableCell& c = r[j];
            qreal cellH = c.padding.vertical();
            if (c.content)
                cellH += c.content->measure(ctx, std::max<qreal>(0, widths[j] - c.padding.horizontal())).height();
            if (c.height)
                cellH = std::max(cellH, *c.height);
            h = std::max(h, cellH);
        }
        return h;
    }

    QVector<TableRow> m_rows;
    QColor m_border;
    qreal m_borderWidth;
    int m_headRows = 0;
    int m_keptRows = 0;
    std::optional<Widths> m_widths;
    mutable std::vector<QALColumnNeeds> m_needs;
};

// A heading that goes with the start of its body: both on one page.
class HeadedItem final : public Item {
public:
    HeadedItem(ItemPtr heading, ItemPtr body)
        : m_heading(heading ? std::move(heading) : empty()), m_body(body ? std::move(body) : empty())
    {
    }

    QSizeF measure(const LayoutContext& ctx, qreal maxWidth) const override
    {
        return ColumnItem({m_heading, m_body}, Qt::AlignLeft, 0).measure(ctx, maxWidth);
    }

    void paint(const LayoutContext& ctx, const QRectF& rect, QVector<DrawOp>& out) const override
    {
        ColumnItem({m_heading, m_body}, Qt::AlignLeft, 0).paint(ctx, rect, out);
    }

    void paintPlaced(const LayoutContext& ctx, const QRectF& rect, qreal width, QVector<DrawOp>& out) const override
    {
        ColumnItem({m_heading, m_body}, Qt::AlignLeft, 0).paintPlaced(ctx, rect, width, out);
    }

    bool split(const LayoutContext& ctx, qreal width, qreal height, ItemPtr& head, ItemPtr& tail) const override
    {
        const qreal headingHeight = m_heading->measure(ctx, width).height();
        ItemPtr bodyHead;
        ItemPtr bodyTail;
        if (headingHeight > height + kEpsilon || !m_body->split(ctx, width, height - headingHeight, bodyHead, bodyTail))
            return false;
        head = std::make_shared<ColumnItem>(QVector<ItemPtr>{m_heading, bodyHead}, Qt::AlignLeft, 0);
        tail = bodyTail;
        return true;
    }

private:
    ItemPtr m_heading;
    ItemPtr m_body;
};

class PictureItem final : public Item {
public:
    PictureItem(QImage image, qreal w, qreal h, Fit fit) : m_image(std::move(image)), m_w(w), m_h(h), m_fit(fit) {}

    QSizeF measure(const LayoutContext&, qreal maxWidth) const override
    {
        if (m_w <= maxWidth || m_w <= 0)
            return {m_w, m_h};
        return {maxWidth, m_h * maxWidth / m_w};
    }

    // A picture that nearly fits is drawn a little smaller, its proportions
    // kept, rather than go to a page of its own.
    bool split(const LayoutContext& ctx, qreal width, qreal height, ItemPtr& head, ItemPtr& tail) const override
    {
        const QSizeF size = measure(ctx, width);
        if (!(size.height() > 0) || height < size.height() * kPictureMinShrink)
            return false;
        const qreal f = std::min<qreal>(1, height / size.height());
        head = std::make_shared<PictureItem>(m_image, size.width() * f, size.height() * f, m_fit);
        tail = nullptr;
        return true;
    }

    void paint(const LayoutContext& ctx, const QRectF& rect, QVector<DrawOp>& out) const override
    {
        const QSizeF box = measure(ctx, rect.width());
        QRectF target(rect.topLeft(), box);
        if (m_fit == Fit::contain && !m_image.isNull()) {
            QSizeF fitted = QSizeF(m_image.size()).scaled(box, Qt::KeepAspectRatio);
            target = placeIn(target, fitted, Qt::AlignCenter);
        }
        DrawOp op;
        op.kind = DrawOp::Kind::image;
        op.rect = target;
        // Two pixels per point (144 dpi) print sharply; anything finer only
        // makes the file larger.
        const QSize most(qCeil(target.width() * 2), qCeil(target.height() * 2));
        op.image = m_image.width() > most.width() || m_image.height() > most.height()
                       ? m_image.scaled(most, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                       : m_image;
        out.push_back(op);
    }

private:
    QImage m_image;
    qreal m_w;
    qreal m_h;
    Fit m_fit;
};

} // namespace

QString PageOps::text() const
{
    QStringList texts;
    for (const DrawOp& op : ops)
        if (op.kind == DrawOp::Kind::text)
            texts << op.text;
    return texts.join(QLatin1Char('\n'));
}

LayoutContext::LayoutContext(QPaintDevice* device, QStringList families)
    : m_device(device), m_families(std::move(families)), m_lineCache(std::make_shared<LineCache>())
{
}

QFont LayoutContext::font(const TextStyle& style) const
{
    QFont f;
    if (!m_families.isEmpty()) {
        f.setFamily(m_families.first());
        f.setFamilies(m_families);
    }
    f.setPointSizeF(style.size);
    f.setBold(style.bold);
    return f;
}

bool Item::split(const LayoutContext&, qreal, qreal, ItemPtr&, ItemPtr&) const
{
    return false;
}

ItemPtr gap(qreal width, qreal height)
{
    return std::make_shared<GapItem>(width, height);
}

ItemPtr empty()
{
    return gap(0, 0);
}

ItemPtr text(const QString& s, const TextStyle& style)
{
    return std::make_shared<TextItem>(s, style);
}

ItemPtr box(ItemPtr child, const BoxSpec& spec)
{
    return std::make_shared<BoxItem>(std::move(child), spec);
}

ItemPtr flexible(qreal factor, ItemPtr child)
{
    return std::make_shared<FlexibleItem>(factor, std::move(child));
}

ItemPtr row(QVector<ItemPtr> children, Align main, Qt::Alignment cross, qreal spacing)
{
    return std::make_shared<RowItem>(std::move(children), main, cross, spacing);
}

ItemPtr column(QVector<ItemPtr> children, Qt::Alignment cross, qreal spacing)
{
    return std::make_shared<ColumnItem>(std::move(children), cross, spacing);
}

ItemPtr table(QVector<TableRow> rows, QColor borderColor, qreal borderWidth, int headRows, int keptRows)
{
    return std::make_shared<TableItem>(std::move(rows), borderColor, borderWidth, headRows, keptRows);
}

ItemPtr headed(ItemPtr heading, ItemPtr body)
{
    return std::make_shared<HeadedItem>(std::move(heading), std::move(body));
}

ItemPtr picture(const QImage& image, qreal width, qreal height, Fit fit)
{
    if (image.isNull())
        return empty();
    return std::make_shared<PictureItem>(image, width, height, fit);
}

ItemPtr picture(const QByteArray& encoded, qreal width, qreal height, Fit fit)
{
    QString refused;
    const QImage image = QALPictureReader::decode(encoded, {}, QALPictureBudget::page(), &refused);
    if (image.isNull()) {
        QALLoggerManager::warning(QStringLiteral("报告图片无法解码，已跳过: ") + refused);
        return empty();
    }
    return picture(image, width, height, fit);
}

namespace {

using GlyphTexts = QVector<std::optional<QString>>;

// The characters each glyph of the line's runs stands for, by run and glyph.
// A cluster's characters are dealt to its glyphs that advance the pen, in
// drawing order, one each and the rest to the last, so that its glyphs read
// in order give its text even where shaping moved a vowel before its
// consonant. A mark that does not advance, or a glyph beyond the cluster's
// characters, stands for none (empty): readers that go by the fonts' text
// maps end a glyph's characters where its advance ends, and a mark placed
// back over its letter would read as a gap. Glyphs of no known cluster are
// left unknown. A run set right to left holds its glyphs in the order
// written. `firstCharacter` takes, per run, the first character it shows (-1
// where none is known).
QVector<GlyphTexts> glyphTexts(const QTextLine& line, const QString& text, const QList<QGlyphRun>& runs,
                               QVector<int>& firstCharacter)
{
    QVector<GlyphTexts> out;
    for (const QGlyphRun& run : runs)
        out << GlyphTexts(run.glyphIndexes().size());
    firstCharacter = QVector<int>(runs.size(), -1);
    // Each cluster's characters, by the run and glyph it starts with: a
    // character's own glyph runs start at its cluster's first glyph.
    std::map<std::pair<int, int>, QStringList> clusters;
    for (int i = 0; i < text.size();) {
        const int at = i;
        const int length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString unit = text.at(i) == QLatin1Char('\t') ? QStringLiteral(" ") : text.mid(i, length);
        const QList<QGlyphRun> own = line.glyphRuns(i, length);
        i += length;
        if (own.isEmpty() || own.first().glyphIndexes().isEmpty())
            continue;
        const quint32 glyph = own.first().glyphIndexes().first();
        const QPointF place = own.first().positions().first();
        for (int r = 0; r < runs.size(); ++r) {
            if (runs[r].rawFont() != own.first().rawFont())
                continue;
            const QVector<quint32> glyphs = runs[r].glyphIndexes();
            const QVector<QPointF> positions = runs[r].positions();
            int g = 0;
            while (g < glyphs.size() && !(glyphs[g] == glyph && positions[g] == place))
                ++g;
            if (g < glyphs.size()) {
                clusters[{r, g}] << unit;
                if (firstCharacter[r] < 0)
                    firstCharacter[r] = at;
                break;
            }
        }
    }
    for (auto it = clusters.begin(); it != clusters.end(); ++it) {
        const auto [r, first] = it->first;
        const auto next = std::next(it);
        const int end = next != clusters.end() && next->first.first == r ? next->first.second : out[r].size();
        const QStringList& units = it->second;
        const QVector<QPointF> advances = runs[r].rawFont().advancesForGlyphIndexes(runs[r].glyphIndexes());
        QVector<int> carriers;
        for (int g = first; g < end; ++g) {
            out[r][g] = QString();
            if (g < advances.size() && advances[g].x() > kEpsilon)
                carriers << g;
        }
        if (carriers.isEmpty()) {
            for (int g = first; g < end; ++g)
                carriers << g;
        }
        for (int j = 0; j < carriers.size() && j < units.size(); ++j)
            out[r][carriers[j]] = j == carriers.size() - 1 ? units.mid(j).join(QString()) : units[j];
    }
    return out;
}

// A glyph of `font` that draws nothing and takes no room, if it has one.
std::optional<quint32> emptyGlyph(const QRawFont& font)
{
    for (const char16_t u : {u'\u200D', u'\u200C', u'\u2060', u'\uFEFF'}) {
        const QVector<quint32> glyphs = font.glyphIndexesForString(QString(QChar(u)));
        if (glyphs.size() != 1 || glyphs[0] == 0)
            continue;
        const QVector<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
        if (!advances.isEmpty() && std::abs(advances[0].x()) < kEpsilon && font.pathForGlyph(glyphs[0]).isEmpty())
            return glyphs[0];
    }
    return std::nullopt;
}

} // namespace

void setUpWriter(QPdfWriter& writer, const PageFormat& format)
{
    writer.setPageSize(QPageSize(QSizeF(format.width, format.height), QPageSize::Point,
                                 QString(), QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    writer.setResolution(72);
}

void drawPage(QPainter& painter, const LayoutContext& ctx, const PageOps& page, PageSpans* spans)
{
    int clips = 0;
    for (const DrawOp& op : page.ops) {
        switch (op.kind) {
        case DrawOp::Kind::text: {
            // Laid out as it was measured: fonts, shaping and tab stops.
            painter.setPen(op.style.color);
            QTextLayout layout(op.text, plainFont(ctx, op.style), ctx.device());
            setUpLayout(layout, ctx, op.style);
            QTextOption option = textOption();
            option.setWrapMode(QTextOption::NoWrap);
            option.setAlignment(Qt::AlignLeft | Qt::AlignTop);
            layout.setTextOption(option);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            if (line.isValid())
                line.setLineWidth(op.rect.width() + 1000);
            layout.endLayout();
            if (!line.isValid())
                break;
            // Drawn run by run, each one text item of the writer, so that
            // the text layer can tell which items this text is.
            const QPointF origin(op.rect.left(), op.baseline - line.ascent());
            TextSpan span{0, op.text, {}};
            const QList<QGlyphRun> runs = line.glyphRuns();
            QVector<int> firstCharacter;
            const QVector<GlyphTexts> texts = glyphTexts(line, op.text, runs, firstCharacter);
            // Runs set right to left come in the order they are seen, their
            // glyphs in the order written: drawn in the order written, so
            // that a reader that goes by the drawing reads the text as
            // written, and one that orders by place reads it by its own bidi.
            // Such a reader would turn a span's text round, so a text with
            // any of them is read by its glyphs alone.
            QVector<int> order;
            for (int r = 0; r < runs.size(); ++r)
                order << r;
            if (std::any_of(runs.begin(), runs.end(), [](const QGlyphRun& run) { return run.isRightToLeft(); })) {
                span.spanned = false;
                // A run of no known character goes with the one before it.
                QVector<int> key(runs.size());
                for (int r = 0, last = -1; r < runs.size(); ++r)
                    key[r] = last = firstCharacter[r] >= 0 ? firstCharacter[r] : last;
                std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key[a] < key[b]; });
            }
            for (const int r : order) {
                const QVector<quint32> glyphs = runs[r].glyphIndexes();
                const QVector<QPointF> positions = runs[r].positions();
                // A glyph that stands for no character of its own (the second
                // part of a split vowel) is drawn as its outline: as text it
                // would read as a character of its own in every reader.
                QVector<quint32> shownGlyphs;
                QVector<QPointF> shownPositions;
                GlyphTexts shownTexts;
                for (int g = 0; g < glyphs.size(); ++g) {
                    const std::optional<QString>& t = texts[r][g];
                    if (t && t->isEmpty()) {
                        painter.fillPath(runs[r].rawFont().pathForGlyph(glyphs[g]).translated(origin + positions[g]),
                                         op.style.color);
                        continue;
                    }
                    shownGlyphs << glyphs[g];
                    shownPositions << positions[g];
                    shownTexts << t;
                    // A ligature set right to left (lam-alef): a reader that
                    // places a glyph's characters over it left to right
                    // (poppler) turns them round. The glyph keeps its first
                    // character; the rest go to an empty glyph a hair left of
                    // it (on its very edge poppler takes it for another line),
                    // where a reader going right to left takes them next, and
                    // one going by the drawing too.
                    if (runs[r].isRightToLeft() && t && t->size() > 1) {
                        const int firstLength = t->at(0).isHighSurrogate() ? 2 : 1;
                        if (const std::optional<quint32> blank = emptyGlyph(runs[r].rawFont());
                            blank && t->size() > firstLength) {
                            shownTexts.last() = t->left(firstLength);
                            shownGlyphs << *blank;
                            shownPositions << positions[g] - QPointF(0.05, 0);
                            shownTexts << t->mid(firstLength);
                        }
                    }
                }
                if (shownGlyphs.isEmpty())
                    continue;

                QGlyphRun shown = runs[r];
                shown.setGlyphIndexes(shownGlyphs);
                shown.setPositions(shownPositions);
                painter.drawGlyphRun(origin, shown);
                ++span.items;
                span.glyphTexts << shownTexts;
            }
            if (spans)
                spans->push_back(span);
            break;
        }
        case DrawOp::Kind::fill:
            painter.fillRect(op.rect, op.color);
            break;
        case DrawOp::Kind::line:
            painter.setPen(QPen(op.color, op.lineWidth));
            painter.drawLine(op.line);
            break;
        case DrawOp::Kind::image:
            painter.drawImage(op.rect, op.image);
            break;
        case DrawOp::Kind::clip:
            painter.save();
            painter.setClipRect(op.rect);
            ++clips;
            break;
        case DrawOp::Kind::unclip:
            if (clips > 0) {
                painter.restore();
                --clips;
            }
            break;
        }
    }
    while (clips-- > 0)
        painter.restore();
}

Document::Document(const LayoutContext& ctx, PageFormat format, PageItemFn header, PageItemFn footer,
                   QPdfWriter* writer, bool keepPages)
    : m_ctx(ctx), m_format(format), m_header(std::move(header)), m_footer(std::move(footer)),
      m_writer(writer), m_keepPages(keepPages || !writer)
{
}

Document::~Document()
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

Document::Frame Document::startPage()
{
    flushPage();
    m_open = true;
    ++m_pageCount;
    const QRectF area = m_format.area();
    Frame frame{area.top(), area.bottom()};
    if (m_header) {
        const ItemPtr head = m_header(m_pageCount);
        const QSizeF s = head->measure(m_ctx, area.width());
        head->paint(m_ctx, QRectF(area.left(), area.top(), area.width(), s.height()), m_current.ops);
        frame.top += s.height();
    }
    if (m_footer) {
        const ItemPtr foot = m_footer(m_pageCount);
        const QSizeF s = foot->measure(m_ctx, area.width());
        foot->paint(m_ctx, QRectF(area.left(), area.bottom() - s.height(), area.width(), s.height()),
                    m_current.ops);
        frame.bottom -= s.height();
    }
    return frame;
}

void Document::flushPage()
{
    if (!m_open)
        return;
    m_open = false;
    if (m_writer && !m_failed) {
        if (!m_painter) {
            m_painter = std::make_unique<QPainter>();
            if (!m_painter->begin(m_writer)) {
                QALLoggerManager::error(QStringLiteral("PDF文档无法开始绘制"));
                m_failed = true;
            }
        } else if (!m_writer->newPage()) {
            QALLoggerManager::error(QStringLiteral("PDF文档无法添加新页"));
            m_failed = true;
        }
        if (!m_failed) {
            PageSpans spans;
            drawPage(*m_painter, m_ctx, m_current, &spans);
            m_spans.push_back(std::move(spans));
        }
    }
    if (m_keepPages)
        m_pages.push_back(std::move(m_current));
    m_current = PageOps();
}

void Document::addSinglePage(ItemPtr content, qreal contentGap, ItemPtr continued)
{
    const QRectF area = m_format.area();
    ItemPtr rest = std::move(content);
    bool first = true;
    while (rest) {
        const Frame frame = startPage();
        QRectF box(area.left(), frame.top + contentGap, area.width(),
                   std::max<qreal>(0, frame.bottom - frame.top - 2 * contentGap));
        if (!first && continued) {
            const qreal h = std::min(continued->measure(m_ctx, box.width()).height(), box.height());
            continued->paint(m_ctx, QRectF(box.left(), box.top(), box.width(), h), m_current.ops);
            box.setTop(box.top() + h);
        }
        first = false;
        ItemPtr now = rest;
        rest = nullptr;
        if (now->measure(m_ctx, box.width()).height() > box.height() + kEpsilon) {
            // What does not fit goes on on the next page; only an item that
            // cannot be divided at all is cut at the foot.
            ItemPtr head;
            ItemPtr tail;
            if (now->split(m_ctx, box.width(), box.height(), head, tail)) {
                now = head;
                rest = tail;
            } else {
                QALLoggerManager::warning(QStringLiteral("报告页内容超出页面，已裁剪  第%1页").arg(m_pageCount));
            }
        }
        const QSizeF size = now->measure(m_ctx, box.width());
        DrawOp clip;
        clip.kind = DrawOp::Kind::clip;
        clip.rect = box;
        m_current.ops.push_back(clip);
        now->paint(m_ctx, QRectF(box.left(), box.top(), box.width(), size.height()), m_current.ops);
        DrawOp unclip;
        unclip.kind = DrawOp::Kind::unclip;
        m_current.ops.push_back(unclip);
    }
}

void Document::addFlowingPages(const QVector<ItemPtr>& items)
{
    const QRectF area = m_format.area();
    const qreal width = area.width();
    Frame frame = startPage();
    qreal y = frame.top;
    QVector<ItemPtr> queue = items;
    std::reverse(queue.begin(), queue.end());
    while (!queue.isEmpty()) {
        const ItemPtr item = queue.takeLast();
        if (!item)
            continue;
        const QSizeF size = item->measure(m_ctx, width);
        if (y + size.height() <= frame.bottom + kEpsilon) {
            item->paint(m_ctx, QRectF(area.left(), y, width, size.height()), m_current.ops);
            y += size.height();
            continue;
        }
        ItemPtr head;
        ItemPtr tail;
        if (item->split(m_ctx, width, frame.bottom - y, head, tail)) {
            const QSizeF headSize = head->measure(m_ctx, width);
            head->paint(m_ctx, QRectF(area.left(), y, width, headSize.height()), m_current.ops);
            if (!tail) {
                y += headSize.height();
                continue;
            }
            queue.push_back(tail);
            frame = startPage();
            y = frame.top;
            continue;
        }
        if (y > frame.top + kEpsilon) {
            queue.push_back(item);
            frame = startPage();
            y = frame.top;
            continue;
        }
        // Indivisible and taller than an empty page: keep what fits.
        QALLoggerManager::warning(QStringLiteral("报告内容高于一页，已裁剪  第%1页").arg(m_pageCount));
        DrawOp clip;
        clip.kind = DrawOp::Kind::clip;
        clip.rect = QRectF(area.left(), frame.top, width, frame.bottom - frame.top);
        m_current.ops.push_back(clip);
        item->paint(m_ctx, QRectF(area.left(), y, width, size.height()), m_current.ops);
        DrawOp unclip;
        unclip.kind = DrawOp::Kind::unclip;
        m_current.ops.push_back(unclip);
        y = frame.bottom;
    }
}

bool Document::finish()
{
    if (m_pageCount == 0 && m_writer)
        startPage(); // a PDF file needs at least one page
    flushPage();
    if (m_painter && m_painter->isActive() && !m_painter->end()) {
        QALLoggerManager::error(QStringLiteral("PDF文档写入失败"));
        m_failed = true;
    }
    return !m_failed;
}

QByteArray Document::withTextLayer(const QByteArray& written) const
{
    return textLayer()(written);
}

std::function<QByteArray(const QByteArray&)> Document::textLayer() const
{
    return [spans = m_spans](const QByteArray& written) {
        bool complete = false;
        QString why;
        QByteArray out = withActualText(written, spans, &complete, &why);
        if (!complete)
            QALLoggerManager::warning(QStringLiteral("PDF文字层未能完全写入: ") + why);
        return out;
    };
}

} // namespace qalpdf
