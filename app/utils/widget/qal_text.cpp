/*
 * Lays out, elides and paints a text in a given style, and keeps a tool tip with the whole text
 * while the painted one is cut. layoutLines() is the centre: painting, the height for a width, the
 * elision test and the tool tip all use its result, so they agree on where lines break. It works
 * from the widget's font, which therefore has to be set from the style before anything is
 * measured. Setters that alter the content or its measure end in changed(), which renews the
 * geometry, the picture and the tool tip; a resize renews the tool tip too.
 */
#include "utils/widget/qal_text.h"

#include "utils/qal_tr.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

// Picks the named Qt weight for a CSS number, with the borders halfway between the hundreds: 350
// still gives Light, 351 gives Normal. Numbers outside 100 to 900 end at Thin or Black.
QFont::Weight qtWeight(int css)
{
    if (css <= 150)
        return QFont::Thin;
    if (css <= 250)
        return QFont::ExtraLight;
    if (css <= 350)
        return QFont::Light;
    if (css <= 450)
        return QFont::Normal;
    if (css <= 550)
        return QFont::Medium;
    if (css <= 650)
        return QFont::DemiBold;
    if (css <= 750)
        return QFont::Bold;
    if (css <= 850)
        return QFont::ExtraBold;
    return QFont::Black;
}

QALTextStyle makeStyle(int size, int weight, quint32 argb, double height)
{
    QALTextStyle s;
    s.pixelSize = size;
    s.weight = weight;
    s.color = QColor::fromRgba(argb);
    s.lineHeight = height;
    return s;
}

} // namespace

QFont QALTextStyle::font(const QFont& base) const
{
    QFont f = base;
    // Qt refuses a pixel size of zero or less, so the smallest size is 1.
    f.setPixelSize(qMax(1, pixelSize));
    f.setWeight(qtWeight(weight));
    f.setUnderline(underline);
    return f;
}

int QALTextStyle::lineHeightPx() const
{
    // Rounded up so that a fractional height does not squeeze the line: 14 * 1.25 = 17.5 gives 18.
    const int byFactor = int(std::ceil(pixelSize * lineHeight));
    return qMax(1, byFactor);
}

QALTextStyle QALTextStyle::withColor(const QColor& c) const
{
    QALTextStyle s = *this;
    s.color = c;
    return s;
}

QALTextStyle QALTextStyle::withHeight(double h) const
{
    QALTextStyle s = *this;
    s.lineHeight = h;
    return s;
}

QALText::QALText(const QString& text, bool translate, Style style, Qt::Alignment alignment, int maxLines,
                 QWidget* parent) :
    QWidget(parent),
    m_source(text), m_translate(translate), m_style(style), m_alignment(alignment), m_maxLines(qMax(1, maxLines))
{
    // The metrics in layoutLines() and the size hints read the widget's font, not the style, so
    // the two have to be brought together here and in setTextStyle().
    setFont(m_style.font(font()));
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(m_maxLines > 1);
    setSizePolicy(policy);
}

QALText::Style QALText::textStyle12()
{
    return makeStyle(12, 200, 0xFF000000, 1.25);
}
QALText::Style QALText::textStyle12w400()
{
    return makeStyle(12, 400, 0xFFFFFFFF, 1.25);
}
QALText::Style QALText::textStyle14w400(const QColor& color)
{
    return makeStyle(14, 400, color.rgba(), 1.25);
}
QALText::Style QALText::textStyle16w400()
{
    return makeStyle(16, 400, 0xFFCCCCCC, 1.25);
}
QALText::Style QALText::textStyle16w500(const QColor& color)
{
    return makeStyle(16, 500, color.rgba(), 1.25);
}
QALText::Style QALText::textStyle18w400()
{
    return makeStyle(18, 400, 0xFF333333, 1.25);
}
QALText::Style QALText::textStyle18w600()
{
    return makeStyle(18, 600, 0xFFFFFFFF, 1.25);
}
QALText::Style QALText::textStyle24w400()
{
    return makeStyle(24, 400, 0xFF333333, 1.25);
}
QALText::Style QALText::textStyle36w500()
{
    return makeStyle(36, 500, 0xFF333333, 1.25);
}
QALText::Style QALText::textStyle16h1()
{
    // The top byte is the alpha: 0x8A is 138 of 255, so this black lets the background show
    // through.
    return makeStyle(16, 400, 0x8A000000, 1.0);
}
QALText::Style QALText::textStyle20h1w500()
{
    return makeStyle(20, 500, 0x8A000000, 1.0);
}

