/*
 * Draws one of two images, picked by the hover flag, in a widget whose size is fixed at
 * construction from the image size and the padding. Replacing the images or the tint therefore
 * only repaints and leaves the layout alone.
 */
#include "utils/button/qal_icon_button.h"

#include "utils/theme/qal_assets.h"
#include "utils/tooltip/qal_tooltip.h"

#include <QPainter>

#include <cmath>

QALIconButton::QALIconButton(std::function<void()> onTap, const QString& hoverImage, const QString& image,
                             const QString& tooltip, double height, double width, const QColor& colour,
                             const QMargins& padding, QWidget* parent)
    : QToolButton(parent), m_onTap(std::move(onTap)), m_hoverImage(hoverImage), m_image(image),
      m_imageSize(int(std::lround(width)), int(std::lround(height))), m_colour(colour), m_padding(padding)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    // Needs the image size and the padding, which the initialiser list has already set.
    setFixedSize(sizeHint());
    QALTooltip::attach(this, tooltip);
    connect(this, &QToolButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
}

void QALIconButton::setImages(const QString& image, const QString& hoverImage)
{
    m_image = image;
    m_hoverImage = hoverImage;
    update();
}

void QALIconButton::setTint(const QColor& colour)
{
    m_colour = colour;
    update();
}

// A 16 x 16 image with 4 px of padding on each side gives 24 x 24.
QSize QALIconButton::sizeHint() const { return m_imageSize.grownBy(m_padding); }

// The base class does not paint here, so no style frame shows.
void QALIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The padding stays unpainted but still belongs to the clickable widget.
    const QRect area = rect().marginsRemoved(m_padding);
    const QPixmap pm = QALAssets::pixmap(currentImage(), area.size(), m_colour, devicePixelRatioF());
    if (!isEnabled())
        p.setOpacity(0.4);
    p.drawPixmap(area.topLeft(), pm);
}

void QALIconButton::enterEvent(QEvent* event)
{
    m_hover = true;
    update();
    QToolButton::enterEvent(event);
}

void QALIconButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QToolButton::leaveEvent(event);
}
