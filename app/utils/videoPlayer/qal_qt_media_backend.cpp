#include "utils/videoPlayer/qal_qt_media_backend.h"

#include "utils/qal_hand_off.h"
#include "utils/qal_lasting_thread.h"
#include "utils/qal_logger.h"
#include "utils/videoPlayer/qal_media_system.h"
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

quint64 sinkGiveUps()
{
    QALQtVideoBackend::listenToTheSink();
    return g_sinkGaveUp.load(std::memory_order_relaxed);
}

} // namespace

// ---- Video ------------------------------------------------------------------

// The video sink waits for its surface's thread (a second to start it, 300 ms
// for each frame); when the wait for a frame runs out while that thread is
// still handing the frame over, the sink reports the frame failed, and the
// stream stops for good without an error: the video stands still while it says
// it plays. The window's thread may be held that long; this one only copies
// frames.
QThread* QALQtVideoBackend::frameThread()
{
    static QThread* const thread = qalLastingThread(QStringLiteral("video frames"));
    return thread;
}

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
      m_initBound([this] { feed(Event::loadTimedOut); }),
      m_holdWatch(sinkWaitHeld),
      m_frameBound([this] { feed(Event::frameTimedOut); })
{
    QALMediaSystem* media = QALMediaSystem::instance();
    media->start();
    if (media->isReady()) {
        makePlayer();
        return;
    }
    connect(media, &QALMediaSystem::ready, this, [this] {
        makePlayer();
        if (std::exchange(m_loadWaits, false) && phase() == Phase::opening)
            loadFile();
    });
}

void QALQtVideoBackend::makePlayer()
{
    if (m_player)
        return;
    m_player = new QMediaPlayer(this, QMediaPlayer::VideoSurface);
    m_surface = new QALVideoFrameSurface;
    m_surface->moveToThread(frameThread());
    m_player->setVideoOutput(m_surface);
    // The measurement's own audio file is played beside the video.
    m_player->setMuted(true);
    // One position report per frame at 25 frames per second.
    m_player->setNotifyInterval(40);

    const auto checkLoaded = [this] {
        const auto status = m_player->mediaStatus();
        const bool loaded = status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia
                            || status == QMediaPlayer::BufferingMedia;
        if (loaded && m_player->duration() > 0)
            feed(Event::loaded);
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
        if (status == QMediaPlayer::InvalidMedia)
            feed(Event::invalidMedia);
        if (status == QMediaPlayer::EndOfMedia)
            feed(Event::endOfMedia);
        // A pipeline stopped at the end reloads when paused and drops a seek
        // made meanwhile: the last frame is sought once more when it is loaded.
        if ((status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) && phase() == Phase::ended
            && m_lastFrameSought && !std::exchange(m_lastFrameSoughtAgain, true))
            m_player->setPosition(lastFrameMs());
        checkLoaded();
        emit changed();
    });
    connect(m_player, &QMediaPlayer::stateChanged, this, [this](QMediaPlayer::State st) {
        QALLoggerManager::debug(QStringLiteral("视频播放状态 %1 位置 %2 ms: ").arg(int(st)).arg(m_player->position())
                                + m_path);
        if (st != QMediaPlayer::PlayingState && m_player->mediaStatus() != QMediaPlayer::EndOfMedia)
            feed(Event::leftPlaying);
        emit changed();
    });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        // The end holds until the next seek or play: after the end of the
        // stream the pipeline may reload and report 0.
        if (phase() == Phase::ended)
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
            feed(Event::endPosition);
        } else if (phase() != Phase::broken && ms > 0 && m_player->state() != QMediaPlayer::StoppedState) {
            // A stop reports 0 before it reports the stopped state.
            m_lastGoodMs = ms;
        }
        emit changed();
    });
    connect(m_player, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), this,
            [this](QMediaPlayer::Error error) {
                m_streamError = toMediaError(m_player, error);
                feed(Event::streamError);
                m_streamError.reset();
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
        if (phase() == Phase::ended && !(((m_frameDone || m_lastFrameSought) && sought) || last))
            return;
        m_frame = image;
        m_shownEndUs = end;
        if (phase() == Phase::ended && sought)
            m_lastFrameSought = false;
        if (sought)
            feed(Event::frameShown);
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
    if (m_surface)
        m_surface->deleteLater();
}

