#pragma once

#include "app/app_export.h"
#include "utils/videoPlayer/qal_video_player_data.h"

#include <QPointer>
#include <QString>

#include <functional>

// What a card asks for when it needs a player.
struct QALVideoCardRequest {
    int startFrame = 0;
    // The measurement the video belongs to.
    QPointer<QObject> record;
    QALVideoPlayerData::OnProgress onProgress;
    QString videoPath;
    QString audioPath;
    double startProgress = 0.0;
    QALVideoPlayerData::OnPause onPause;
};

// The cache of players (the data controller). A card acquires a player once
// and releases it once; a released player may be disposed later.
class APP_EXPORT QALVideoPlayerProvider {
public:
    // The player, or null with the text of the failure ("" when the file was
    // skipped without an error).
    using Result = std::function<void(QALVideoPlayerData* player, const QString& error)>;

    virtual ~QALVideoPlayerProvider() = default;
    // `done` runs exactly once, possibly before the call returns.
    virtual void createVideoPlayer(const QALVideoCardRequest& request, Result done) = 0;
    virtual void updateVideoPlayerState(bool active, const QString& videoPath, const QString& audioPath) = 0;
    // Releases the cached player of the video and audio at once and forgets
    // it; a provider that keeps no players has nothing to do.
    virtual void disposeVideoPlayer(const QString& /*videoPath*/, const QString& /*audioPath*/) {}

    // The registered provider (a service looked up by type); null when none.
    static QALVideoPlayerProvider* find();
};
