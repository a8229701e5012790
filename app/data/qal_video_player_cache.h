#pragma once

#include "app/app_export.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QALBaseData;
class QALVideoBackend;

// Told when playback pauses by itself (the end of the video), with the
// video's controller.
using QALVideoPauseCallback = std::function<void(QALVideoBackend* video)>;

// What the data centre's cache needs of a video player. The media layer's
// player is bound to it by a small adapter (QALVideoPlayerBackend::create).
class APP_EXPORT IQALCachedVideoPlayer {
public:
    virtual ~IQALCachedVideoPlayer() = default;
    // The video is open, its duration known.
    virtual bool isInitialized() const = 0;
    // Opens the video (and its audio) and places it at the start position.
    // `done` runs once on the event loop; ok false carries a user text.
    virtual void init(std::function<void(bool ok, const QString& error)> done) = 0;
    // A view starts (true) or stops (false) showing the player; a player no
    // view shows is released by itself after a while, through onDispose.
    virtual void updateActiveState(bool active) = 0;
    virtual void setOnProgress(std::function<void(double progress, int frame)> onProgress) = 0;
    virtual void setOnPause(QALVideoPauseCallback onPause) = 0;
    // Releases the video and the audio; the player is not used again.
    virtual void dispose() = 0;
    // The player object itself, for the views that paint it.
    virtual QObject* object() const = 0;
    // After a failed init: the file itself could not be read. A player that
    // gave no answer in time (a busy machine) says nothing about the file, so
    // a later request opens it again.
    virtual bool failedOnItsFile() const { return true; }
};

struct APP_EXPORT QALVideoPlayerRequest {
    int startFrame = 0;
    QPointer<QALBaseData> record;
    std::function<void(double progress, int frame)> onProgress;
    QString videoPath;
    QString audioPath;
    double startProgress = 0.0;
    QALVideoPauseCallback onPause;
    // Set by the cache: the player calls it when no view has used it for a
    // while; the cache then disposes it and forgets it.
    std::function<void()> onDispose;
};

struct APP_EXPORT QALVideoCheck {
    bool isValid = false;
    QString errorMessage;
    QString fileInfo;
};

// How players are checked and made. Until the media layer binds a backend,
// no player can be made (requests answer null and are logged).
struct APP_EXPORT QALVideoPlayerBackend {
    std::function<QALVideoCheck(const QString& videoPath)> validate;
    // Null, or throws, when the video component cannot be opened.
    std::function<std::shared_ptr<IQALCachedVideoPlayer>(const QALVideoPlayerRequest&)> create;
};

// The players of measurement videos, one per video and audio pair, shared by
// every view that shows that video. A path whose player failed is not tried
// again until the record that owns it is removed. A second request while a
// player is being made waits for that player instead of making another.
class APP_EXPORT QALVideoPlayerCache : public QObject {
    Q_OBJECT
public:
    using Player = std::shared_ptr<IQALCachedVideoPlayer>;
    using Done = std::function<void(Player)>;

    explicit QALVideoPlayerCache(QObject* parent = nullptr);
    ~QALVideoPlayerCache() override;

    void setBackend(QALVideoPlayerBackend backend);
    bool hasBackend() const;

    // The player of the request's video and audio, or null (the reason is
    // logged). `done` runs once, on the event loop or at once.
    void createVideoPlayer(QALVideoPlayerRequest request, Done done);
    // Disposes and forgets the players of the video (of every audio when
    // `audioPath` is null).
    void disposeVideoPlayer(const QString& videoPath, const QString& audioPath = QString());
    // Tells the players of the video that a view shows them (true) or no
    // longer does (false).
    void updateVideoPlayerState(bool active, const QString& videoPath, const QString& audioPath = QString());
    // A removed record takes its players and its failed paths with it.
    void releaseRecord(const QALBaseData* record, const QString& dataDir);
    void clear();

    bool contains(const QString& videoPath) const;
    int size() const { return int(m_players.size()); }
    QStringList videoPaths() const;
    const QSet<QString>& failedVideoFiles() const { return m_failed; }

private:
    struct Entry {
        Player player;
        QPointer<QALBaseData> record;
        QString videoPath;
        bool pending = false;
        std::vector<std::pair<QALVideoPlayerRequest, Done>> waiters;
        quint64 generation = 0;
    };
    static QString keyOf(const QString& videoPath, const QString& audioPath);
    void startCreation(const QString& key, QALVideoPlayerRequest request, Done done);
    void finishCreation(const QString& key, quint64 generation, bool ok, const QString& error);
    void disposeKey(const QString& key);
    void hand(Entry& entry, QALVideoPlayerRequest request, const Done& done);

    QALVideoPlayerBackend m_backend;
    QHash<QString, Entry> m_players;
    QSet<QString> m_failed;
    quint64 m_generation = 0;
};