QALVideoPhaseTable::Facts QALQtVideoBackend::pipelineFacts() const
{
    QALVideoPhaseTable::Facts f;
    f.looping = m_looping;
    f.seekPending = m_seekTarget.has_value();
    f.pipelineAtEnd = m_player && m_player->mediaStatus() == QMediaPlayer::EndOfMedia;
    // Asked only where a failure is told apart.
    return f;
}

void QALQtVideoBackend::feed(Event event, QALVideoPhaseTable::Facts facts)
{
    const QALVideoPhaseTable::Facts known = pipelineFacts();
    facts.looping = known.looping;
    facts.seekPending = known.seekPending;
    facts.pipelineAtEnd = known.pipelineAtEnd;
    if (event == Event::streamError || event == Event::invalidMedia) {
        facts.sinkGaveUp = sinkGaveUpSinceLoad();
        facts.heldJustBefore = heldJustBefore();
    }
    const QALVideoPhaseTable::Step step = QALVideoPhaseTable::step(m_state, event, facts);
    moveTo(step.next.phase);
    m_state = step.next;
    for (const QALVideoPhaseTable::Action action : step.actions)
        act(action, step.failure);
}

void QALQtVideoBackend::moveTo(Phase next)
{
    if (next != m_state.phase)
        QALLoggerManager::debug(QStringLiteral("视频状态 %1 -> %2: ").arg(int(m_state.phase)).arg(int(next)) + m_path);
    if (next != Phase::ended)
        m_lastFrameSought = false;
    if (next == Phase::closed || next == Phase::broken || next == Phase::disposed)
        m_holdWatch.stop();
    else if (!m_holdWatch.isActive())
        m_holdWatch.start();
    m_state.phase = next;
}

