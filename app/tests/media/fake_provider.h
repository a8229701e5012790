/*
 * Serves player requests from a map of real player objects built over fake media. A request either
 * reuses the player stored for its two paths or builds, stores and initialises one, then passes a
 * raw pointer to the callback. The map keeps ownership until disposeVideoPlayer() erases the
 * entry. ProviderScope makes such a provider the registered service for as long as the scope
 * lives.
 */
#pragma once

#include "fake_media.h"

#include "utils/qal_service_locator.h"
#include "utils/videoPlayer/qal_video_player_provider.h"

#include <map>

// A player cache over fake media: one player per video and audio path; each
// request of a cached player counts one more use.
class FakeProvider : public QALVideoPlayerProvider {
public:
    struct Entry {
        std::unique_ptr<QALVideoPlayerData> player;
        // Both backends are handed over to the player; these pointers only let a test reach them
        // and must not be used once the entry is erased.
        FakeVideo* video = nullptr;
        FakeAudio* audio = nullptr;
    };
    std::map<QString, Entry> players;
    QStringList failing; // video paths that give no player
    QString failure = QStringLiteral("视频加载失败: x"); // the error they give
    bool deferred = false;
    // With deferred set, answers wait here until the test calls them, which lets it act between
    // request and result.
    std::vector<std::function<void()>> pending;
    int acquires = 0, releases = 0, disposals = 0;
    QALTimeSpan videoDuration = 10s;
    std::optional<QALTimeSpan> audioDuration = 12s;
    QString audioFile; // an existing file stands for every audio path

    static QString key(const QString& v, const QString& a) { return v + QLatin1Char('|') + a; }

    void createVideoPlayer(const QALVideoCardRequest& r, Result done) override
    {
        // Request and callback are copied because the answer may run after this call has returned.
        // The list of failing paths is read when the answer runs, not when the request is made.
        auto answer = [this, r, done] {
            if (failing.contains(r.videoPath)) {
                done(nullptr, failure);
                return;
            }
            ++acquires;
            // operator[] adds an empty entry for a new key, so a null player means it still has to
            // be built.
            Entry& e = players[key(r.videoPath, r.audioPath)];
            if (e.player) {
                e.player->updateActiveState(true);
                // A request without a callback leaves the one from an earlier request in place.
                if (r.onProgress)
                    e.player->onProgress = r.onProgress;
                if (r.onPause)
                    e.player->onPause = r.onPause;
                done(e.player.get(), {});
                return;
            }
            auto v = std::make_unique<FakeVideo>(r.videoPath);
            auto a = std::make_unique<FakeAudio>();
            v->dur = videoDuration;
            v->frame = QImage(64, 36, QImage::Format_RGB32);
            v->frame.fill(QColor(200, 30, 30));
            a->dur = audioDuration;
            // Taken before the moves below, which leave v and a empty.
            e.video = v.get();
            e.audio = a.get();
            e.player = std::make_unique<QALVideoPlayerData>(
                1, r.startFrame, r.videoPath, r.record.data(), r.onPause, r.onProgress, r.startProgress,
                [](const QString&) {}, std::move(v), r.audioPath.isEmpty() ? QString() : audioFile, std::move(a));
            e.player->init();
            done(e.player.get(), {});
        };
        if (deferred)
            pending.push_back(answer);
        else
            answer();
    }

    void updateVideoPlayerState(bool active, const QString& videoPath, const QString& audioPath) override
    {
        // Counted even when no player exists for these paths.
        if (!active)
            ++releases;
        auto it = players.find(key(videoPath, audioPath));
        if (it != players.end())
            it->second.player->updateActiveState(active);
    }

    void disposeVideoPlayer(const QString& videoPath, const QString& audioPath) override
    {
        ++disposals;
        // Destroys the player, so pointers given to earlier callbacks end here.
        players.erase(key(videoPath, audioPath));
    }
};

// Registers a fresh provider for one test.
struct ProviderScope {
    std::shared_ptr<FakeProvider> provider = std::make_shared<FakeProvider>();
    ProviderScope() { QALServices::put<QALVideoPlayerProvider>(provider); }
    // Puts an empty pointer in place of the provider so that it doesn't stay registered for the
    // next test.
    ~ProviderScope() { QALServices::put<QALVideoPlayerProvider>(std::shared_ptr<QALVideoPlayerProvider>()); }
};
