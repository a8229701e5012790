/*
 * Runs one line of audio controls on top of a media backend and keeps the widgets in step with it.
 * Backend signals write the observables duration, position and state, and a watcher on each calls
 * refresh(), which redraws from those values. A press goes through togglePlay(), which probes the
 * sound output off the window's thread unless one was already found, then calls play(). The wait
 * ends when the backend reports playing, or in refuse(), reached from the time bound, the probe or
 * a backend failure. Slider moves go to seekTo(), which sets position at once instead of waiting
 * for the backend.
 */
#include "utils/audioPlayer/qal_audio_player.h"

#include "utils/audioPlayer/qal_sound_output.h"
#include "utils/audioPlayer/qal_wav_length.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_constant.h"
#include "utils/qal_logger.h"
#include "utils/qal_run_in_pool.h"
#include "utils/widget/qal_text.h"

#include "utils/button/qal_icon_button.h"
#include "utils/widget/qal_slider_widget.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const QString playImage = QStringLiteral("images/play_circle.png");
const QString pauseImage = QStringLiteral("images/pause_circle.png");

// The sound system's answers: a silent server holds a thread until its own
// time-out, so they never borrow the shared pool's.
QThreadPool* soundPool()
{
    // The pool is never deleted: QThreadPool's destructor waits for running jobs, so a probe stuck
    // on a silent server would hold up the program's exit.
    static QThreadPool* const pool = new QThreadPool;
    return pool;
}

} // namespace

const QString QALAudioPlayer::noOutputText = QStringLiteral("没有可用的声音输出, 无法播放语音标记");
const QString QALAudioPlayer::noAnswerText = QStringLiteral("声音系统没有响应, 无法播放语音标记");
const QString QALAudioPlayer::cannotPlayText = QStringLiteral("语音标记无法播放");

