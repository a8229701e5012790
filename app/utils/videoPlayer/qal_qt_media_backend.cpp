#include "utils/videoPlayer/qal_qt_media_backend.h"

#include "utils/qal_hand_off.h"
#include "utils/qal_lasting_thread.h"
#include "utils/qal_logger.h"
#include "utils/videoPlayer/qal_video_frame_surface.h"
#include "utils/audioPlayer/qal_qt_audio_engine.h"

#include <QMediaContent>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

QALMediaError toMediaError(QMediaPlayer* player, QMediaPlayer::Error error)
{
    QALMediaError e;
    e.code = error == QMediaPlayer::FormatError || error == QMediaPlayer::ResourceError ? QALMediaError::mediaOpenError
                                                                                       : QALMediaError::playerError;
    e.message = player->errorString();
    e.details = QStringLiteral("QMediaPlayer error %1").arg(int(error));
    return e;
}

constexpr qint64 toMs(QALTimeSpan t) { return t.count() / 1000; }

// The video sink waits a second for its surface's thread to start the
// surface, then gives up; the stream may then fail ("Internal data stream
// error"). That thread is one of its own (frameThread), which only a machine
// too busy to turn its threads holds so long, and the window's thread is held
// with it: a stretch without a turn of the window's thread this long, ended
// this short a time before the failure, is taken to have caused it.
constexpr std::chrono::milliseconds sinkWaitHeld{900};
constexpr std::chrono::milliseconds sinkFailureAfterHold{2000};

// The sink says so, in Qt's messages, on its streaming thread: a hold alone
// does not tell a damaged file that fails beside a busy window from a sink
// that gave up.
std::atomic<quint64> g_sinkGaveUp{0};
QtMessageHandler g_messagesBefore = nullptr;

// Another handler that chains to whichever it found (the signal-processing
// library's log) may have been installed before and after this one: a message
// that comes back here from it is already counted and on its way out.
thread_local bool t_countingMessage = false;

void countSinkGiveUps(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (t_countingMessage) {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        return;
    }
    if (type == QtWarningMsg && message.contains(QLatin1String("Failed to start video surface")))
        g_sinkGaveUp.fetch_add(1, std::memory_order_relaxed);
    t_countingMessage = true;
    if (g_messagesBefore)
        g_messagesBefore(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    t_countingMessage = false;
}

// Frames reach the surfaces on a thread of their own. The video sink waits
// for its surface's thread (a second to start it, 300 ms for each frame);
// when the wait for a frame runs out while that thread is still handing the
// frame over, the sink reports the frame failed, and the stream stops for
// good without an error: the video stands still while it says it plays. The
// window's thread may be held that long; this one only copies frames.
QThread* frameThread()
{
    static QThread* const thread = qalLastingThread(QStringLiteral("video frames"));
    return thread;
}

quint64 sinkGiveUps()
{
    QALQtVideoBackend::listenToTheSink();
    return g_sinkGaveUp.load(std::memory_order_relaxed);
}

} // namespace

// ---- Video ------------------------------------------------------------------

void QALQtVideoBackend::listenToTheSink()
{
    static const bool listening = [] {
        g_messagesBefore = qInstallMessageHandler(countSinkGiveUps);
        return true;
    }();
    (void)listening;
}

