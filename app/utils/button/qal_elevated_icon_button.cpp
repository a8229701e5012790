/*
 * Paints a button of fixed size with a rounded face and, centred as one row, an icon and a label.
 * The width comes from the caller and is not derived from the text, so a longer label is elided;
 * fittingWidth() tells the caller which width avoids that. Measuring and painting have to agree on
 * the font, the 12 px padding and the 20 px icon slot.
 */
#include "utils/button/qal_elevated_icon_button.h"

#include "utils/qal_tr.h"
#include "utils/theme/qal_assets.h"
#include "utils/widget/qal_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

QALElevatedIconButton::QALElevatedIconButton(const QString& text, std::function<void()> onTap,
                                             const QColor& borderColour, const QColor& backgroundColour, double width,
                                             const QString& icon, QWidget* parent) :
    QAbstractButton(parent),
    m_onTap(std::move(onTap)), m_border(borderColour), m_background(backgroundColour), m_icon(icon)
{
    QAbstractButton::setText(text);
    setFixedSize(int(std::lround(width)), 40);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
}

int QALElevatedIconButton::fittingWidth() const
{
    // Padding 12 on each side, the icon and its gap, the text.
    const QALTextStyle style{16, 400, QColor(), 1.5};
    // The 20 is the 16 px icon and a 4 px gap. A text 50.3 wide gives 95 + 1 = 96, which leaves 52
    // for the label.
    return int(std::ceil(24 + 20 + QFontMetricsF(style.font(font())).horizontalAdvance(qalTr(text())))) + 1;
}

void QALElevatedIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath face;
    // The half-pixel inset puts the 1 px stroke on whole pixels and keeps it inside the widget.
    face.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.fillPath(face, m_background);
    p.strokePath(face, QPen(m_border, 1));

    const QALTextStyle style{16, 400, QColor::fromRgba(0xFFE5E5E5u), 1.5};
    const QFont f = style.font(font());
    const QFontMetricsF fm(f);
    const QRectF inner = QRectF(rect()).adjusted(12, 0, -12, 0);
    const QString label = fm.elidedText(qalTr(text()), Qt::ElideRight, qMax<qreal>(0, inner.width() - 20));
    const qreal rowW = 20 + fm.horizontalAdvance(label);
    // Never left of the padding, even when the button is too narrow for the icon slot.
    const qreal x = inner.left() + qMax<qreal>(0, (inner.width() - rowW) / 2);
    // The icon takes the label's colour: the tool pictures are line drawings
    // that would vanish on the dark face.
    p.drawPixmap(QPointF(x, inner.center().y() - 8),
                 QALAssets::pixmap(m_icon, QSize(16, 16), style.color, devicePixelRatioF()));
    p.setFont(f);
    // Only the text greys out when disabled; the icon above keeps its colour.
    p.setPen(isEnabled() ? style.color : QColor(0x80, 0x80, 0x80));
    p.drawText(QRectF(x + 20, inner.top(), inner.right() - x - 20, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
               label);
}
