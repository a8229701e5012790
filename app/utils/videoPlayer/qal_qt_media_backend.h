#pragma once

#include "app/app_export.h"
#include "utils/qal_awake_bound.h"
#include "utils/qal_hold_watch.h"
#include "utils/videoPlayer/qal_media_backend.h"
#include "utils/videoPlayer/qal_video_phase_table.h"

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

    // The thread every video's frames reach their surface on: nothing but
    // the copy of a frame runs there.
    static QThread* frameThread();

private:
    using Phase = QALVideoPhaseTable::Phase;
    using Event = QALVideoPhaseTable::Event;
    // Every change of where the player stands goes through the table: the
    // event with what is known beside it, then the actions it answers.
    void feed(Event event, QALVideoPhaseTable::Facts facts = {});
    QALVideoPhaseTable::Facts pipelineFacts() const;
    void act(QALVideoPhaseTable::Action action, QALVideoPhaseTable::Failure failure);
    void moveTo(Phase next);
    Phase phase() const { return m_state.phase; }

    // The pipeline is made once the media system has started (off the
    // window's thread); an open asked for before waits for it.
    void makePlayer();
    void loadFile();
    void reloadFile();
    // Queued, while the press of play still stands.
    void retryPress(std::function<void()> retry);
    QALMediaError openFailure(QALVideoPhaseTable::Failure failure) const;
    // The sink gave up starting its surface since the pipeline was last
    // loaded, and the window's thread had just been held past its wait.
    bool sinkGaveUpSinceLoad() const;
    bool heldJustBefore() const;
    void answerFrame(bool ok);
    // Opens the file afresh, paused at `ms`: a stream that failed once (a
    // replay from the end, a busy machine) plays again from where it was.
    void reopenAt(qint64 ms);
    void rewindTo(qint64 ms);
    // Stands at the end: the last frame, not a frame the sink dropped for
    // being late, stays shown there.
    void showEnd();
    void showLastFrame();
    // Just short of the end, where a paused seek shows the last frame (one at
    // the end itself shows none).
    qint64 lastFrameMs() const;

    QString m_path;
    QMediaPlayer* m_player = nullptr;
    QALVideoFrameSurface* m_surface = nullptr;
    QImage m_frame;
    bool m_looping = false;
    QALVideoPhaseTable::State m_state;
    // A load asked for before the media system had started.
    bool m_loadWaits = false;
    // The last place the player reported short of the end; where a broken
    // stream stands (the end, when it failed there).
    qint64 m_lastGoodMs = 0;
    // The length of the file once it was known.
    qint64 m_knownDurationMs = 0;
    // Where the last seek went, until the player reports a place past it.
    std::optional<qint64> m_seekTarget;
    // Where the file was opened afresh, until its first report once loaded.
    std::optional<qint64> m_reopenedAtMs;
    // The place a seek asked for, where a broken stream opens afresh.
    qint64 m_targetMs = 0;
    // The pipeline's own word for the failure being fed.
    std::optional<QALMediaError> m_streamError;
    // The open and the frame just asked for, until the table takes them.
    Done m_askedInitDone;
    std::function<void(bool)> m_askedFrameDone;
    Done m_initDone;
    std::chrono::milliseconds m_loadTimeout{loadTimeoutMs};
    QALAwakeBound m_initBound;
    // Runs while a pipeline is live.
    QALHoldWatch m_holdWatch;
    // How often the sink had given up when the pipeline was last loaded.
    quint64 m_sinkGaveUpAtLoad = 0;
    // A frame asked for by prepareFrame(), at m_frameTarget (microseconds).
    std::function<void(bool)> m_frameDone;
    qint64 m_frameTarget = 0;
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