QALQtVideoBackend::QALQtVideoBackend(const QString& path, QObject* parent)
    : QALVideoBackend(parent),
      m_path(path),
      m_initBound([this] {
          finishInit(QALMediaError{QALMediaError::openTimeout,
                                   QStringLiteral("no answer within %1 ms").arg(m_loadTimeout.count()), m_path});
      }),
      m_holdWatch(sinkWaitHeld),
      m_frameBound([this] {
          // The sink drops the paused frame when the window's thread is busy
          // as it comes (it waits at most a second for that thread): sought
          // again once, halfway through the wait, the pipeline shows it.
          if (m_frameDone && !std::exchange(m_frameSoughtAgain, true)) {
              m_player->setPosition(m_frameTarget / 1000);
              m_frameBound.start(std::chrono::milliseconds(m_frameRetryMs));
              return;
          }
          finishFrame(false);
      })
{
    m_player = new QMediaPlayer(this, QMediaPlayer::VideoSurface);
    m_surface = new QALVideoFrameSurface;
    m_surface->moveToThread(frameThread());
    m_player->setVideoOutput(m_surface);
    // The measurement's own audio file is played beside the video.
    m_player->setMuted(true);
    // One position report per frame at 25 frames per second.
    m_player->setNotifyInterval(40);

    const auto checkLoaded = [this] {
        if (m_phase != Phase::opening)
            return;
        const auto status = m_player->mediaStatus();
        const bool loaded = status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia
                            || status == QMediaPlayer::BufferingMedia;
        if (loaded && m_player->duration() > 0)
            finishInit(std::nullopt);
    };
    connect(m_player, &QMediaPlayer::durationChanged, this, [this, checkLoaded] {
        if (m_player->duration() > 0)
            m_knownDurationMs = m_player->duration();
        checkLoaded();
        emit changed();
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this, checkLoaded](QMediaPlayer::MediaStatus status) {
        QALLoggerManager::debug(QStringLiteral("视频媒体状态 %1 位置 %2 ms: ").arg(int(status)).arg(m_player->position())
                                + m_path);
        // A sink that could not start in time is told apart by the error
        // that follows.
        if (status == QMediaPlayer::InvalidMedia && m_phase == Phase::opening && !sinkMissedItsStart()) {
            finishInit(QALMediaError{QALMediaError::mediaOpenError, m_player->errorString(),
                                     QStringLiteral("InvalidMedia")});
            return;
        }
        // The seek back had not taken effect when the stream ran out: the
        // press of play still stands.
        if (status == QMediaPlayer::EndOfMedia && m_phase == Phase::playing && m_seekTarget
            && retryPress([this, target = *m_seekTarget] {
                   m_player->pause();
                   rewindTo(target);
                   m_player->play();
               })) {
            emit changed();
            return;
        }
        if (status == QMediaPlayer::EndOfMedia && (m_phase == Phase::playing || m_phase == Phase::paused)) {
            if (m_looping) {
                moveTo(Phase::paused);
                m_player->setPosition(0);
                m_player->play();
            } else {
                reachEnd();
            }
        }
        // A pipeline stopped at the end reloads when paused and drops a seek
        // made meanwhile: the last frame is sought once more when it is loaded.
        if ((status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) && m_phase == Phase::ended
            && m_lastFrameSought && !std::exchange(m_lastFrameSoughtAgain, true))
            m_player->setPosition(lastFrameMs());
        checkLoaded();
        emit changed();
    });
    connect(m_player, &QMediaPlayer::stateChanged, this, [this](QMediaPlayer::State st) {
        QALLoggerManager::debug(QStringLiteral("视频播放状态 %1 位置 %2 ms: ").arg(int(st)).arg(m_player->position())
                                + m_path);
        // Played again from the end, the pipeline may reload and settle
        // paused at the start: the press of play still stands.
        if (st != QMediaPlayer::PlayingState && m_phase == Phase::playing
            && m_player->mediaStatus() != QMediaPlayer::EndOfMedia) {
            retryPress([this] {
                if (m_player->state() != QMediaPlayer::PlayingState)
                    m_player->play();
            });
        }
        emit changed();
    });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        // The end holds until the next seek or play: after the end of the
        // stream the pipeline may reload and report 0.
        if (m_phase == Phase::ended)
            return;
        // A pipeline opened afresh may drop the seek made while it loaded (a
        // busy machine) and play from its start: sought once more. While it
        // loads it reports the place sought.
        const auto status = m_player->mediaStatus();
        if (m_reopenedAtMs && ms > 0 && status != QMediaPlayer::LoadingMedia && status != QMediaPlayer::NoMedia) {
            const qint64 at = *std::exchange(m_reopenedAtMs, std::nullopt);
            if (ms + 100 < at) {
                QALLoggerManager::warning(QStringLiteral("重新打开后的定位丢失，再次定位 %1 ms: ").arg(at) + m_path);
                m_player->setPosition(at);
                return;
            }
        }
        if (m_seekTarget) {
            // After a seek back from the end the pipeline may still report
            // the end once (a busy machine sees it): that is not the end of
            // what plays now.
            if (m_player->duration() > 0 && ms >= m_player->duration())
                return;
            if (ms > 0)
                m_seekTarget.reset();
        }
        if (m_player->duration() > 0 && ms >= m_player->duration()) {
            if (m_phase == Phase::playing || m_phase == Phase::paused)
                reachEnd();
        } else if (m_phase != Phase::broken && ms > 0 && m_player->state() != QMediaPlayer::StoppedState) {
            // A stop reports 0 before it reports the stopped state.
            m_lastGoodMs = ms;
        }
        emit changed();
    });
    connect(m_player, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), this,
            [this](QMediaPlayer::Error error) {
                const QALMediaError e = toMediaError(m_player, error);
                const bool missedStart = sinkMissedItsStart();
                if (missedStart && m_sinkRetriesLeft > 0
                    && (m_phase == Phase::opening || m_phase == Phase::paused || m_phase == Phase::playing
                        || m_phase == Phase::ended)) {
                    QALLoggerManager::warning(QStringLiteral("视频输出未能及时启动，重新打开: ") + m_path
                                              + QStringLiteral(" - ") + e.message);
                    --m_sinkRetriesLeft;
                    loadAgain();
                    return;
                }
                if (m_phase == Phase::opening) {
                    finishInit(missedStart ? QALMediaError{QALMediaError::openTimeout,
                                                           QStringLiteral("the video sink could not start in time"),
                                                           m_path}
                                           : e);
                    return;
                }
                if (m_phase == Phase::playing && std::exchange(m_press.reopenLeft, false)) {
                    QALLoggerManager::warning(QStringLiteral("视频播放出错，重新打开一次: ") + m_path
                                              + QStringLiteral(" - ") + e.message);
                    reopenAt(m_lastGoodMs);
                    moveTo(Phase::playing);
                    m_player->play();
                    return;
                }
                QALLoggerManager::error(QStringLiteral("视频播放器错误: ") + e.code + QStringLiteral(" - ") + e.message
                                        + QStringLiteral(" - ") + e.details);
                // A stream that failed while paused (a busy machine) stands
                // stopped at 0: the next play opens it again where it was,
                // from the start when it failed at the end.
                if (m_phase == Phase::ended)
                    m_lastGoodMs = duration().count() / 1000;
                if (m_phase == Phase::paused || m_phase == Phase::playing || m_phase == Phase::ended)
                    moveTo(Phase::broken);
                emit changed();
            });
    connect(m_surface, &QALVideoFrameSurface::frameArrived, this, [this](const QImage& image, qint64 t, qint64 end) {
        // A frame decoded before the seek took effect does not count.
        const bool sought = t < 0 || t + 50000 >= m_frameTarget;
        // The clip's own last frame, come through the queue after the end
        // was reached, is what the end shows.
        const qint64 durationUs = duration().count();
        const bool last = end >= 0 && durationUs > 0 && end + 1000 >= durationUs;
        // The last frame stays shown at the end, whatever a reload presents;
        // only the last frame asked for there replaces it.
        if (m_phase == Phase::ended && !(((m_frameDone || m_lastFrameSought) && sought) || last))
            return;
        m_frame = image;
        m_shownEndUs = end;
        if (m_phase == Phase::ended && sought)
            m_lastFrameSought = false;
        if (m_frameDone && sought)
            finishFrame(true);
        emit frameChanged();
        emit changed();
    });
}

