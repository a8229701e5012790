/*
 * Runs one video backend and one audio backend as a pair and mirrors their state into observables.
 * Opening is a chain of callbacks: init opens the video, initVideoOpened asks for the start frame,
 * initAudio loads the sound, and finishInit reports the result. After that, onVideoChanged turns
 * the video's change signals into progress and frame numbers and handles the end of the video.
 * Separately, updateActiveState moves the use count, and a timer asks the owner to dispose once
 * the count has settled at zero or below. The asynchronous callbacks test m_disposed before they
 * touch the backends.
 */
#include "utils/videoPlayer/qal_video_player_data.h"

#include "utils/qal_file.h"
#include "utils/qal_logger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <cmath>
#include <exception>

namespace {

// Prints the raw count. The arithmetic in this code treats a span as microseconds and divides by
// 1000 for milliseconds.
QString us(QALTimeSpan t)
{
    return QString::number(t.count());
}

QString fromMs(QALTimeSpan t)
{
    // Integer division drops the fraction, so 1999 prints as "1ms".
    return QString::number(t.count() / 1000) + QStringLiteral("ms");
}

} // namespace

QALVideoPlayerData::QALVideoPlayerData(int useCount_, int frame_, const QString& videoPath_, QPointer<QObject> record_,
                                       OnPause onPause_, OnProgress onProgress_, double progress_, OnDispose onDispose_,
                                       std::unique_ptr<QALVideoBackend> videoController,
                                       const QString& audioPath_, std::unique_ptr<QALAudioBackend> audioPlayer_,
                                       std::chrono::milliseconds releaseDelay, QObject* parent)
    : QObject(parent),
      record(std::move(record_)),
      useCount(useCount_),
      videoPath(videoPath_),
      audioPath(audioPath_),
      progress(progress_),
      frame(frame_),
      onProgress(std::move(onProgress_)),
      onPause(std::move(onPause_)),
      onDispose(std::move(onDispose_)),
      m_video(std::move(videoController)),
      m_audio(audioPlayer_ ? std::move(audioPlayer_) : QALMediaBackends::createAudio())
{
    m_releaseTimer.setSingleShot(true);
    m_releaseTimer.setInterval(int(releaseDelay.count()));
    connect(&m_releaseTimer, &QTimer::timeout, this, &QALVideoPlayerData::onUseCountSettled);
    // Each change restarts the wait; only the value that then stands counts.
    m_useCountWatch = useCount.watch([this](const int&) {
        if (!m_disposed)
            m_releaseTimer.start();
    });
}

QALVideoPlayerData::~QALVideoPlayerData()
{
    // Dropping the callback first keeps dispose() from calling back into the caller during
    // destruction. The initFinished signal still goes out if an init was running.
    m_initDone = {};
    dispose();
}

int QALVideoPlayerData::frameCountOf(QALTimeSpan d)
{
    // Cut to whole milliseconds, then rounded to the nearest frame: 2,000,000 is 2000 ms and gives
    // 50 frames, 1030 ms is 25.75 and gives 26.
    const qint64 ms = d.count() / 1000;
    return int(std::llround(double(ms) * framesPerSecond / 1000.0));
}

int QALVideoPlayerData::frameAt(QALTimeSpan p, int count)
{
    const qint64 ms = p.count() / 1000;
    // Rounds to the nearest frame, not down: 30 ms is 0.75 of a frame and gives 1. With a count of
    // 50, a position of 2000 ms gives 50 and is lowered to 49.
    int f = int(std::llround(double(ms) * framesPerSecond / 1000.0));
    // The end of the video is the start of no frame; callers index frames
    // 0..count-1.
    if (count > 0 && f > count - 1)
        f = count - 1;
    // A negative position ends up at 0. With a count of 0 no upper limit applies.
    return std::max(f, 0);
}

void QALVideoPlayerData::init(InitDone done)
{
    // A call that cannot start an open is answered at once: success if the player is already
    // ready, failure otherwise. A call made during a running init also fails here, and the
    // callback of the running init stays in place.
    if (m_disposed || !m_video || m_initRunning || m_ready) {
        if (done)
            done(m_ready, m_ready ? QString() : QStringLiteral("视频加载失败: 未知错误"));
        return;
    }
    // Set before the open, because finishInit ignores a result that arrives while no init is
    // marked as running.
    m_initRunning = true;
    m_initDone = std::move(done);
    m_video->setLooping(false);
    openVideo();
}