QALAudioPlayer::QALAudioPlayer(const QString& filePath, int height, double width, QWidget* parent)
    : QWidget(parent),
      m_filePath(filePath),
      m_player(QALMediaBackends::createAudio()),
      m_answerBound([this] {
          // The bound covers both the probe and the player's start, so either may be outstanding
          // here. refuse() moves the serial on, and a late probe answer is then dropped.
          QALLoggerManager::error(QStringLiteral("声音系统没有响应   ") + m_filePath);
          m_player->stop();
          refuse(noAnswerText);
      })
{
    const int w = int(std::lround(width));
    setFixedSize(w, height);
    setAttribute(Qt::WA_TranslucentBackground);

    m_player->setSource(filePath);
    // The length before the first play, from the header; the player's own
    // report wins once it is open.
    qalRunInPool(
        QThreadPool::globalInstance(), [filePath] { return std::make_pair(QFileInfo(filePath).isFile(), qalWavLength(filePath)); },
        this,
        [this](const std::pair<bool, std::optional<QALTimeSpan>>& header) {
            // A missing file is only logged here. The controls stay usable, and the user hears of
            // it if a press makes the backend fail.
            if (!header.first)
                QALLoggerManager::error(QStringLiteral("音频文件不存在   ") + m_filePath);
            if (header.second && !m_durationFromPlayer)
                duration.set(*header.second);
        },
        QALIfContextGoes::skipWork);

    QALAudioBackend* a = m_player.get();
    connect(a, &QALAudioBackend::durationChanged, this, [this](QALTimeSpan d) {
        m_durationFromPlayer = true;
        duration.set(d);
        QALLoggerManager::debug(QStringLiteral("获取到音频时长为    Max duration: ") + QString::number(d.count()));
    });
    connect(a, &QALAudioBackend::positionChanged, this, [this](QALTimeSpan p) {
        position.set(p);
        QALLoggerManager::debug(QStringLiteral("当前播放进度为  Current position: ") + QString::number(p.count()));
    });
    connect(a, &QALAudioBackend::stateChanged, this, [this](QALAudioPlayerState s) {
        // Only the playing report ends the wait; other states leave the time bound running.
        // m_playAsked stays set, so a failure after this point is still shown to the user.
        if (s == QALAudioPlayerState::playing && m_waiting) {
            m_waiting = false;
            m_answerBound.stop();
        }
        state.set(s);
        QALLoggerManager::debug(QStringLiteral("播放状态发生改变: ") + qalAudioStateName(s));
    });
    connect(a, &QALAudioBackend::failed, this, [this](const QALMediaError& e) {
        QALLoggerManager::error(QStringLiteral("语音标记无法播放: ") + e.code + QStringLiteral(" - ") + e.message
                                + QStringLiteral("   ") + m_filePath);
        // The player may report playing before the stream fails.
        if (m_waiting || m_playAsked)
            refuse(cannotPlayText);
    });
    // The last position report may fall short of the end, so the position is pulled up to the full
    // length, which puts the slider at 100 when the length is known.
    connect(a, &QALAudioBackend::completed, this, [this] {
        m_playAsked = false;
        position.set(duration.get());
        QALLoggerManager::debug(QStringLiteral("播放已经完成"));
    });

    m_button = new QALIconButton([this] { togglePlay(); }, playImage, playImage, QString(), 24, 24, QColor(),
                                 QMargins(8, 8, 8, 8), this);
    m_button->setFixedSize(40, 40);

    QALText::Style style;
    style.pixelSize = 14;
    style.color = QColor(0x33, 0x33, 0x33);
    m_text = new QALText(QString(), false, style, Qt::AlignLeft | Qt::AlignVCenter, 1, this);
    m_text->setFixedSize(100, 20);

    QALSliderOptions slider;
    slider.min = 0;
    slider.max = 100;
    slider.trackHeight = 8;
    slider.thumbRadius = 8;
    slider.activeColour = QColor(0x33, 0x33, 0x33);
    slider.thumbColour = QColor(0x33, 0x33, 0x33);
    slider.inactiveColour = QColor(0xDD, 0xDD, 0xDD);
    m_slider = new QALSliderWidget(
        0.0, [this](double v) { sliderMoving(v); }, [this](double v) { sliderReleased(v); }, slider, this);
    // The 152 is the rest of the row: 40 for the button, 100 for the text and 12 of spacing. A
    // width of 400 leaves the slider 248, and a width below 152 gives it 0 rather than a negative
    // size.
    m_slider->setFixedSize(std::max(0, w - 152), 20);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_button);
    row->addStretch(1);
    row->addWidget(m_text);
    row->addSpacing(12);
    row->addWidget(m_slider);

    duration.watch(this, [this](const QALTimeSpan&) { refresh(); });
    position.watch(this, [this](const QALTimeSpan&) { refresh(); });
    state.watch(this, [this](const QALAudioPlayerState&) { refresh(); });
    refresh();
}

QALAudioPlayer::~QALAudioPlayer()
{
    // Done in the destructor's body, while the observables and child widgets still exist, so a
    // signal sent during dispose() finds them alive.
    m_player->dispose();
}

int QALAudioPlayer::valueOf(QALTimeSpan p, QALTimeSpan d)
{
    // Counts are divided by 1000 to whole milliseconds, and the result is cut, not rounded: 1999
    // ms of 4000 ms gives 49. A length under 1 ms counts as unknown.
    const qint64 dm = d.count() / 1000;
    if (dm <= 0)
        return 0;
    return int(std::clamp<qint64>((p.count() / 1000) * 100 / dm, 0, 100));
}

QALTimeSpan QALAudioPlayer::targetOf(QALTimeSpan d, double value)
{
    // The result is cut to whole milliseconds, so a round trip may lose a step: value 50 of 3333
    // ms gives 1666 ms, which valueOf() turns back into 49. An unknown length gives 0.
    return std::chrono::milliseconds(qint64(double(d.count() / 1000) * std::clamp(value, 0.0, 100.0) / 100.0));
}