QALQtVideoBackend::~QALQtVideoBackend()
{
    m_initDone = {};
    m_frameDone = {};
    dispose();
    // The pipeline and its sink go before the surface they hand frames to.
    delete std::exchange(m_player, nullptr);
    m_surface->deleteLater();
}

void QALQtVideoBackend::moveTo(Phase next)
{
    if (next != m_phase)
        QALLoggerManager::debug(QStringLiteral("视频状态 %1 -> %2: ").arg(int(m_phase)).arg(int(next)) + m_path);
    if (next != Phase::ended)
        m_lastFrameSought = false;
    if (next == Phase::closed || next == Phase::broken || next == Phase::disposed)
        m_holdWatch.stop();
    else if (!m_holdWatch.isActive())
        m_holdWatch.start();
    m_phase = next;
}

qint64 QALQtVideoBackend::lastFrameMs() const
{
    return std::max<qint64>(0, duration().count() / 1000 - 1);
}

void QALQtVideoBackend::reachEnd()
{
    moveTo(Phase::ended);
    // Played on a busy machine, the sink drops frames that come late, the
    // last ones too. Asked for paused, the last frame shows all the same; the
    // pipeline is let finish its own handling of the end first.
    const qint64 durationUs = duration().count();
    if (m_frameDone || durationUs <= 0 || (m_shownEndUs >= 0 && m_shownEndUs + 1000 >= durationUs))
        return;
    QMetaObject::invokeMethod(this, [this] {
        if (m_phase == Phase::ended && !m_frameDone)
            showLastFrame();
    }, Qt::QueuedConnection);
}

