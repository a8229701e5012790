/*
 * Keeps list previews in memory so that scrolling does not decode files again. Picture covers and
 * composed previews live in two size-limited caches, while video frames sit in a map that grows
 * until clear(). A picture miss starts a background read that fills the cache and then calls
 * ready, after which cover() can be asked again. A video miss opens a job for its path; requests
 * arriving meanwhile join the waiting list, and finishJob stores the frame and answers them
 * together.
 */
#include "pages/workpage/import/qal_datalist_thumbnail_cache.h"

#include "utils/qal_logger.h"
#include "utils/picture/qal_picture_reader.h"
#include "utils/videoPlayer/qal_media_backend.h"

#include <QCache>
#include <QDebug>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QPointer>

#include <memory>
#include <vector>

namespace {

struct Cached {
    QPixmap pixmap;
    QDateTime modified;
};

QCache<QString, Cached>& pictures()
{
    // Cost in kilobytes: about 60 MB of previews.
    static QCache<QString, Cached> cache(60 * 1024);
    return cache;
}

struct VideoJob {
    std::unique_ptr<QALVideoBackend> backend;
    std::vector<std::pair<QPointer<QObject>, std::function<void(const QImage&)>>> waiting;
};

QCache<QString, QPixmap>& composedPreviews()
{
    static QCache<QString, QPixmap> cache(60 * 1024);
    return cache;
}

QHash<QString, QImage>& frames()
{
    static QHash<QString, QImage> map;
    return map;
}

QHash<QString, std::shared_ptr<VideoJob>>& jobs()
{
    static QHash<QString, std::shared_ptr<VideoJob>> map;
    return map;
}

void finishJob(const QString& path, const QImage& image)
{
    // Taken out of the map before the callbacks run, so one that asks for this path again finds
    // the stored frame. A null image is stored as well: a failed video is not retried until
    // clear().
    auto job = jobs().take(path);
    frames().insert(path, image);
    if (!job)
        return;
    for (auto& [context, fn] : job->waiting)
        if (context)
            fn(image);
    if (job->backend) {
        job->backend->dispose();
        // This can run inside the backend's own callback, so deletion waits for the event loop;
        // destroying it here would free the object whose code is still running.
        job->backend.release()->deleteLater();
    }
}

} // namespace

QImage QALThumbnailCache::coverImage(const QImage& image, QSize size)
{
    if (image.isNull() || size.isEmpty())
        return {};
    // Example: 1920 x 1080 into 160 x 120 becomes 213 x 120, and the cut starts at x = (213 - 160)
    // / 2 = 26.
    const QImage scaled = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return scaled.copy((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2, size.width(),
                       size.height());
}

QPixmap QALThumbnailCache::cover(const QString& path, QSize size, QObject* context, std::function<void()> ready,
                                 bool* pending)
{
    if (pending)
        *pending = false;
    if (path.isEmpty() || size.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    const QString key = path + QLatin1Char('|') + QString::number(size.width()) + QLatin1Char('x') +
                        QString::number(size.height());
    // Taken before the read starts: a file rewritten during the read has a newer time at the next
    // call and is read again.
    const QDateTime modified = info.lastModified();
    // A refused picture is kept too (as a null pixmap): it is not read again.
    if (Cached* hit = pictures().object(key); hit && hit->modified == modified)
        return hit->pixmap;
    if (pending)
        *pending = true;
    // Decoded at about twice the shown size (camera photos are far larger),
    // then cut here, on the small picture.
    QALPictureReader::readLater(
        path, size * 2, QALPictureBudget::tile(), context,
        [key, size, modified, ready = std::move(ready)](const QImage& image, const QString&) {
            auto* entry = new Cached{image.isNull() ? QPixmap() : QPixmap::fromImage(coverImage(image, size)), modified};
            // The cache owns the entry. 160 x 120 at 4 bytes a pixel costs 75; the minimum of 1
            // keeps tiny previews from counting as free.
            pictures().insert(key, entry, qMax(1, size.width() * size.height() * 4 / 1024));
            if (ready)
                ready();
        });
    return {};
}

void QALThumbnailCache::videoFrame(const QString& videoPath, QSize size, QObject* context,
                                   std::function<void(const QImage&)> done)
{
    if (frames().contains(videoPath)) {
        done(frames().value(videoPath));
        return;
    }
    if (auto job = jobs().value(videoPath)) {
        job->waiting.emplace_back(context, std::move(done));
        return;
    }
    auto job = std::make_shared<VideoJob>();
    job->waiting.emplace_back(context, std::move(done));
    // Listed before the backend is created, so finishJob finds the waiting callback even when
    // creation fails.
    jobs().insert(videoPath, job);
    try {
        job->backend = QALMediaBackends::createVideo(videoPath);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("获取视频缩略图失败: ") + QString::fromUtf8(e.what());
    }
    if (!job->backend) {
        finishJob(videoPath, {});
        return;
    }
    // The raw pointer stays valid because the job in the map owns the backend until finishJob.
    QALVideoBackend* backend = job->backend.get();
    backend->initialize([videoPath, size, backend](std::optional<QALMediaError> error) {
        if (error) {
            qDebug().noquote() << QStringLiteral("获取视频缩略图失败: ") + error->message;
            finishJob(videoPath, {});
            return;
        }
        backend->prepareFrame(QALTimeSpan(0), 3000, [videoPath, size, backend](bool shown) {
            finishJob(videoPath, shown ? coverImage(backend->currentFrame(), size) : QImage());
        });
    });
}

QImage QALThumbnailCache::cachedVideoFrame(const QString& videoPath)
{
    return frames().value(videoPath);
}

QPixmap QALThumbnailCache::composed(const QString& key)
{
    if (QPixmap* hit = composedPreviews().object(key))
        return *hit;
    return {};
}

void QALThumbnailCache::setComposed(const QString& key, const QPixmap& pixmap)
{
    composedPreviews().insert(key, new QPixmap(pixmap), qMax(1, pixmap.width() * pixmap.height() * 4 / 1024));
}

void QALThumbnailCache::clear()
{
    // Running video jobs stay: dropping them would destroy backends whose callbacks are still due.
    pictures().clear();
    composedPreviews().clear();
    frames().clear();
}
