/*
 * Draws a box shadow and keeps the picture in QPixmapCache, so that boxes of equal size and radius
 * share one. The face rectangle and the shadow use the same margins, which keeps them aligned.
 */
#include "utils/widget/qal_box_shadow.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>

namespace QALBoxShadow {

QRectF faceRect(const QRect& widgetRect)
{
    return QRectF(widgetRect).adjusted(kSide, 0, -kSide, -kBelow);
}

void paint(QPainter& painter, const QRect& widgetRect, double radius)
{
    if (widgetRect.isEmpty())
        return;
    // The key must name each input that changes the picture, or a box would get the shadow of
    // another.
    const QString key = QStringLiteral("qalBoxShadow:%1x%2:%3")
                            .arg(widgetRect.width())
                            .arg(widgetRect.height())
                            .arg(radius);
    QPixmap shadow;
    if (!QPixmapCache::find(key, &shadow)) {
        QImage image(widgetRect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF face = faceRect(QRect(QPoint(0, 0), widgetRect.size()));
        // Stacked translucent outlines, widest and faintest first: a blur
        // that costs nothing to repaint.
        for (int i = kBelow; i >= 1; --i) {
            QPainterPath path;
            // For i = 3, 2, 1 the bottom reaches 3, 2, 1 px below the face with alpha 14, 24, 34,
            // while the sideways growth stays at 1.
            const double grow = qMin<double>(i, kSide);
            path.addRoundedRect(face.adjusted(-grow, i - 1, grow, i), radius + grow, radius + grow);
            p.fillPath(path, QColor(0, 0, 0, 14 + 10 * (kBelow - i)));
        }
        p.end();
        shadow = QPixmap::fromImage(image);
        QPixmapCache::insert(key, shadow);
    }
    painter.drawPixmap(widgetRect.topLeft(), shadow);
}

} // namespace QALBoxShadow