void QALQtVideoBackend::showLastFrame()
{
    m_lastFrameSought = true;
    m_lastFrameSoughtAgain = false;
    m_frameTarget = lastFrameMs() * 1000;
    // A stopped pipeline (after the end) ignores seeks; paused it shows the frame.
    if (m_player->state() != QMediaPlayer::PausedState)
        m_player->pause();
    m_player->setPosition(lastFrameMs());
}

bool QALQtVideoBackend::retryPress(std::function<void()> retry)
{
    if (m_press.retriesLeft <= 0)
        return false;
    --m_press.retriesLeft;
    QMetaObject::invokeMethod(this, [this, retry = std::move(retry)] {
        if (m_phase == Phase::playing)
            retry();
    }, Qt::QueuedConnection);
    return true;
}

void QALQtVideoBackend::initialize(Done done)
{
    if (m_phase == Phase::disposed || m_phase == Phase::opening) {
        if (done)
            done(QALMediaError{QALMediaError::playerError, QStringLiteral("player not available"), m_path});
        return;
    }
    m_initDone = std::move(done);
    moveTo(Phase::opening);
    m_sinkRetriesLeft = sinkRetries;
    m_initBound.start(m_loadTimeout);
    m_sinkGaveUpAtLoad = sinkGiveUps();
    m_player->setMedia(QUrl::fromLocalFile(m_path));
}

bool QALQtVideoBackend::sinkMissedItsStart() const
{
    const auto since = m_holdWatch.sinceLongHold();
    return sinkGiveUps() != m_sinkGaveUpAtLoad && m_holdWatch.isActive() && since && *since <= sinkFailureAfterHold;
}

void QALQtVideoBackend::loadAgain()
{
    // Only a hold after this one tells the next failure apart.
    m_holdWatch.start();
    if (m_phase == Phase::opening) {
        m_player->stop();
        m_player->setMedia(QMediaContent());
        m_sinkGaveUpAtLoad = sinkGiveUps();
        m_player->setMedia(QUrl::fromLocalFile(m_path));
        return;
    }
    // Where the failed load was going: the frame asked for, or the place it
    // was opened at.
    const Phase was = m_phase;
    reopenAt(m_frameDone ? m_frameTarget / 1000 : m_lastGoodMs);
    if (was == Phase::ended) {
        moveTo(Phase::ended);
    } else if (was == Phase::playing) {
        moveTo(Phase::playing);
        m_player->play();
    }
}