void qalSetElidedToolTip(QWidget* widget, const QString& whole, bool elided)
{
    // The property remembers the last tip set by this function. That is how a later call tells its
    // own tip, which it may replace or clear, from one the caller gave.
    static const char* const kTip = "qalElidedToolTip";
    const QString given = widget->property(kTip).toString();
    if (!widget->toolTip().isEmpty() && widget->toolTip() != given)
        return;
    const QString tip = elided ? whole : QString();
    if (tip == widget->toolTip())
        return;
    widget->setToolTip(tip);
    widget->setProperty(kTip, tip);
}

QString QALText::text() const
{
    // The translation is looked up on each call and not stored, so a repaint after a language
    // change is enough to show the new words.
    return m_translate ? qalTr(m_source) : m_source;
}

void QALText::setSourceText(const QString& text)
{
    if (text == m_source)
        return;
    m_source = text;
    changed();
}

void QALText::setTranslate(bool translate)
{
    if (translate == m_translate)
        return;
    m_translate = translate;
    changed();
}

void QALText::setTextStyle(const Style& style)
{
    m_style = style;
    // The current font serves as the base, so the family and other traits outside the style
    // survive.
    setFont(m_style.font(font()));
    changed();
}

void QALText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void QALText::setMaxLines(int maxLines)
{
    m_maxLines = qMax(1, maxLines);
    QSizePolicy policy = sizePolicy();
    // The size policy has to match hasHeightForWidth(), because layouts ask for heightForWidth()
    // only when the policy says so.
    policy.setHeightForWidth(m_maxLines > 1 && m_wrap);
    setSizePolicy(policy);
    changed();
}

void QALText::setWordWrap(bool wrap)
{
    m_wrap = wrap;
    // Passing the same limit again looks idle, but it recomputes the size policy from the new wrap
    // flag and ends in changed().
    setMaxLines(m_maxLines);
}

void QALText::retranslate()
{
    changed();
}

void QALText::changed()
{
    updateGeometry();
    update();
    updateElidedToolTip();
}

void QALText::updateElidedToolTip()
{
    qalSetElidedToolTip(this, text(), isElided());
}

void QALText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateElidedToolTip();
}

// Splits the text into the lines to draw and tells through `elided` whether anything was left out.
// The result has at least one entry, even for an empty text, so the heights built on its size
// never drop to zero lines.
QStringList QALText::layoutLines(int width, bool* elided) const
{
    const QString shown = text();
    bool cut = false;
    QStringList out;
    const QFontMetricsF fm(font());
    const QString ellipsis(QChar(0x2026));
    const QStringList paragraphs = shown.split(QLatin1Char('\n'));
    // Without a usable width, as before the first layout, nothing can be fitted: the first
    // paragraph is returned whole and does not count as cut.
    if (width <= 0 || shown.isEmpty()) {
        out << paragraphs.value(0);
    } else if (!m_wrap || m_maxLines == 1) {
        const QString& first = paragraphs[0];
        QString e = fm.elidedText(first, Qt::ElideRight, width);
        // The first paragraph fits, but others stay hidden, so an ellipsis has to show that. It is
        // appended if there is room; otherwise the paragraph is shortened to make room for it.
        if (e == first && paragraphs.size() > 1)
            e = fm.horizontalAdvance(first + ellipsis) <= width
                ? first + ellipsis
                : fm.elidedText(first + ellipsis, Qt::ElideRight, width);
        cut = e != first || paragraphs.size() > 1;
        out << e;
    } else {
        bool full = false; // no room for another line
        for (int pi = 0; pi < paragraphs.size() && !full; ++pi) {
            const QString& para = paragraphs[pi];
            // Lines break between words only; a word wider than the line is
            // cut with an ellipsis rather than broken inside.
            QTextLayout layout(para, font());
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                // True while text remains after this line, in this paragraph or a later one.
                const bool more = line.textStart() + line.textLength() < para.size() || pi + 1 < paragraphs.size();
                const QString lineText = para.mid(line.textStart(), line.textLength()).trimmed();
                // The half pixel of tolerance keeps small differences between the layout's and the
                // metrics' widths from cutting a line that fits.
                if (fm.horizontalAdvance(lineText) > width + 0.5) {
                    out << fm.elidedText(lineText, Qt::ElideRight, width);
                    cut = true;
                    full = out.size() == m_maxLines;
                    if (full)
                        break;
                    continue;
                }
                // On the last permitted line the whole remainder is elided, not just the words the
                // layout placed there, so the line is filled up to the ellipsis. With a limit of 2
                // this happens when one line is already stored and more text follows.
                if (out.size() == m_maxLines - 1 && more) {
                    const QString rest = para.mid(line.textStart());
                    QString e = fm.elidedText(rest, Qt::ElideRight, width);
                    if (e == rest) // fits: the cut is in a later paragraph
                        e = fm.horizontalAdvance(rest + ellipsis) <= width
                            ? rest + ellipsis
                            : fm.elidedText(rest + ellipsis, Qt::ElideRight, width);
                    out << e;
                    cut = full = true;
                    break;
                }
                out << lineText;
            }
            layout.endLayout();
            if (para.isEmpty() && !full)
                out << QString();
        }
    }
    if (elided)
        *elided = cut;
    return out;
}

