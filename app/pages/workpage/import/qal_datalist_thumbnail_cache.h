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
    // The picture file scaled to cover `size` and cut to it, when it was read
    // before; null when the file is missing, refused or not read yet. A file
    // not read yet (or changed on disk since) is read on the pictures' pool,
    // never on this thread: `*pending` is set, and `ready` runs on `context`'s
    // thread once the picture is in; a context gone first drops the read.
    static QPixmap cover(const QString& path, QSize size, QObject* context, std::function<void()> ready,
                         bool* pending = nullptr);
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
