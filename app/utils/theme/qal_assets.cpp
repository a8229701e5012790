/*
 * Finds a picture by its asset path and renders it into a pixmap of the requested size. A pixmap
 * request tries the shared QPixmapCache first, and resolves the path and draws only on a miss. SVG
 * and raster sources are both fitted and centred on a transparent image, which is then tinted as a
 * whole.
 */
#include "utils/theme/qal_assets.h"

#include "utils/qal_constant.h"

#include <QFileInfo>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

QString QALAssets::resolve(const QString& assetPath)
{
    if (assetPath.isEmpty())
        return {};
    // Drops the last extension: "images/arrow_down.png" gives "images/arrow_down". A name without
    // a dot gives an empty section and is used whole.
    const QString stem
        = assetPath.section(QLatin1Char('.'), 0, -2).isEmpty() ? assetPath : assetPath.section(QLatin1Char('.'), 0, -2);
    const QString builtIn = QStringLiteral(":/qal/") + stem + QStringLiteral(".svg");
    if (QFileInfo::exists(builtIn))
        return builtIn;
    const QString beside = qalAssetsDir() + QLatin1Char('/') + assetPath;
    if (QFileInfo::exists(beside))
        return beside;
    return QFileInfo::exists(assetPath) ? assetPath : QString();
}

QPixmap QALAssets::pixmap(const QString& assetPath, QSize size, const QColor& tint, qreal devicePixelRatio)
{
    if (size.isEmpty())
        return {};
    // The key must name everything that changes the pixels, or two requests would share one
    // picture.
    const QString key = QStringLiteral("qal:%1:%2x%3:%4:%5")
                            .arg(assetPath)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(tint.isValid() ? tint.name(QColor::HexArgb) : QString())
                            .arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    const QString file = resolve(assetPath);
    if (file.isEmpty())
        return {};
    // Drawn in device pixels: 24x24 at ratio 1.5 becomes 36x36, and setting the ratio on the
    // result makes it 24x24 logical again.
    const QSize pixels = size * devicePixelRatio;
    QImage img(pixels, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (file.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
            QSvgRenderer svg(file);
            QSizeF drawn = svg.defaultSize();
            drawn.scale(pixels, Qt::KeepAspectRatio);
            svg.render(
                &p,
                QRectF(QPointF((pixels.width() - drawn.width()) / 2, (pixels.height() - drawn.height()) / 2), drawn));
        } else {
            const QImage src(file);
            const QImage scaled = src.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            p.drawImage((pixels.width() - scaled.width()) / 2, (pixels.height() - scaled.height()) / 2, scaled);
        }
        if (tint.isValid()) {
            // SourceIn keeps the alpha already drawn and replaces the colour, so the fill
            // recolours the shape and leaves its surroundings transparent.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(img.rect(), tint);
        }
    }
    QPixmap result = QPixmap::fromImage(img);
    result.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, result);
    return result;
}
