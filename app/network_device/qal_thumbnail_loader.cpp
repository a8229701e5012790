/*
 * Queues thumbnail fetches and hands them to the device, at most kAtOnce at a time. request()
 * passes over entities that have their thumbnail, and enqueue() those already waiting or running.
 * Each answer frees its slot, announces the entity and lets pump() start the next.
 */
#include "network_device/qal_thumbnail_loader.h"

#include "network_device/qal_http_device.h"

QALThumbnailLoader::QALThumbnailLoader(std::shared_ptr<QALHttpDevice> device, QObject* parent) :
    QObject(parent), m_device(std::move(device))
{
}

void QALThumbnailLoader::request(const QALAlbumEntityPtr& album)
{
    if (album && !album->thumbnail)
        enqueue(Job{album, {}}, album.get());
}

void QALThumbnailLoader::request(const QALPhotoEntityPtr& photo)
{
    if (photo && !photo->thumbnail)
        enqueue(Job{{}, photo}, photo.get());
}

void QALThumbnailLoader::enqueue(Job job, const void* key)
{
    if (!m_pending.insert(key).second)
        return;
    m_queue.push_back(std::move(job));
    pump();
}

void QALThumbnailLoader::pump()
{
    while (m_running < kAtOnce && !m_queue.empty() && m_device) {
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        // Counted before the call, so that an answer given within it finds the count right.
        ++m_running;
        const void* key = job.album ? static_cast<const void*>(job.album.get()) : job.photo.get();
        QPointer<QALThumbnailLoader> self(this);
        // The job holds its entity until the answer, so the key stays unique.
        auto done = [self, key, job](const QString&) {
            if (!self)
                return;
            --self->m_running;
            // Erased before the signal, so that a slot sees the entity as no longer pending and
            // may request it again.
            self->m_pending.erase(key);
            emit self->finished(key);
            self->pump();
        };
        if (job.album)
            m_device->downAlbumThumbnails(job.album, done);
        else
            m_device->downPhotoThumbnails(job.photo, done);
    }
}