void QALQtVideoBackend::finishInit(std::optional<QALMediaError> error)
{
    m_initBound.stop();
    Done done = std::exchange(m_initDone, {});
    if (m_phase == Phase::opening)
        moveTo(error ? Phase::closed : Phase::paused);
    if (done)
        done(std::move(error));
}

bool QALQtVideoBackend::isInitialized() const
{
    return m_phase == Phase::paused || m_phase == Phase::playing || m_phase == Phase::ended
           || m_phase == Phase::broken;
}

void QALQtVideoBackend::prepareFrame(QALTimeSpan position, int timeoutMs, std::function<void(bool)> done)
{
    if (!isInitialized()) {
        if (done)
            done(false);
        return;
    }
    finishFrame(false);
    m_sinkRetriesLeft = sinkRetries;
    // At the end itself a paused seek shows nothing: the card shows the last
    // frame there and stands at the end.
    const bool atEnd = duration().count() > 0 && position >= duration();
    const qint64 targetMs = atEnd ? lastFrameMs() : toMs(position);
    if (m_phase == Phase::broken)
        reopenAt(targetMs);
    moveTo(atEnd ? Phase::ended : Phase::paused);
    m_frameDone = std::move(done);
    m_frameTarget = atEnd ? targetMs * 1000 : position.count();
    m_player->pause();
    m_player->setPosition(targetMs);
    m_frameSoughtAgain = false;
    m_frameRetryMs = timeoutMs - timeoutMs / 2;
    m_frameBound.start(std::chrono::milliseconds(timeoutMs / 2));
}

void QALQtVideoBackend::finishFrame(bool ok)
{
    m_frameBound.stop();
    if (auto done = std::exchange(m_frameDone, {}))
        done(ok);
}

QALTimeSpan QALQtVideoBackend::duration() const
{
    // The file's length holds while a failed stream stands stopped or is
    // opened again.
    const qint64 ms = m_player->duration();
    return QALTimeSpan((ms > 0 ? ms : m_knownDurationMs) * 1000);
}

QALTimeSpan QALQtVideoBackend::position() const
{
    if (m_phase == Phase::ended)
        return duration();
    if (m_phase == Phase::broken)
        return QALTimeSpan(m_lastGoodMs * 1000);
    const qint64 ms = m_player->position();
    if (m_seekTarget && m_player->duration() > 0 && ms >= m_player->duration())
        return QALTimeSpan(*m_seekTarget * 1000);
    return QALTimeSpan(ms * 1000);
}

bool QALQtVideoBackend::isPlaying() const
{
    return m_player->state() == QMediaPlayer::PlayingState;
}

void QALQtVideoBackend::play()
{
    if (m_phase == Phase::disposed)
        return;
    if (!isInitialized()) {
        m_player->play();
        return;
    }
    if (m_phase == Phase::broken) {
        const qint64 known = duration().count() / 1000;
        reopenAt(known > 0 && m_lastGoodMs >= known ? 0 : m_lastGoodMs);
    }
    // At the end the pipeline stands stopped; played from there it may
    // answer with a stream error. Rewound while paused first, it plays
    // from the start.
    if (m_phase == Phase::ended || m_player->mediaStatus() == QMediaPlayer::EndOfMedia) {
        moveTo(Phase::paused);
        if (m_player->state() == QMediaPlayer::StoppedState)
            m_player->pause();
        rewindTo(0);
    }
    m_press = Press();
    m_sinkRetriesLeft = sinkRetries;
    moveTo(Phase::playing);
    m_player->play();
}

void QALQtVideoBackend::rewindTo(qint64 ms)
{
    // A place before the end: reports of the end that arrive before the
    // seek has taken effect are left out.
    if (m_player->duration() <= 0 || ms < m_player->duration())
        m_seekTarget = ms;
    else
        m_seekTarget.reset();
    m_lastGoodMs = ms;
    m_player->setPosition(ms);
}

void QALQtVideoBackend::reopenAt(qint64 ms)
{
    moveTo(Phase::paused);
    m_seekTarget.reset();
    m_player->stop();
    m_player->setMedia(QMediaContent());
    m_sinkGaveUpAtLoad = sinkGiveUps();
    m_player->setMedia(QUrl::fromLocalFile(m_path));
    m_player->pause();
    rewindTo(ms);
    m_reopenedAtMs = ms;
}