void QALQtVideoBackend::act(QALVideoPhaseTable::Action action, QALVideoPhaseTable::Failure failure)
{
    using A = QALVideoPhaseTable::Action;
    switch (action) {
    case A::load:
        m_initDone = std::exchange(m_askedInitDone, {});
        m_initBound.stop();
        if (!m_player) {
            m_loadWaits = true;
            return;
        }
        loadFile();
        return;
    case A::refuseOpen:
        if (auto done = std::exchange(m_askedInitDone, {}))
            done(QALMediaError{QALMediaError::playerError, QStringLiteral("player not available"), m_path});
        return;
    case A::reload:
        reloadFile();
        return;
    case A::reopenAtLastGood:
        reopenAt(m_lastGoodMs);
        return;
    case A::reopenForPlay: {
        const qint64 known = duration().count() / 1000;
        reopenAt(known > 0 && m_lastGoodMs >= known ? 0 : m_lastGoodMs);
        return;
    }
    case A::reopenAtFrame:
        reopenAt(m_frameTarget / 1000);
        return;
    case A::reopenAtSought:
        reopenAt(m_targetMs);
        return;
    case A::rewindToStart:
        if (m_player && m_player->state() == QMediaPlayer::StoppedState)
            m_player->pause();
        rewindTo(0);
        return;
    case A::seekTo:
        // A stopped pipeline (after the end) ignores seeks; paused it shows the frame.
        if (m_player && m_player->state() == QMediaPlayer::StoppedState)
            m_player->pause();
        rewindTo(m_targetMs);
        return;
    case A::refuseFrame:
        if (auto done = std::exchange(m_askedFrameDone, {}))
            done(false);
        return;
    case A::failFrame:
        answerFrame(false);
        return;
    case A::seekFrame:
        m_frameDone = std::exchange(m_askedFrameDone, {});
        if (m_player) {
            m_player->pause();
            m_player->setPosition(m_frameTarget / 1000);
        }
        m_frameBound.start(std::chrono::milliseconds(m_frameRetryMs / 2));
        return;
    case A::seekFrameAgain:
        // The sink drops the paused frame when the frame thread does not
        // take it within its wait (a machine too busy to turn that thread).
        QALLoggerManager::warning(QStringLiteral("视频画面未到，再次定位 %1 ms: ").arg(m_frameTarget / 1000) + m_path);
        if (m_player)
            m_player->setPosition(m_frameTarget / 1000);
        m_frameBound.start(std::chrono::milliseconds(m_frameRetryMs - m_frameRetryMs / 2));
        return;
    case A::answerFrame:
        answerFrame(true);
        return;
    case A::playPipeline:
        if (m_player)
            m_player->play();
        return;
    case A::pausePipeline:
        if (m_player)
            m_player->pause();
        return;
    case A::retryPlay:
        retryPress([this] {
            if (m_player->state() != QMediaPlayer::PlayingState)
                m_player->play();
        });
        return;
    case A::retryRewindAndPlay:
        retryPress([this, target = *m_seekTarget] {
            m_player->pause();
            rewindTo(target);
            m_player->play();
        });
        return;
    case A::loopFromStart:
        m_player->setPosition(0);
        m_player->play();
        return;
    case A::showEnd:
        showEnd();
        return;
    case A::endIsThePlace:
        m_lastGoodMs = duration().count() / 1000;
        return;
    case A::warnSinkReopen:
        QALLoggerManager::warning(QStringLiteral("视频输出未能及时启动，重新打开: ") + m_path
                                  + (m_streamError ? QStringLiteral(" - ") + m_streamError->message : QString()));
        // Only a hold after this one tells the next failure apart.
        m_holdWatch.start();
        m_lastFrameSought = false;
        return;
    case A::warnPressReopen:
        QALLoggerManager::warning(QStringLiteral("视频播放出错，重新打开一次: ") + m_path
                                  + (m_streamError ? QStringLiteral(" - ") + m_streamError->message : QString()));
        return;
    case A::logBroken:
        if (m_streamError)
            QALLoggerManager::error(QStringLiteral("视频播放器错误: ") + m_streamError->code + QStringLiteral(" - ")
                                    + m_streamError->message + QStringLiteral(" - ") + m_streamError->details);
        return;
    case A::stopPipeline:
        m_loadWaits = false;
        if (m_player) {
            m_player->stop();
            m_player->setMedia(QMediaContent());
        }
        return;
    case A::finishOpen:
    case A::failOpen: {
        m_initBound.stop();
        Done done = std::exchange(m_initDone, {});
        if (done)
            done(action == A::finishOpen ? std::nullopt : std::optional<QALMediaError>(openFailure(failure)));
        return;
    }
    }
}

QALMediaError QALQtVideoBackend::openFailure(QALVideoPhaseTable::Failure failure) const
{
    using F = QALVideoPhaseTable::Failure;
    switch (failure) {
    case F::streamOwn:
        if (m_streamError)
            return *m_streamError;
        break;
    case F::invalid:
        return QALMediaError{QALMediaError::mediaOpenError, m_player ? m_player->errorString() : QString(),
                             QStringLiteral("InvalidMedia")};
    case F::timedOut:
        return QALMediaError{QALMediaError::openTimeout,
                             QStringLiteral("no answer within %1 ms").arg(m_loadTimeout.count()), m_path};
    case F::sinkMissed:
        return QALMediaError{QALMediaError::openTimeout, QStringLiteral("the video sink could not start in time"),
                             m_path};
    case F::disposed:
    case F::none:
        break;
    }
    return QALMediaError{QALMediaError::playerError, QStringLiteral("player disposed"), m_path};
}

void QALQtVideoBackend::loadFile()
{
    m_initBound.start(m_loadTimeout);
    m_sinkGaveUpAtLoad = sinkGiveUps();
    m_player->setMedia(QUrl::fromLocalFile(m_path));
}

void QALQtVideoBackend::reloadFile()
{
    m_player->stop();
    m_player->setMedia(QMediaContent());
    m_sinkGaveUpAtLoad = sinkGiveUps();
    m_player->setMedia(QUrl::fromLocalFile(m_path));
}

qint64 QALQtVideoBackend::lastFrameMs() const
{
    return std::max<qint64>(0, duration().count() / 1000 - 1);
}

