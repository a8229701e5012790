#pragma once

#include "app/app_export.h"
#include "utils/qal_awake_bound.h"
#include "utils/qal_hold_watch.h"
#include "utils/videoPlayer/qal_media_backend.h"

#include <QMediaPlayer>
#include <QPointer>

#include <chrono>
#include <optional>

class QALVideoFrameSurface;

// The video of one file through Qt Multimedia, decoded into our own surface.
class APP_EXPORT QALQtVideoBackend : public QALVideoBackend {
    Q_OBJECT
public:
    explicit QALQtVideoBackend(const QString& path, QObject* parent = nullptr);
    ~QALQtVideoBackend() override;

    // Starts hearing the sink's word that it gave up (through Qt's messages).
    // Called once at start-up, before any library puts its own message handler
    // in front; the first player calls it too where nothing did.
    static void listenToTheSink();

    QString dataSource() const override { return m_path; }
    void setLooping(bool looping) override { m_looping = looping; }
    void initialize(Done done) override;
    void prepareFrame(QALTimeSpan position, int timeoutMs, std::function<void(bool)> done) override;
    bool isInitialized() const override;
    QALTimeSpan duration() const override;
    QALTimeSpan position() const override;
    bool isPlaying() const override;
    void play() override;
    void pause() override;
    void seekTo(QALTimeSpan position) override;
    void dispose() override;
    QImage currentFrame() const override;

    // Longest wait for the file to load, counted while the window's thread
    // was free: the pipeline reports through that thread, so a stretch it was
    // held elsewhere is no silence of the file.
    static constexpr int loadTimeoutMs = 15000;
    void setLoadTimeout(std::chrono::milliseconds bound) { m_loadTimeout = bound; }
    // Loads opened afresh in a row, per use (an open, a press of play, a
    // seek, a frame asked for), because the sink could not start in time: a
    // window held past that is let be, and the next use tries again.
    static constexpr int sinkRetries = 3;

private:
    // Where the player stands; moveTo() is the only way between them.
    enum class Phase {
        closed,   // not opened, or its open failed
        opening,  // waiting for the file to load
        paused,   // open, showing a frame
        playing,  // play was pressed; neither a pause nor the end came since
        ended,    // at the end: the last frame and the length hold
        broken,   // the stream failed past what a press of play may retry: opened afresh on the next use
        disposed,
    };
    void moveTo(Phase next);
    // What a press of play may still do when the pipeline lets it go: play
    // again (a dropped press, an end reported before the rewind took effect)
    // and open the file afresh once after a stream error.
    struct Press {
        int retriesLeft = 3;
        bool reopenLeft = true;
    };
    // The press of play still stands: `retry` runs queued, while it still
    // stands; false when the press has no tries left.
    bool retryPress(std::function<void()> retry);

    void finishInit(std::optional<QALMediaError> error);
    // The stream failed just after the window's thread was held past the
    // sink's wait for it to start its surface: a cause of the moment, no
    // fault of the file.
    bool sinkMissedItsStart() const;
    // Opens the file afresh where the failed load was going.
    void loadAgain();
    void finishFrame(bool ok);
    // Opens the file afresh, paused at `ms`: a stream that failed once (a
    // replay from the end, a busy machine) plays again from where it was.
    void reopenAt(qint64 ms);
    void rewindTo(qint64 ms);
    // Stands at the end: the last frame, not a frame the sink dropped for
    // being late, stays shown there.
    void reachEnd();
    void showLastFrame();
    // Just short of the end, where a paused seek shows the last frame (one at
    // the end itself shows none).
    qint64 lastFrameMs() const;

    QString m_path;
    QMediaPlayer* m_player = nullptr;
    QALVideoFrameSurface* m_surface = nullptr;
    QImage m_frame;
    bool m_looping = false;
    Phase m_phase = Phase::closed;
    Press m_press;
    // The last place the player reported short of the end; where a broken
    // stream stands (the end, when it failed there).
    qint64 m_lastGoodMs = 0;
    // The length of the file once it was known.
    qint64 m_knownDurationMs = 0;
    // Where the last seek went, until the player reports a place past it.
    std::optional<qint64> m_seekTarget;
    // Where the file was opened afresh, until its first report once loaded.
    std::optional<qint64> m_reopenedAtMs;
    Done m_initDone;
    std::chrono::milliseconds m_loadTimeout{loadTimeoutMs};
    QALAwakeBound m_initBound;
    // Runs while a pipeline is live.
    QALHoldWatch m_holdWatch;
    // How often the sink had given up when the pipeline was last loaded.
    quint64 m_sinkGaveUpAtLoad = 0;
    int m_sinkRetriesLeft = sinkRetries;
    // A frame asked for by prepareFrame(): sought again once, halfway
    // through its wait.
    std::function<void(bool)> m_frameDone;
    qint64 m_frameTarget = 0;
    bool m_frameSoughtAgain = false;
    int m_frameRetryMs = 0;
    QALAwakeBound m_frameBound;
    // The end time of the frame shown, in microseconds; -1 when unknown.
    qint64 m_shownEndUs = -1;
    // At the end, the last frame was sought because the one shown is not it.
    bool m_lastFrameSought = false;
    bool m_lastFrameSoughtAgain = false;
};

class QALQtAudioEngine;

// One audio file through Qt Multimedia. Nothing of the media system is
// touched until the file is first played, sought while open, or asked for
// its length; the player then opens on the media thread and reports back
// through the window's event loop.
class APP_EXPORT QALQtAudioBackend : public QALAudioBackend {
    Q_OBJECT
public:
    explicit QALQtAudioBackend(QObject* parent = nullptr);
    ~QALQtAudioBackend() override;

    void setSource(const QString& path) override;
    void setVolume(double volume) override;
    void requestDuration(std::function<void(std::optional<QALTimeSpan>)> done) override;
    void seek(QALTimeSpan position) override;
    void pause() override;
    void resume() override;
    void stop() override;
    void dispose() override;
    QALAudioPlayerState state() const override { return m_state; }
    QALTimeSpan position() const override;

    static constexpr int loadTimeoutMs = 10000;
    // Files whose player was opened in this process.
    static int openCount();

private:
    void setState(QALAudioPlayerState state);
    void answerDuration(std::optional<QALTimeSpan> duration);
    // Opens the player on the media thread, once.
    void open();
    template <class F>
    void post(F&& f);

    QALQtAudioEngine* m_engine = nullptr;
    QString m_path;
    QALAudioPlayerState m_state = QALAudioPlayerState::stopped;
    std::vector<std::function<void(std::optional<QALTimeSpan>)>> m_durationWaiters;
    QALAwakeBound m_durationBound;
    std::optional<qint64> m_pendingSeekMs;
    std::optional<int> m_volume;
    qint64 m_durationMs = 0;
    qint64 m_positionMs = 0;
    bool m_invalid = false;
    bool m_disposed = false;
};
