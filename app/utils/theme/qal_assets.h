#pragma once

#include "app/app_export.h"

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

// Pictures named by their asset path ("images/arrow_down.png"). The kit's
// own pictures are vector drawings compiled into the module under the same
// name with ".svg"; other names resolve against the asset folder beside the
// program. A name that resolves nowhere gives a null pixmap.
class APP_EXPORT QALAssets {
public:
    // The picture scaled to fit `size` (logical pixels, drawn sharp at
    // `devicePixelRatio`), tinted with `tint` when it is valid.
    static QPixmap pixmap(const QString& assetPath, QSize size, const QColor& tint = QColor(),
                          qreal devicePixelRatio = 1.0);
    // Where the picture is read from; empty when nowhere.
    static QString resolve(const QString& assetPath);
};
