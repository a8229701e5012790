#pragma once

#include "app/app_export.h"
#include "network_device/qal_album_entity.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <memory>
#include <set>

class QALHttpDevice;

// Fetches the thumbnails of albums and files for the tiles of one dialog: at
// most once per entity while it succeeds, a few at a time, and again only
// after a failure. Tiles ask each time they are built; the loader decides.
class APP_EXPORT QALThumbnailLoader : public QObject {
    Q_OBJECT
public:
    static constexpr int kAtOnce = 4;

    explicit QALThumbnailLoader(std::shared_ptr<QALHttpDevice> device, QObject* parent = nullptr);

    void request(const QALAlbumEntityPtr& album);
    void request(const QALPhotoEntityPtr& photo);
    bool isPending(const void* entity) const { return m_pending.count(entity) != 0; }
    int running() const { return m_running; }

signals:
    // A request for this entity (an album or a file) ended, with or
    // without bytes.
    void finished(const void* entity);

private:
    struct Job {
        QALAlbumEntityPtr album;
        QALPhotoEntityPtr photo;
    };
    void enqueue(Job job, const void* key);
    void pump();

    std::shared_ptr<QALHttpDevice> m_device;
    std::deque<Job> m_queue;
    std::set<const void*> m_pending;
    int m_running = 0;
};