void QALQtVideoBackend::pause()
{
    if (m_phase == Phase::playing)
        moveTo(Phase::paused);
    if (m_phase != Phase::disposed && m_phase != Phase::broken)
        m_player->pause();
}

void QALQtVideoBackend::seekTo(QALTimeSpan position)
{
    if (m_phase == Phase::disposed)
        return;
    if (m_phase == Phase::ended)
        moveTo(Phase::paused);
    m_sinkRetriesLeft = sinkRetries;
    if (m_phase == Phase::broken) {
        reopenAt(toMs(position));
        emit changed();
        return;
    }
    // A stopped pipeline (after the end) ignores seeks; paused it shows the frame.
    if (m_player->state() == QMediaPlayer::StoppedState)
        m_player->pause();
    rewindTo(toMs(position));
    emit changed();
}

void QALQtVideoBackend::dispose()
{
    if (m_phase == Phase::disposed)
        return;
    moveTo(Phase::disposed);
    finishInit(QALMediaError{QALMediaError::playerError, QStringLiteral("player disposed"), m_path});
    finishFrame(false);
    m_player->stop();
    m_player->setMedia(QMediaContent());
}

QImage QALQtVideoBackend::currentFrame() const
{
    return m_frame;
}

// ---- Audio ------------------------------------------------------------------

namespace {
std::atomic<int> audioOpens{0};
} // namespace

int QALQtAudioBackend::openCount()
{
    return audioOpens.load();
}

QALQtAudioBackend::QALQtAudioBackend(QObject* parent)
    : QALAudioBackend(parent), m_durationBound([this] { answerDuration(std::nullopt); })
{
}

QALQtAudioBackend::~QALQtAudioBackend()
{
    m_durationWaiters.clear();
    dispose();
}

template <class F>
void QALQtAudioBackend::post(F&& f)
{
    // The engine was made here and lives on the media thread: what this
    // thread wrote before posting (the engine's own fields among it) is seen
    // there, which the thread checker learns from the hand-off.
    if (m_engine)
        QMetaObject::invokeMethod(
            m_engine,
            [e = m_engine, f = std::forward<F>(f), handOff = QALHandOff()] {
                handOff.take();
                f(e);
            },
            Qt::QueuedConnection);
}

void QALQtAudioBackend::open()
{
    if (m_engine || m_disposed || m_path.isEmpty())
        return;
    ++audioOpens;
    m_engine = new QALQtAudioEngine;
    // Connected before the move: reports cross back queued, and stop with
    // this object.
    connect(m_engine, &QALQtAudioEngine::durationChanged, this, [this](qint64 ms) {
        if (ms <= 0)
            return;
        m_durationMs = ms;
        emit durationChanged(QALTimeSpan(ms * 1000));
        answerDuration(QALTimeSpan(ms * 1000));
    });
    connect(m_engine, &QALQtAudioEngine::positionChanged, this, [this](qint64 ms) {
        m_positionMs = ms;
        emit positionChanged(QALTimeSpan(ms * 1000));
    });
    connect(m_engine, &QALQtAudioEngine::stateChanged, this, [this](int s, int status) {
        switch (QMediaPlayer::State(s)) {
        case QMediaPlayer::PlayingState: setState(QALAudioPlayerState::playing); break;
        case QMediaPlayer::PausedState: setState(QALAudioPlayerState::paused); break;
        case QMediaPlayer::StoppedState:
            if (QMediaPlayer::MediaStatus(status) != QMediaPlayer::EndOfMedia)
                setState(QALAudioPlayerState::stopped);
            break;
        }
    });
    connect(m_engine, &QALQtAudioEngine::mediaStatusChanged, this, [this](int s, qint64 durationMs) {
        const auto status = QMediaPlayer::MediaStatus(s);
        if (status == QMediaPlayer::InvalidMedia) {
            m_invalid = true;
            answerDuration(std::nullopt);
        }
        if ((status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) && durationMs > 0)
            answerDuration(QALTimeSpan(durationMs * 1000));
        if (status == QMediaPlayer::EndOfMedia) {
            setState(QALAudioPlayerState::completed);
            emit completed();
        }
    });
    connect(m_engine, &QALQtAudioEngine::failed, this, [this](int error, const QString& message) {
        QALLoggerManager::error(QStringLiteral("音频播放器错误: ") + message);
        answerDuration(std::nullopt);
        const auto e = QMediaPlayer::Error(error);
        emit failed(QALMediaError{e == QMediaPlayer::FormatError || e == QMediaPlayer::ResourceError
                                      ? QALMediaError::mediaOpenError
                                      : QALMediaError::playerError,
                                  message, QStringLiteral("QMediaPlayer error %1").arg(error)});
    });
    m_engine->moveToThread(QALQtAudioEngine::mediaThread());
    post([path = m_path, volume = m_volume](QALQtAudioEngine* e) {
        if (volume)
            e->setVolume(*volume);
        e->open(path);
    });
    if (const auto ms = std::exchange(m_pendingSeekMs, std::nullopt))
        post([ms = *ms](QALQtAudioEngine* e) { e->seek(ms); });
}

