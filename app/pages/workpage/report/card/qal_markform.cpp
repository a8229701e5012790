/*
 * Shows one picture file, scaled into a white rounded box with a soft grey rim. Painting asks
 * picture() for the image; that call starts a background read when the inner size has changed and
 * returns whatever image is held so far. The read's callback stores the result and schedules
 * another paint. While no image is held, a placeholder or a flat grey area is painted instead.
 */
#include "pages/workpage/report/card/qal_markform.h"

#include "utils/theme/qal_assets.h"
#include "utils/picture/qal_picture_reader.h"

#include <QPainter>
#include <QPainterPath>

namespace {
// Margin in pixels between the widget's edge and the picture; the rim is drawn within it.
constexpr int kGlow = 8;
}

QALMarkFormWidget::QALMarkFormWidget(const QString& path, QWidget* parent) : QWidget(parent), m_path(path)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QRect QALMarkFormWidget::fitRect(QSize picture, QRect area)
{
    // An empty size has no aspect ratio to keep, so it yields an empty rectangle. A 400x200
    // picture in a 100x100 area at the origin becomes 100x50 at (0, 25).
    if (picture.isEmpty() || area.isEmpty())
        return {};
    const QSize s = picture.scaled(area.size(), Qt::KeepAspectRatio);
    return QRect(area.x() + (area.width() - s.width()) / 2, area.y() + (area.height() - s.height()) / 2, s.width(),
                 s.height());
}

QImage QALMarkFormWidget::picture()
{
    const QRect area = rect().adjusted(kGlow, kGlow, -kGlow, -kGlow);
    if (area.isEmpty())
        return {};
    // The size alone decides, so a failed read is not repeated at each paint; only a resize asks
    // again.
    if (m_decodedFor == area.size())
        return m_image;
    // Noted before the request, so that paints arriving during the read do not start a second one.
    m_decodedFor = area.size();
    // Read off the window's thread, header and pixels alike, no larger than
    // shown (never larger than the file); the picture of the former size
    // stands in till then.
    const QSize asked = area.size();
    QALPictureReader::readWithinLater(m_path, asked, QALPictureBudget::tile(), this,
                                      [this, asked](const QImage& image, const QString&) {
                                          // The tile was resized while this read ran and a newer
                                          // request is under way; a late answer must not replace
                                          // it.
                                          if (asked != m_decodedFor)
                                              return;
                                          m_image = image;
                                          m_failed = image.isNull();
                                          update();
                                      });
    return m_image;
}

void QALMarkFormWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kGlow / 2.0, kGlow / 2.0, -kGlow / 2.0, -kGlow / 2.0);
    // Strokes 8, 6, 4 and 2 px wide lie over each other at quarter opacity, so the rim is densest
    // at the outline and fades outwards. The white fill below covers their inner half.
    for (int i = kGlow / 2; i > 0; --i) {
        QColor glow(0xF0, 0xF0, 0xF0);
        glow.setAlphaF(0.25);
        p.setPen(QPen(glow, i * 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 8, 8);
    }
    QPainterPath clip;
    clip.addRoundedRect(box, 8, 8);
    p.setClipPath(clip);
    p.fillPath(clip, Qt::white);
    const QImage image = picture();
    const QRect area = rect().adjusted(kGlow, kGlow, -kGlow, -kGlow);
    if (!image.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(fitRect(image.size(), area), image);
        return;
    }
    const QPixmap placeholder = QALAssets::pixmap(QStringLiteral("images/image_disable.png"), area.size());
    if (!placeholder.isNull())
        p.drawPixmap(fitRect(placeholder.size(), area), placeholder);
    else
        p.fillRect(area, QColor(0xEE, 0xEE, 0xEE));
}