QString QALAudioPlayer::timeText() const
{
    return formatMillSeconds2(position.get()) + QStringLiteral(" / ") + formatMillSeconds2(duration.get());
}

int QALAudioPlayer::sliderValue() const
{
    return int(std::lround(m_slider->value()));
}

void QALAudioPlayer::refresh()
{
    const QString image = state.get() == QALAudioPlayerState::playing ? pauseImage : playImage;
    m_button->setImages(image, image);
    m_text->setSourceText(timeText());
    // During a drag sliderMoving() places the thumb; a position report from the playing file would
    // otherwise pull it away from the pointer.
    if (!m_dragging)
        m_slider->setValue(valueOf(position.get(), duration.get()));
}

void QALAudioPlayer::togglePlay()
{
    if (state.get() == QALAudioPlayerState::playing) {
        // Cleared first, so an error that arrives after the pause is logged without a message to
        // the user.
        m_playAsked = false;
        m_player->pause();
        return;
    }
    // A press already waits for the sound system.
    if (m_waiting)
        return;
    m_waiting = true;
    m_playAsked = true;
    const int serial = ++m_pressSerial;
    m_answerBound.start(m_answerTimeout);
    // Once an output was found, later presses skip the probe until refuse() clears the flag.
    if (m_outputFound) {
        play();
        return;
    }
    qalRunInPool(
        soundPool(), [] { return QALSoundOutput::probe(); }, this,
        [this, serial](QALSoundOutput::Answer answer) {
            // A press that was already told it timed out stays told.
            if (serial != m_pressSerial || !m_waiting)
                return;
            // Only a definite none refuses the press. An unknown answer goes on to play(), and the
            // player itself shows whether it can sound.
            if (answer == QALSoundOutput::Answer::none) {
                QALLoggerManager::error(QStringLiteral("没有可用的声音输出   ") + m_filePath);
                refuse(noOutputText);
                return;
            }
            m_outputFound = true;
            play();
        },
        QALIfContextGoes::skipWork);
}

void QALAudioPlayer::play()
{
    // After the end the file plays again from its start.
    if (state.get() == QALAudioPlayerState::completed) {
        m_player->seek(QALTimeSpan(0));
        position.set(QALTimeSpan(0));
    }
    // The same call serves a first start, a paused file and a replay.
    m_player->resume();
}

void QALAudioPlayer::refuse(const QString& text)
{
    m_waiting = false;
    m_playAsked = false;
    m_answerBound.stop();
    // A running probe still holds the old serial, so its answer is dropped even when a new press
    // is waiting: press one takes serial 1, its time-out moves it to 2, press two takes 3, and the
    // late answer with 1 no longer matches.
    ++m_pressSerial;
    // The sound system may have changed by the next press.
    m_outputFound = false;
    QALToastUtil::showText(text);
}

void QALAudioPlayer::sliderMoving(double value)
{
    // Set before seekTo(), which changes position and so leads to refresh(); without the flag that
    // redraw could snap the thumb to the computed whole step.
    m_dragging = true;
    QALLoggerManager::debug(QStringLiteral("d = ") + QString::number(value));
    m_slider->setValue(value);
    seekTo(value);
}

void QALAudioPlayer::sliderReleased(double value)
{
    // If the last move already sought this step, nothing is sent again. The step is forgotten only
    // afterwards, so that the next drag can seek to the same place.
    seekTo(value);
    m_dragging = false;
    m_soughtStep = -1;
}

void QALAudioPlayer::seekTo(double value)
{
    // A step of the scale seeks once, however many moves it takes.
    const int step = int(std::lround(std::clamp(value, 0.0, 100.0)));
    // Moves to 49.6 and 50.4 both round to step 50, so only the first of them reaches the player.
    if (step == m_soughtStep)
        return;
    m_soughtStep = step;
    const QALTimeSpan target = targetOf(duration.get(), step);
    m_player->seek(target);
    // The time text follows the thumb at once, without waiting for the backend's own position
    // report.
    position.set(target);
}
