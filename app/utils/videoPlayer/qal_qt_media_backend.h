#pragma once

#include "app/app_export.h"
#include "utils/videoPlayer/qal_media_backend.h"

#include <QMediaPlayer>
#include <QPointer>
#include <QTimer>

#include <optional>

class QALVideoFrameSurface;

// The video of one file through Qt Multimedia, decoded into our own surface.
class APP_EXPORT QALQtVideoBackend : public QALVideoBackend {
    Q_OBJECT
public:
    explicit QALQtVideoBackend(const QString& path, QObject* parent = nullptr);
    ~QALQtVideoBackend() override;

    QString dataSource() const override { return m_path; }
    void setLooping(bool looping) override { m_looping = looping; }
    void initialize(Done done) override;
    void prepareFrame(QALTimeSpan position, int timeoutMs, std::function<void(bool)> done) override;
    bool isInitialized() const override { return m_initialized; }
    QALTimeSpan duration() const override;
    QALTimeSpan position() const override;
    bool isPlaying() const override;
    void play() override;
    void pause() override;
    void seekTo(QALTimeSpan position) override;
    void dispose() override;
    QImage currentFrame() const override;

    // Longest wait for the file to load.
    static constexpr int loadTimeoutMs = 15000;

private:
    void finishInit(std::optional<QALMediaError> error);
    void finishFrame(bool ok);
    // Opens the file afresh, paused at `ms`: a stream that failed once (a
    // replay from the end, a busy machine) plays again from where it was.
    void reopenAt(qint64 ms);
    void rewindTo(qint64 ms);

    QString m_path;
    QMediaPlayer* m_player = nullptr;
    QALVideoFrameSurface* m_surface = nullptr;
    QImage m_frame;
    bool m_looping = false;
    bool m_initialized = false;
    bool m_disposed = false;
    bool m_atEnd = false;
    // The stream failed outside a press of play; reopened on the next use.
    bool m_broken = false;
    // The last place the player reported short of the end.
    qint64 m_lastGoodMs = 0;
    // The length of the file once it was known.
    qint64 m_knownDurationMs = 0;
    // One reopen per press of play.
    bool m_reopenAllowed = false;
    // Play was pressed and neither a pause nor the end came since.
    bool m_playWanted = false;
    int m_playRetries = 0;
    // Where the last seek went, until the player reports a place past it.
    std::optional<qint64> m_seekTarget;
    static constexpr int maxPlayRetries = 3;
    Done m_initDone;
    QTimer m_initTimer;
    std::function<void(bool)> m_frameDone;
    qint64 m_frameTarget = 0;
    bool m_frameSoughtAgain = false;
    int m_frameRetryMs = 0;
    QTimer m_frameTimer;
};

// One audio file through Qt Multimedia.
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

private:
    void setState(QALAudioPlayerState state);
    void answerDuration(std::optional<QALTimeSpan> duration);

    QMediaPlayer* m_player = nullptr;
    QALAudioPlayerState m_state = QALAudioPlayerState::stopped;
    std::vector<std::function<void(std::optional<QALTimeSpan>)>> m_durationWaiters;
    QTimer m_durationTimer;
    std::optional<qint64> m_pendingSeekMs;
    bool m_disposed = false;
};
