/*
 * Connects the video-player cache with concrete players on one side and the cards on the other.
 * The backend checks files and builds players for the cache, each wrapped in a CachedPlayer; the
 * provider turns a card's request into a cache request and the cache's answer into a player or an
 * error text. Both sides share one table of failure texts, which the wrappers write when an open
 * ends and the provider reads when the cache answers with no player.
 */
#include "data/qal_media_binding.h"

#include "data/qal_data_controller.h"
#include "data/qal_video_player_cache.h"
#include "devices/imager/data/qal_base_data.h"
#include "utils/qal_service_locator.h"
#include "utils/qal_video_validator.h"
#include "utils/videoPlayer/qal_media_backend.h"
#include "utils/videoPlayer/qal_video_player_data.h"
#include "utils/videoPlayer/qal_video_player_provider.h"

#include <QHash>
#include <QPointer>

#include <memory>

namespace {

// The user text of the last failed open of each video, for the cards the
// cache answers with no player.
using FailureTexts = std::shared_ptr<QHash<QString, QString>>;

// Gives the cache its interface over a QALVideoPlayerData, which is a QObject that may be deleted
// elsewhere. Each call therefore tests the pointer first and does nothing, or reports failure,
// once the object is gone.
class CachedPlayer final : public IQALCachedVideoPlayer {
public:
    CachedPlayer(QALVideoPlayerData* player, FailureTexts failures) : m_player(player), m_failures(std::move(failures))
    {
    }
    ~CachedPlayer() override
    {
        // Deferred to the event loop, so the last reference may be dropped while one of the
        // player's own callbacks is still running.
        if (m_player)
            m_player->deleteLater();
    }

    bool isInitialized() const override { return m_player && m_player->isInitialized(); }
    void init(std::function<void(bool, const QString&)> done) override
    {
        // The caller still gets its answer here; the cache would otherwise keep the entry pending.
        if (!m_player) {
            if (done)
                done(false, QALMediaError::playerError);
            return;
        }
        // The callback captures the shared table and the path rather than this, so it still works
        // if the wrapper is destroyed before the open ends. A success removes the older text, so a
        // stale failure is not shown later.
        m_player->init([done = std::move(done), failures = m_failures, path = m_player->videoPath](
                           bool ok, const QString& error) {
            if (ok)
                failures->remove(path);
            else
                failures->insert(path, error);
            if (done)
                done(ok, error);
        });
    }
    void updateActiveState(bool active) override
    {
        if (m_player)
            m_player->updateActiveState(active);
    }
    void setOnProgress(std::function<void(double, int)> onProgress) override
    {
        if (m_player)
            m_player->onProgress = std::move(onProgress);
    }
    void setOnPause(QALVideoPauseCallback onPause) override
    {
        if (m_player)
            m_player->onPause = std::move(onPause);
    }
    void dispose() override
    {
        if (m_player)
            m_player->dispose();
    }
    QObject* object() const override { return m_player; }
    // A vanished player counts as failed on its file. When an open fails, the cache uses this
    // answer to decide whether to refuse the path from then on.
    bool failedOnItsFile() const override { return !m_player || m_player->failedOnItsFile(); }

private:
    // Weak on purpose of the tests above: it turns null when the object is deleted, and the
    // destructor then has nothing to delete.
    QPointer<QALVideoPlayerData> m_player;
    FailureTexts m_failures;
};

// Builds the two hooks the cache calls: validate before an entry is made, and create once the
// entry is in place. The failure table is captured by value as a shared pointer, so it lives as
// long as the backend does.
QALVideoPlayerBackend mediaBackend(const FailureTexts& failures)
{
    QALVideoPlayerBackend backend;
    backend.validate = [](const QString& videoPath) {
        const QALVideoValidationResult r = QALVideoValidator::validateVideoFile(videoPath);
        QALVideoCheck check;
        check.isValid = r.isValid;
        check.errorMessage = r.errorMessage.value_or(QString());
        check.fileInfo = QALVideoValidator::getFileInfo(videoPath);
        return check;
    };
    backend.create = [failures](const QALVideoPlayerRequest& request) -> std::shared_ptr<IQALCachedVideoPlayer> {
        // Copied out because the request is only a reference during this call, while the player
        // keeps the callback.
        auto onDispose = request.onDispose;
        // The card that asked is the player's first use.
        auto* player = new QALVideoPlayerData(
            1, request.startFrame, request.videoPath, request.record.data(), request.onPause,
            request.onProgress, request.startProgress,
            [onDispose](const QString&) {
                if (onDispose)
                    onDispose();
            },
            QALMediaBackends::createVideo(request.videoPath), request.audioPath, QALMediaBackends::createAudio());
        // The record is tested when the offset arrives, since it may have been deleted while the
        // player lived on.
        player->onAudioOffset = [record = request.record](double seconds) {
            if (record)
                record->audioVideoOffset = seconds;
        };
        return std::make_shared<CachedPlayer>(player, failures);
    };
    return backend;
}

// The cards' provider over the controller's cache.
class ControllerProvider final : public QALVideoPlayerProvider {
public:
    ControllerProvider(QALDataController* controller, FailureTexts failures)
        : m_controller(controller), m_failures(std::move(failures))
    {
    }