void QALVideoPlayerData::openVideo()
{
    // The answer may come after this object is gone, so the callback holds a guarded pointer.
    QPointer<QALVideoPlayerData> self(this);
    m_video->initialize([self](std::optional<QALMediaError> error) {
        if (self)
            self->initVideoOpened(std::move(error), QALTimeSpan(0));
    });
}

// Writes the full error to the log, picks a shorter text for the user and ends the init through
// finishInit.
void QALVideoPlayerData::fail(const QALMediaError& e)
{
    const QString what = e.code + QStringLiteral(" - ") + e.message + QStringLiteral(" - ") + e.details;
    // Recorded before finishInit, whose callback may ask failedOnItsFile(). A timeout or player
    // error resets the flag to false.
    m_fileFault = e.code == QALMediaError::mediaOpenError;
    if (e.code == QALMediaError::mediaOpenError) {
        QALLoggerManager::error(QStringLiteral("视频格式错误: ") + what);
        finishInit(false, QStringLiteral("视频文件格式不支持或文件损坏"));
    } else if (e.code == QALMediaError::openTimeout) {
        QALLoggerManager::error(QStringLiteral("视频打开超时: ") + what);
        finishInit(false, openTimedOutText);
    } else if (e.code == QALMediaError::playerError) {
        QALLoggerManager::error(QStringLiteral("视频播放器错误: ") + what);
        finishInit(false, QStringLiteral("视频播放器错误"));
    } else {
        QALLoggerManager::error(QStringLiteral("视频播放器异常: ") + what);
        finishInit(false, QStringLiteral("视频加载失败: ")
                              + (e.message.isEmpty() ? QStringLiteral("未知错误") : e.message));
    }
}