void QALQtAudioBackend::setSource(const QString& path)
{
    // Opened on first use: a built line touches no media system.
    if (!m_disposed && !m_engine)
        m_path = path;
}

void QALQtAudioBackend::setVolume(double volume)
{
    if (m_disposed)
        return;
    const int v = qBound(0, int(volume * 100.0 + 0.5), 100);
    m_volume = v;
    post([v](QALQtAudioEngine* e) { e->setVolume(v); });
}

void QALQtAudioBackend::requestDuration(std::function<void(std::optional<QALTimeSpan>)> done)
{
    if (!done)
        return;
    if (m_durationMs > 0) {
        done(QALTimeSpan(m_durationMs * 1000));
        return;
    }
    if (m_disposed || m_path.isEmpty() || m_invalid) {
        done(std::nullopt);
        return;
    }
    open();
    m_durationWaiters.push_back(std::move(done));
    if (!m_durationBound.isActive())
        m_durationBound.start(std::chrono::milliseconds(loadTimeoutMs));
}

void QALQtAudioBackend::answerDuration(std::optional<QALTimeSpan> duration)
{
    m_durationBound.stop();
    auto waiters = std::exchange(m_durationWaiters, {});
    for (auto& w : waiters)
        w(duration);
}

void QALQtAudioBackend::seek(QALTimeSpan position)
{
    if (m_disposed)
        return;
    const qint64 ms = toMs(position);
    m_positionMs = ms;
    if (!m_engine) {
        // Taken to the player when it opens.
        m_pendingSeekMs = ms;
        return;
    }
    post([ms](QALQtAudioEngine* e) { e->seek(ms); });
}

void QALQtAudioBackend::pause()
{
    if (!m_disposed)
        post([](QALQtAudioEngine* e) { e->pause(); });
}

void QALQtAudioBackend::resume()
{
    if (m_disposed)
        return;
    open();
    post([](QALQtAudioEngine* e) { e->play(); });
}

void QALQtAudioBackend::stop()
{
    if (!m_disposed)
        post([](QALQtAudioEngine* e) { e->stop(); });
}

void QALQtAudioBackend::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    answerDuration(std::nullopt);
    if (m_engine) {
        // The engine goes on its own thread, whenever that thread is free.
        disconnect(m_engine, nullptr, this, nullptr);
        post([](QALQtAudioEngine* e) {
            e->close();
            e->deleteLater();
        });
        m_engine = nullptr;
    }
}

QALTimeSpan QALQtAudioBackend::position() const
{
    return QALTimeSpan(m_positionMs * 1000);
}

void QALQtAudioBackend::setState(QALAudioPlayerState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}
