#pragma once

#include "app/app_export.h"
#include "utils/qal_observable.h"
#include "utils/videoPlayer/qal_media_backend.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

// The playback of one measurement video together with the measurement's audio
// file, mirrored into observables for the cards, with a use count that
// releases the player some time after the last card went away.
class APP_EXPORT QALVideoPlayerData : public QObject {
    Q_OBJECT
public:
    using OnProgress = std::function<void(double progress, int frame)>;
    using OnPause = std::function<void(QALVideoBackend* videoController)>;
    using OnDispose = std::function<void(const QString& videoPath)>;
    // Empty message: ready. Otherwise the user text of the failure.
    using InitDone = std::function<void(bool ok, const QString& message)>;
    // The audio's lead over the video in seconds, once the audio's length is
    // known; the owner of the measurement keeps it for its charts.
    using OnAudioOffset = std::function<void(double seconds)>;

    static constexpr int framesPerSecond = 25;
    static constexpr std::chrono::milliseconds defaultReleaseDelay{30000};
    // Longest wait for the start frame once the file is open.
    static constexpr int startFrameTimeoutMs = 5000;
    // The user text of an open that gave no answer in time.
    static inline const QString openTimedOutText = QStringLiteral("视频未在规定时间内打开");

    QALVideoPlayerData(int useCount, int frame, const QString& videoPath, QPointer<QObject> record, OnPause onPause,
                       OnProgress onProgress, double progress, OnDispose onDispose,
                       std::unique_ptr<QALVideoBackend> videoController, const QString& audioPath,
                       std::unique_ptr<QALAudioBackend> audioPlayer = {},
                       std::chrono::milliseconds releaseDelay = defaultReleaseDelay, QObject* parent = nullptr);
    ~QALVideoPlayerData() override;

    // The measurement the video belongs to; the player only carries it.
    QPointer<QObject> record;
    Observable<int> useCount;
    const QString videoPath;
    const QString audioPath;
    Observable<double> progress;
    Observable<bool> isPlaying{false};
    Observable<QALTimeSpan> position{QALTimeSpan(0)};
    Observable<QALTimeSpan> duration{std::chrono::seconds(1)};
    Observable<QALTimeSpan> audioDuration{std::chrono::seconds(1)};
    Observable<QALTimeSpan> audioOffset{QALTimeSpan(0)};
    Observable<QALTimeSpan> audioPosition{QALTimeSpan(0)};
    Observable<QALAudioPlayerState> audioState{QALAudioPlayerState::stopped};
    Observable<int> frame;
    Observable<int> frameCount{0};
    OnProgress onProgress;
    OnPause onPause;
    OnDispose onDispose;
    OnAudioOffset onAudioOffset;
    bool hasAudio = false;

    QALVideoBackend* videoController() const { return m_video.get(); }
    QALAudioBackend* audioPlayer() const { return m_audio.get(); }
    bool isInitialized() const { return m_video && m_video->isInitialized() && m_ready; }
    // The last failed init could not read the file (as against a player that
    // failed or gave no answer in time).
    bool failedOnItsFile() const { return m_fileFault; }
    bool isDisposed() const { return m_disposed; }

    // Opens the video at its start position and sets the audio up. `done` runs
    // once; the signal initFinished follows it.
    void init(InitDone done = {});
    void dispose();
    // A card starts (true) or stops (false) showing the player.
    void updateActiveState(bool active);

    void playAudioSafe();
    void pauseAudioSafe();
    void seekAudioSafe(QALTimeSpan position);

    // Video and audio together.
    void play();
    void pause();
    void seekVideo(QALTimeSpan position);

    // The frame (25 per second) that holds `position`; below frameCount.
    static int frameAt(QALTimeSpan position, int frameCount);
    static int frameCountOf(QALTimeSpan duration);

signals:
    void initFinished(bool ok, const QString& message);

private:
    void initVideoOpened(std::optional<QALMediaError> error, QALTimeSpan startedAt);
    void initAudio();
    void finishInit(bool ok, const QString& message);
    void fail(const QALMediaError& error);
    void openVideo();
    void onVideoChanged();
    void attachAudioListeners();
    void onUseCountSettled();

    std::unique_ptr<QALVideoBackend> m_video;
    std::unique_ptr<QALAudioBackend> m_audio;
    QTimer m_releaseTimer;
    QALSubscription m_useCountWatch;
    InitDone m_initDone;
    bool m_initRunning = false;
    bool m_ready = false;
    bool m_openRetried = false;
    bool m_fileFault = false;
    bool m_endReported = false;
    bool m_listening = false;
    bool m_disposed = false;
};