QStringList QALText::displayedLines() const
{
    return layoutLines(contentsRect().width());
}

bool QALText::isElided() const
{
    bool elided = false;
    layoutLines(contentsRect().width(), &elided);
    return elided;
}

int QALText::blockHeight(int lines) const
{
    // A line height below the font's own height still shows whole glyphs.
    const int glyphs = int(std::ceil(QFontMetricsF(font()).height()));
    const int lh = m_style.lineHeightPx();
    return qMax(1, lines) * lh + qMax(0, glyphs - lh);
}

QSize QALText::sizeHint() const
{
    const QFontMetricsF fm(font());
    int w = 0;
    for (const QString& para : text().split(QLatin1Char('\n')))
        w = qMax(w, int(std::ceil(fm.horizontalAdvance(para))));
    // Only explicit line breaks count here, as the width is the unwrapped one. The extra lines
    // from wrapping in a narrower space come from heightForWidth().
    const int lines = m_wrap ? qMin(m_maxLines, int(text().count(QLatin1Char('\n'))) + 1) : 1;
    const QMargins m = contentsMargins();
    return QSize(w + m.left() + m.right() + 1, blockHeight(lines) + m.top() + m.bottom());
}

QSize QALText::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    // A width of zero lets a layout shrink the text as far as it likes; the painting then elides
    // it.
    return QSize(0, blockHeight(1) + m.top() + m.bottom());
}

bool QALText::hasHeightForWidth() const
{
    return m_wrap && m_maxLines > 1;
}

int QALText::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    return blockHeight(int(layoutLines(width - m.left() - m.right()).size())) + m.top() + m.bottom();
}

void QALText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    // A disabled text keeps its colour at half the alpha.
    p.setPen(isEnabled()
                 ? m_style.color
                 : QColor(m_style.color.red(), m_style.color.green(), m_style.color.blue(), m_style.color.alpha() / 2));
    const QRect area = contentsRect();
    const QStringList lines = layoutLines(area.width());
    const int lh = m_style.lineHeightPx();
    // The block is placed by line heights alone: one line of 16 in an area 40 high starts 12 below
    // the top. A block taller than the area starts above it when centred or aligned to the bottom.
    const int blockHeight = int(lines.size()) * lh;
    int y = area.top();
    if (m_alignment & Qt::AlignVCenter)
        y += (area.height() - blockHeight) / 2;
    else if (m_alignment & Qt::AlignBottom)
        y += area.height() - blockHeight;
    for (const QString& line : lines) {
        const QRect lineRect(area.left(), y, area.width(), lh);
        // TextDontClip lets glyphs taller than the line height reach beyond their line's rectangle
        // instead of losing their tops and tails.
        p.drawText(lineRect,
                   int((m_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter) | Qt::TextSingleLine
                       | Qt::TextDontClip,
                   line);
        y += lh;
    }
}

void QALText::changeEvent(QEvent* event)
{
    // The source text stays the same when the language changes, but the translated width and line
    // breaks may not, so everything is measured again.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