// Second step of the init: retries or reports an error, otherwise publishes the length and
// requests the start frame. The time span argument is not used.
void QALVideoPlayerData::initVideoOpened(std::optional<QALMediaError> error, QALTimeSpan)
{
    if (m_disposed)
        return;
    if (error) {
        // A good file can fail its first open when the decoder asks for the
        // picture while the event loop is busy; a second open then succeeds.
        if (error->code == QALMediaError::mediaOpenError && !m_openRetried) {
            // Set before the second open, so that another failure falls through to fail(). The
            // flag is not reset, so one object retries once in its lifetime.
            m_openRetried = true;
            QALLoggerManager::warning(QStringLiteral("视频打开失败，重试一次: ") + videoPath + QStringLiteral("  ")
                                      + error->message + QStringLiteral(" - ") + error->details);
            openVideo();
            // m_initRunning stays true: this is still the same init, and its callback waits for
            // the second open.
            return;
        }
        fail(*error);
        return;
    }
    // An open can end without an error and still give no video information; that is counted as a
    // fault of the file.
    if (!m_video->isInitialized()) {
        QALLoggerManager::error(QStringLiteral("初始化失败   ") + m_video->dataSource() + QStringLiteral("    ")
                                + QString::number(progress.get()));
        const QString text = QStringLiteral("Exception: 视频初始化失败：无法获取视频信息");
        QALLoggerManager::error(QStringLiteral("视频初始化异常: ") + text);
        m_fileFault = true;
        finishInit(false, QStringLiteral("视频加载失败: ") + text);
        return;
    }
    // The length comes first, since the frame count and the start position are both computed from
    // it.
    duration.set(m_video->duration());
    frameCount.set(frameCountOf(duration.get()));
    QALLoggerManager::debug(QStringLiteral("初始") + m_video->dataSource() + QString::number(progress.get())
                            + QStringLiteral("  视频总长度 ") + us(duration.get()) + QStringLiteral("  开始时间")
                            + QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    const double p = progress.get();
    // Progress is a fraction of the length: 0.25 of 8,000,000 starts at 2,000,000. A NaN or
    // infinite progress starts at 0, as rounding it gives no usable number.
    const QALTimeSpan start(std::llround(double(duration.get().count()) * (std::isfinite(p) ? p : 0.0)));
    position.set(start);

    // Shown paused at its start position: nothing is played to get there.
    auto clock = std::make_shared<QElapsedTimer>();
    // Held by a shared_ptr, because the callback that reads the clock can run after this function
    // has returned.
    clock->start();
    QPointer<QALVideoPlayerData> self(this);
    m_video->prepareFrame(start, startFrameTimeoutMs, [self, clock, start](bool shown) {
        if (!self || self->m_disposed)
            return;
        // At least 1, as the percentage in the log divides by it.
        const qint64 d = std::max<qint64>(1, self->duration.get().count());
        if (!shown)
            QALLoggerManager::warning(QStringLiteral("起始画面未在规定时间内显示: ") + self->videoPath);
        QALLoggerManager::debug(QStringLiteral("初始") + self->m_video->dataSource() + us(start) + QStringLiteral("us ")
                                + QString::number(double(start.count()) * 100.0 / double(d))
                                + QStringLiteral("%  用时") + QString::number(clock->elapsed()) + QStringLiteral("ms"));
        self->m_endReported = false;
        // Connected only now, so that changes reported while the start frame is prepared do not
        // overwrite progress and position. A second connection would run onVideoChanged twice per
        // change, which the flag prevents.
        if (!self->m_listening) {
            self->m_listening = true;
            connect(self->m_video.get(), &QALVideoBackend::changed, self.data(), &QALVideoPlayerData::onVideoChanged);
        }
        self->initAudio();
    });
}

// Last step of the init. The sound is optional: a missing file, an unknown length and an exception
// all end in finishInit(true).
void QALVideoPlayerData::initAudio()
{
    if (audioPath.isEmpty() || !FileExtension::secureExistsAsync(audioPath)) {
        QALLoggerManager::error(QStringLiteral("音频文件不存在   ") + audioPath + QStringLiteral("    "));
        finishInit(true, {});
        return;
    }
    try {
        // From here on the audio helpers act on the player; the catch below clears the flag again.
        hasAudio = true;
        m_audio->setSource(audioPath);
        m_audio->setVolume(1.0);
        QPointer<QALVideoPlayerData> self(this);
        m_audio->requestDuration([self](std::optional<QALTimeSpan> d) {
            if (!self || self->m_disposed)
                return;
            if (!d) {
                QALLoggerManager::error(QStringLiteral("获取到音频时长失败"));
            } else {
                // Extra audio length is treated as its lead over the video: 12 s of audio with 10
                // s of video gives an offset of 2 s. Audio of equal or shorter length gives 0.
                const QALTimeSpan diff = *d - self->duration.get();
                self->audioOffset.set(diff >= QALTimeSpan(1) ? diff : QALTimeSpan(0));
                if (self->onAudioOffset)
                    self->onAudioOffset(double(self->audioOffset.get().count() / 1000) / 1000.0);
                self->audioDuration.set(*d);
                self->m_audio->seek(self->audioOffset.get());
                QALLoggerManager::debug(QStringLiteral("获取到音频时长为  ====  Max duration: ") + us(*d)
                                        + QStringLiteral("  Init duration: ") + us(self->audioOffset.get()));
            }
            // Attached after the offset and length are stored, because the listeners compare
            // positions with both.
            self->attachAudioListeners();
            self->finishInit(true, {});
        });
    } catch (const std::exception& e) {
        QALLoggerManager::error(QStringLiteral("音频播放器初始化失败: ") + QString::fromUtf8(e.what()));
        hasAudio = false;
        finishInit(true, {});
    }
}

void QALVideoPlayerData::attachAudioListeners()
{
    QALAudioBackend* a = m_audio.get();
    connect(a, &QALAudioBackend::durationChanged, this, [this](QALTimeSpan d) {
        const QALTimeSpan diff = d - duration.get();
        audioOffset.set(diff >= QALTimeSpan(1) ? diff : QALTimeSpan(0));
        audioDuration.set(d);
        // Only audio still at its very beginning is moved to the new offset; audio already under
        // way keeps its place.
        if (audioPosition.get() == QALTimeSpan(0))
            m_audio->seek(audioOffset.get());
        QALLoggerManager::debug(QStringLiteral("onDurationChanged 获取到音频时长为  ====  Max duration: ") + us(d)
                                + QStringLiteral("  Init duration: ") + us(audioOffset.get()));
    });
    connect(a, &QALAudioBackend::positionChanged, this, [this](QALTimeSpan p) {
        audioPosition.set(p);
        // The end of the file, on the audio's own timeline.
        if (p >= audioDuration.get())
            m_audio->seek(audioOffset.get());
    });
    connect(a, &QALAudioBackend::stateChanged, this, [this](QALAudioPlayerState s) {
        QALLoggerManager::debug(QStringLiteral("音频播放状态发生改变: ") + qalAudioStateName(s) + QLatin1Char(' ')
                                + fromMs(audioPosition.get()) + QLatin1Char(' ') + fromMs(audioOffset.get()));
        audioState.set(s);
        // Sound before the offset has no matching picture. With an offset of 2 s, playback that
        // starts at 0 s jumps to 2 s.
        if (s == QALAudioPlayerState::playing && audioPosition.get() < audioOffset.get())
            m_audio->seek(audioOffset.get());
    });
    connect(a, &QALAudioBackend::completed, this, [this] {
        QALLoggerManager::debug(QStringLiteral("音频播放已经完成"));
        // Whatever the last position report was, observers see the full length at completion,
        // before the audio goes back to its offset.
        audioPosition.set(audioDuration.get());
        m_audio->seek(audioOffset.get());
    });
}

void QALVideoPlayerData::finishInit(bool ok, const QString& message)
{
    if (!m_initRunning)
        return;
    // The state is settled and the callback taken out before it runs, so a callback that calls
    // isInitialized() or init() meets a finished init, and a second call of finishInit returns
    // above.
    m_initRunning = false;
    m_ready = ok;
    InitDone done = std::exchange(m_initDone, {});
    QPointer<QALVideoPlayerData> self(this);
    if (done)
        done(ok, message);
    // The callback may have deleted this object.
    if (self)
        emit initFinished(ok, message);
}

void QALVideoPlayerData::onVideoChanged()
{
    if (m_disposed)
        return;
    QALVideoBackend* v = m_video.get();
    isPlaying.set(v->isPlaying());
    duration.set(v->duration());
    position.set(v->position());
    const QALTimeSpan d = duration.get();
    const QALTimeSpan p = position.get();
    // Nothing to measure against before the length is known.
    if (d.count() / 1000 < 1)
        return;
    frameCount.set(frameCountOf(d));
    frame.set(frameAt(p, frameCount.get()));
    // The length is at least 1 ms here because of the return above, so this cannot divide by zero.
    // A position of 3 s in 12 s gives 0.25.
    const double prog = double(p.count()) / double(d.count());
    progress.set(prog);

    if (isPlaying.get() && p >= d) {
        QALLoggerManager::debug(QStringLiteral("回调进度 视频播放完成  ") + v->dataSource() + QLatin1Char(' ')
                                + us(p) + QLatin1Char(' ') + us(d));
        // Audio first: pausing the video reports its state again at once.
        if (hasAudio)
            m_audio->stop();
        // The nested run this can trigger may already report the end; m_endReported then keeps
        // this run from doing it again.
        v->pause();
    }
    QPointer<QALVideoPlayerData> self(this);
    if (prog >= 1.0) {
        // One report per arrival at the end. The flag is cleared once progress is below 1 again,
        // for example after a seek back.
        if (!m_endReported) {
            m_endReported = true;
            // A decoder that stops by itself at the end is never seen playing
            // there; the audio stops with it all the same.
            if (hasAudio && m_audio->state() == QALAudioPlayerState::playing)
                m_audio->stop();
            // The function is copied before the call, so a callback that replaces onProgress or
            // deletes this object does not destroy the function being run. For the same reason
            // self is tested before members are read again.
            if (auto cb = onProgress)
                cb(prog, frame.get());
            if (!self)
                return;
            if (auto cb = onPause)
                cb(v);
            if (!self)
                return;
        }
    } else {
        m_endReported = false;
    }
    QALLoggerManager::debug(QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QStringLiteral(" 回调进度 ")
                            + (isPlaying.get() ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(' ')
                            + QString::number(prog * 100.0) + QStringLiteral("%  当前帧数: ")
                            + QString::number(frame.get()) + QLatin1Char('/') + QString::number(frameCount.get())
                            + QStringLiteral(" 视频位置: ") + us(p) + QLatin1Char('/') + us(d)
                            + QStringLiteral(" 音频位置: ") + us(audioPosition.get()));
    if (auto cb = onProgress)
        cb(prog, frame.get());
}

void QALVideoPlayerData::updateActiveState(bool active)
{
    QALLoggerManager::debug(QStringLiteral("回调进度 更新是否释放标志位状态  ") + videoPath + QLatin1Char(' ')
                            + (active ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(' ')
                            + QString::number(useCount.get()) + QLatin1Char(' ')
                            + (isPlaying.get() ? QStringLiteral("true") : QStringLiteral("false")));
    // Video and audio stop together, so that they stay in step.
    if (!m_disposed && m_video && m_video->isPlaying()) {
        // Applies to both directions: a card that appears also pauses a playback that is already
        // running.
        m_video->pause();
        pauseAudioSafe();
    }
    // The change reaches the watch made in the constructor and restarts the release timer. After a
    // card has appeared, the timer finds a positive count and does nothing.
    useCount.set(useCount.get() + (active ? 1 : -1));
}

void QALVideoPlayerData::onUseCountSettled()
{
    if (m_disposed || useCount.get() > 0 || !onDispose)
        return;
    // The owner disposes and may delete this object; let it do so outside our
    // own timer's signal.
    QPointer<QALVideoPlayerData> self(this);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self] {
            // Tested again, since a card may have taken the player between the timer and this
            // queued call.
            if (!self || self->m_disposed || self->useCount.get() > 0)
                return;
            if (auto cb = self->onDispose)
                cb(self->videoPath);
        },
        Qt::QueuedConnection);
}

void QALVideoPlayerData::dispose()
{
    if (m_disposed)
        return;
    QALLoggerManager::debug(QStringLiteral("调用释放视频控制器接口  ") + videoPath);
    // Set first, so that callbacks raised by the steps below return early, and a repeated
    // dispose() does nothing.
    m_disposed = true;
    m_releaseTimer.stop();
    m_useCountWatch.reset();
    if (m_video) {
        // Disconnected before the backend is disposed, so its last signals are not handled. The
        // backend object itself lives until this object is destroyed.
        disconnect(m_video.get(), nullptr, this, nullptr);
        m_video->dispose();
    }
    if (m_audio) {
        disconnect(m_audio.get(), nullptr, this, nullptr);
        m_audio->dispose();
    }
    hasAudio = false;
    // Answers an init that is still waiting; without one this does nothing.
    finishInit(false, QStringLiteral("视频加载失败: 未知错误"));
}

void QALVideoPlayerData::playAudioSafe()
{
    // hasAudio is false before the audio set-up, after a failed one and after dispose(), so
    // callers need no test of their own.
    if (hasAudio && m_audio)
        m_audio->resume();
}

void QALVideoPlayerData::pauseAudioSafe()
{
    if (hasAudio && m_audio)
        m_audio->pause();
}

void QALVideoPlayerData::seekAudioSafe(QALTimeSpan p)
{
    if (hasAudio && m_audio)
        m_audio->seek(p);
}

void QALVideoPlayerData::play()
{
    if (m_disposed)
        return;
    playAudioSafe();
    // The video pointer is not tested here, so play, pause and seekVideo need a player built with
    // a video backend.
    m_video->play();
}

void QALVideoPlayerData::pause()
{
    if (m_disposed)
        return;
    m_video->pause();
    pauseAudioSafe();
}

// Moves the video only. The audio has its own timeline and is moved through seekAudioSafe.
void QALVideoPlayerData::seekVideo(QALTimeSpan p)
{
    if (!m_disposed)
        m_video->seekTo(p);
}
