#pragma once

#include "app/app_export.h"

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <functional>

class QObject;

// Preview pictures of the data cards, decoded once and kept in memory: a
// list of hundreds of measurements scrolls without reading a file again.
class APP_EXPORT QALThumbnailCache {
public:
    // The picture file scaled to cover `size` and cut to it; null when the
    // file is missing or unreadable. A file changed on disk is read again.
    static QPixmap cover(const QString& path, QSize size);
    // A picture scaled to cover `size` and cut to it.
    static QImage coverImage(const QImage& image, QSize size);

    // The first frame of a video, cover-scaled to `size`, made once per
    // path and kept in memory (never written beside the measurement).
    // `done(image)` runs on the event loop while `context` lives; a null
    // image when the video gives no frame.
    static void videoFrame(const QString& videoPath, QSize size, QObject* context,
                           std::function<void(const QImage&)> done);
    // The frame made before, or a null image.
    static QImage cachedVideoFrame(const QString& videoPath);

    // Finished previews (picture with its marks) by a key of the caller's.
    static QPixmap composed(const QString& key);
    static void setComposed(const QString& key, const QPixmap& pixmap);

    static void clear();
};
