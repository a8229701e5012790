#pragma once

#include <QObject>
#include <QString>

class QMediaPlayer;
class QThread;

// The Qt Multimedia player of one audio file, living on the media thread:
// opening a pipeline asks the sound system for its sink, which may take
// seconds (a first start builds the media system's caches) or never answer
// (a sound server that accepts and stays silent), so the window's thread
// only ever posts to it and hears back through queued signals.
class QALQtAudioEngine : public QObject {
    Q_OBJECT
public:
    // The thread every engine lives on; started on first use, kept for the
    // process's life (a sink that never answers may hold it).
    static QThread* mediaThread();

    // Media-thread calls; the owner posts them.
    void open(const QString& path);
    void play();
    void pause();
    void stop();
    void seek(qint64 ms);
    void setVolume(int volume);
    void close();

signals:
    void durationChanged(qint64 ms);
    void positionChanged(qint64 ms);
    // The player's state with the media status it stood at when it changed.
    void stateChanged(int playerState, int mediaStatus);
    void mediaStatusChanged(int mediaStatus, qint64 durationMs);
    void failed(int error, const QString& message);

private:
    QMediaPlayer* m_player = nullptr;
    // What was asked for before the file was opened.
    qint64 m_pendingSeekMs = -1;
    int m_volume = -1;
};
