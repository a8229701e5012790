/*
 * Wraps one QMediaPlayer and passes its reports on as signals of plain numbers and text. The
 * player exists only from open() on: before that play(), pause() and stop() do nothing, while a
 * seek or volume is kept and applied by open(). close() unloads the file but keeps the player
 * object.
 */
#include "utils/audioPlayer/qal_qt_audio_engine.h"

#include "utils/qal_lasting_thread.h"

#include <QCoreApplication>
#include <QMediaContent>
#include <QMediaPlayer>
#include <QThread>
#include <QUrl>

QThread* QALQtAudioEngine::mediaThread()
{
    static QThread* const thread = qalLastingThread(QStringLiteral("media"));
    return thread;
}

void QALQtAudioEngine::open(const QString& path)
{
    // The player is made once and kept by close(), so a later open() returns here whatever its
    // path.
    if (m_player)
        return;
    // Created here and not with the engine, so that it belongs to the thread open() runs on.
    m_player = new QMediaPlayer(this);
    m_player->setNotifyInterval(100);
    connect(m_player, &QMediaPlayer::durationChanged, this, &QALQtAudioEngine::durationChanged);
    connect(m_player, &QMediaPlayer::positionChanged, this, &QALQtAudioEngine::positionChanged);
    // Enums go out as ints, which queued connections carry without registering Qt's types.
    connect(m_player, &QMediaPlayer::stateChanged, this,
            [this](QMediaPlayer::State s) { emit stateChanged(int(s), int(m_player->mediaStatus())); });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus s) { emit mediaStatusChanged(int(s), m_player->duration()); });
    connect(m_player, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), this,
            [this](QMediaPlayer::Error e) { emit failed(int(e), m_player->errorString()); });
    if (m_volume >= 0)
        m_player->setVolume(m_volume);
    m_player->setMedia(QUrl::fromLocalFile(path));
    // With the player now set, seek() clears the pending value, pauses the stopped player and
    // moves it.
    if (m_pendingSeekMs >= 0)
        seek(m_pendingSeekMs);
}

void QALQtAudioEngine::play()
{
    if (m_player)
        m_player->play();
}

void QALQtAudioEngine::pause()
{
    if (m_player)
        m_player->pause();
}

void QALQtAudioEngine::stop()
{
    if (m_player)
        m_player->stop();
}

void QALQtAudioEngine::seek(qint64 ms)
{
    if (!m_player) {
        m_pendingSeekMs = ms;
        return;
    }
    m_pendingSeekMs = -1;
    // A stopped pipeline (after the end) ignores seeks; paused keeps the file
    // loaded at the new place.
    if (m_player->state() == QMediaPlayer::StoppedState)
        m_player->pause();
    m_player->setPosition(ms);
}

void QALQtAudioEngine::setVolume(int volume)
{
    m_volume = volume;
    if (m_player)
        m_player->setVolume(volume);
}

void QALQtAudioEngine::close()
{
    if (!m_player)
        return;
    m_player->stop();
    // Empty content makes the player let go of the file.
    m_player->setMedia(QMediaContent());
}