    void createVideoPlayer(const QALVideoCardRequest& request, Result done) override
    {
        // The controller is held weakly because the service registry can keep this provider longer
        // than the controller lives.
        if (!m_controller) {
            done(nullptr, QALMediaError::playerError);
            return;
        }
        QALVideoPlayerRequest r;
        r.startFrame = request.startFrame;
        // Becomes null when the card's record is not a QALBaseData; the player is then made
        // without a record.
        r.record = qobject_cast<QALBaseData*>(request.record.data());
        r.onProgress = request.onProgress;
        r.videoPath = request.videoPath;
        r.audioPath = request.audioPath;
        r.startProgress = request.startProgress;
        r.onPause = request.onPause;
        // The answer may come after an asynchronous open, so the lambda holds a weak controller
        // and its own copy of the path instead of this.
        QPointer<QALDataController> controller = m_controller;
        const QString videoPath = request.videoPath;
        m_controller->videoPlayerMap->createVideoPlayer(
            std::move(r), [done, controller, videoPath, failures = m_failures](QALVideoPlayerCache::Player player) {
                // The card receives the bare object, while the cache's shared wrapper goes on
                // owning it. A card must not delete it.
                auto* data = player ? qobject_cast<QALVideoPlayerData*>(player->object()) : nullptr;
                if (data) {
                    done(data, QString());
                    return;
                }
                // A path the cache has marked as failed gives the general open error. Otherwise
                // the last recorded text is used, which is empty when no open of that path has
                // failed.
                const bool failed = controller && controller->failedVideoFiles().contains(videoPath);
                done(nullptr, failed ? QALMediaError::mediaOpenError : failures->value(videoPath));
            });
    }

    void updateVideoPlayerState(bool active, const QString& videoPath, const QString& audioPath) override
    {
        if (m_controller)
            m_controller->updateVideoPlayerState(active, videoPath, audioPath);
    }

    void disposeVideoPlayer(const QString& videoPath, const QString& audioPath) override
    {
        if (m_controller)
            m_controller->videoPlayerMap->disposeVideoPlayer(videoPath, audioPath);
    }

private:
    QPointer<QALDataController> m_controller;
    FailureTexts m_failures;
};

} // namespace

void qalBindMediaPlayers(QALDataController& controller)
{
    // One table for both sides: with two separate ones the provider would not find the texts the
    // players leave.
    auto failures = std::make_shared<QHash<QString, QString>>();
    controller.videoPlayerMap->setBackend(mediaBackend(failures));
    QALServices::put<QALVideoPlayerProvider>(std::make_shared<ControllerProvider>(&controller, failures));
}
