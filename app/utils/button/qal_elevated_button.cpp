/*
 * Sizes and paints a button from one set of options. The box is measured from the translated label
 * and the icon, the margin is added around it to size the widget, and both painting and the
 * elision test start from that same box. Whatever changes the measurement, such as new options,
 * another language or another font, has to go through applySize(); a hover change only repaints.
 */
#include "utils/button/qal_elevated_button.h"

#include "utils/qal_tr.h"
#include "utils/theme/qal_assets.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr int kPadX = 16;
constexpr int kPadY = 4;
constexpr int kIcon = 20;
constexpr int kIconGap = 8;
} // namespace

QALElevatedButton::QALElevatedButton(const QString& text, Options options, std::function<void()> onTap,
                                     QWidget* parent) :
    QAbstractButton(parent),
    m_options(std::move(options)), m_onTap(std::move(onTap))
{
    // The base class holds the untranslated text. It is translated at each measurement and each
    // paint, so a language change needs no new text.
    QAbstractButton::setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // The callback is looked up at click time, so one set later with setOnTap() works without a
    // new connection.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
    applySize();
}

void QALElevatedButton::setOptions(const Options& options)
{
    m_options = options;
    applySize();
    update();
}

QSize QALElevatedButton::contentSize() const
{
    // Measured in the normal style even while hovered, so the button keeps its size when the
    // pointer enters.
    const QFontMetricsF fm(m_options.textStyle.font(font()));
    // Rounded up, since losing a fraction of a pixel here would be enough to elide the label.
    int w = int(std::ceil(fm.horizontalAdvance(qalTr(text()))));
    int h = m_options.textStyle.lineHeightPx();
    if (!m_options.icon.isEmpty()) {
        w += kIcon + kIconGap;
        h = qMax(h, kIcon);
    }
    return {w, h};
}

QSize QALElevatedButton::boxSize() const
{
    const QSize c = contentSize();
    // A given width is the least: a longer translation widens the button
    // rather than being cut.
    const int fit = c.width() + 2 * kPadX;
    const int given = int(std::lround(m_options.width));
    // autoWidth wins over growToFit. With width 100 and a label 90 wide, fit is 122: growToFit
    // gives 122, while without it the box stays 100 and the label is elided to the 68 left between
    // the paddings.
    return {m_options.autoWidth ? fit : m_options.growToFit ? qMax(given, fit) : given,
            m_options.autoHeight ? c.height() + 2 * kPadY : int(std::lround(m_options.height))};
}

bool QALElevatedButton::isElided() const
{
    const QFontMetricsF fm(m_options.textStyle.font(font()));
    const qreal iconW = m_options.icon.isEmpty() ? 0 : kIcon + kIconGap;
    const qreal room = boxRect().width() - 2 * kPadX - iconW;
    const QString label = qalTr(text());
    // elidedText() returns the text unchanged when it fits, so any difference means it was cut.
    return fm.elidedText(label, Qt::ElideRight, qMax<qreal>(0, room)) != label;
}

void QALElevatedButton::applySize()
{
    const QSize box = boxSize();
    const QMargins& m = m_options.margin;
    setFixedHeight(box.height() + m.top() + m.bottom());
    if (m_options.shrink) {
        setFixedWidth(box.width() + m.left() + m.right());
    } else {
        setMinimumWidth(box.width() + m.left() + m.right());
        // Lifts the maximum that an earlier setFixedWidth() left behind when new options turn
        // shrink off.
        setMaximumWidth(QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    updateGeometry();
}

QSize QALElevatedButton::sizeHint() const
{
    const QMargins& m = m_options.margin;
    return boxSize().grownBy(m);
}

QRect QALElevatedButton::boxRect() const
{
    const QMargins& m = m_options.margin;
    // Narrower than asked where a layout squeezes it.
    QSize box = boxSize();
    // Without shrink the box keeps its own width at the left margin, however wide the row becomes.
    if (m_options.shrink)
        box.setWidth(qMin(box.width(), width() - m.left() - m.right()));
    return QRect(QPoint(m.left(), m.top()), box);
}

QColor QALElevatedButton::currentFace() const
{
    return m_hover ? m_options.hoverColour : m_options.colour;
}

QColor QALElevatedButton::currentBorder() const
{
    if (!m_options.borderWidth)
        return {};
    return m_hover ? QALColors::darkHover : m_options.borderColour;
}

void QALElevatedButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxRect();
    const qreal r = m_options.borderRadius;
    QPainterPath face;
    face.addRoundedRect(box, r, r);
    p.fillPath(face, currentFace());
    if (m_options.borderWidth && *m_options.borderWidth > 0) {
        const qreal bw = *m_options.borderWidth;
        QPainterPath edge;
        // A stroke is centred on its path, so the path moves in by half the border. With width 2
        // and radius 4 it is inset by 1 with radius 3, and the outer edge of the stroke meets the
        // edge of the face.
        edge.addRoundedRect(box.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), qMax<qreal>(0, r - bw / 2),
                            qMax<qreal>(0, r - bw / 2));
        p.strokePath(edge, QPen(currentBorder(), bw));
    }

    const QALTextStyle& style = m_hover ? m_options.hoverTextStyle : m_options.textStyle;
    const QFont f = style.font(font());
    const QFontMetricsF fm(f);
    const QRectF inner = box.adjusted(kPadX, kPadY, -kPadX, -kPadY);
    const qreal iconW = m_options.icon.isEmpty() ? 0 : kIcon + kIconGap;
    const QString whole = qalTr(text());
    const QString label = fm.elidedText(whole, Qt::ElideRight, qMax<qreal>(0, inner.width() - iconW));
    // Decided at each paint, because the width, the language and the hover style can each change
    // whether the label is cut.
    qalSetElidedToolTip(this, whole, label != whole);
    const qreal rowW = iconW + fm.horizontalAdvance(label);
    qreal x = inner.left();
    // Icon and label move as one row. In a box 100 wide at x 0, without an icon, a label 40 wide
    // has 68 to sit in and starts at 16 + 14 = 30. Other alignments stay at the left padding.
    if (m_options.alignment & Qt::AlignHCenter)
        x += (inner.width() - rowW) / 2;
    else if (m_options.alignment & Qt::AlignRight)
        x += inner.width() - rowW;
    if (!m_options.icon.isEmpty()) {
        const QPixmap icon = QALAssets::pixmap(m_options.icon, QSize(kIcon, kIcon), QColor(), devicePixelRatioF());
        p.drawPixmap(QPointF(x, inner.center().y() - kIcon / 2.0), icon);
        x += iconW;
    }
    p.setFont(f);
    QColor pen = style.color;
    // Scales the colour's own alpha, so a colour at 0.5 drops to 0.2 instead of rising to 0.4.
    if (!isEnabled())
        pen.setAlphaF(pen.alphaF() * 0.4);
    p.setPen(pen);
    // The row is placed above; right-to-left text must not move it again.
    p.drawText(QRectF(x, inner.top(), inner.right() - x, inner.height()),
               Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter, label);
}

void QALElevatedButton::enterEvent(QEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void QALElevatedButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void QALElevatedButton::changeEvent(QEvent* event)
{
    // Both events change the measured label, and the size set earlier would not follow by itself.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::FontChange)
        applySize();
    QAbstractButton::changeEvent(event);
}