void QALQtVideoBackend::showEnd()
{
    // Played on a busy machine, the sink drops frames that come late, the
    // last ones too. Asked for paused, the last frame shows all the same; the
    // pipeline is let finish its own handling of the end first.
    const qint64 durationUs = duration().count();
    if (m_frameDone || durationUs <= 0 || (m_shownEndUs >= 0 && m_shownEndUs + 1000 >= durationUs))
        return;
    QMetaObject::invokeMethod(this, [this] {
        if (phase() == Phase::ended && !m_frameDone)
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

void QALQtVideoBackend::retryPress(std::function<void()> retry)
{
    QMetaObject::invokeMethod(this, [this, retry = std::move(retry)] {
        if (phase() == Phase::playing)
            retry();
    }, Qt::QueuedConnection);
}

void QALQtVideoBackend::initialize(Done done)
{
    m_askedInitDone = std::move(done);
    feed(Event::open);
}

bool QALQtVideoBackend::sinkGaveUpSinceLoad() const
{
    return sinkGiveUps() != m_sinkGaveUpAtLoad;
}

bool QALQtVideoBackend::heldJustBefore() const
{
    const auto since = m_holdWatch.sinceLongHold();
    return m_holdWatch.isActive() && since && *since <= sinkFailureAfterHold;
}

bool QALQtVideoBackend::isInitialized() const
{
    return QALVideoPhaseTable::isOpen(phase());
}

void QALQtVideoBackend::prepareFrame(QALTimeSpan position, int timeoutMs, std::function<void(bool)> done)
{
    // At the end itself a paused seek shows nothing: the card shows the last
    // frame there and stands at the end.
    const bool atEnd = duration().count() > 0 && position >= duration();
    m_askedFrameDone = std::move(done);
    if (!isInitialized()) {
        feed(Event::frameAsked);
        return;
    }
    const qint64 targetMs = atEnd ? lastFrameMs() : toMs(position);
    m_frameTarget = atEnd ? targetMs * 1000 : position.count();
    m_frameRetryMs = timeoutMs;
    feed(atEnd ? Event::frameAskedAtEnd : Event::frameAsked);
}

void QALQtVideoBackend::answerFrame(bool ok)
{
    m_frameBound.stop();
    if (auto done = std::exchange(m_frameDone, {}))
        done(ok);
}

QALTimeSpan QALQtVideoBackend::duration() const
{
    // The file's length holds while a failed stream stands stopped or is
    // opened again.
    const qint64 ms = m_player ? m_player->duration() : 0;
    return QALTimeSpan((ms > 0 ? ms : m_knownDurationMs) * 1000);
}

QALTimeSpan QALQtVideoBackend::position() const
{
    if (phase() == Phase::ended)
        return duration();
    if (phase() == Phase::broken || !m_player)
        return QALTimeSpan(m_lastGoodMs * 1000);
    const qint64 ms = m_player->position();
    if (m_seekTarget && m_player->duration() > 0 && ms >= m_player->duration())
        return QALTimeSpan(*m_seekTarget * 1000);
    return QALTimeSpan(ms * 1000);
}

bool QALQtVideoBackend::isPlaying() const
{
    return m_player && m_player->state() == QMediaPlayer::PlayingState;
}

void QALQtVideoBackend::play()
{
    feed(Event::play);
}

void QALQtVideoBackend::rewindTo(qint64 ms)
{
    // A place before the end: reports of the end that arrive before the
    // seek has taken effect are left out.
    const qint64 known = m_player ? m_player->duration() : 0;
    if (known <= 0 || ms < known)
        m_seekTarget = ms;
    else
        m_seekTarget.reset();
    m_lastGoodMs = ms;
    if (m_player)
        m_player->setPosition(ms);
}

void QALQtVideoBackend::reopenAt(qint64 ms)
{
    m_seekTarget.reset();
    m_lastFrameSought = false;
    if (!m_player)
        return;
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
    feed(Event::pause);
}

void QALQtVideoBackend::seekTo(QALTimeSpan position)
{
    if (phase() == Phase::disposed)
        return;
    m_targetMs = toMs(position);
    feed(Event::seek);
    emit changed();
}

void QALQtVideoBackend::dispose()
{
    feed(Event::dispose);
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
