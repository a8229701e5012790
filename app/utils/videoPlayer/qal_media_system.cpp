#include "utils/videoPlayer/qal_media_system.h"

#include "utils/audioPlayer/qal_qt_audio_engine.h"
#include "utils/qal_logger.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QThread>

#include <utility>

QALMediaSystem* QALMediaSystem::instance()
{
    static QALMediaSystem* const system = new QALMediaSystem;
    return system;
}

void QALMediaSystem::start()
{
    if (std::exchange(m_started, true))
        return;
    // The media thread also opens the voice marks' players: they wait behind
    // this start instead of beside it.
    QObject* worker = new QObject;
    worker->moveToThread(QALQtAudioEngine::mediaThread());
    QMetaObject::invokeMethod(worker, [this, worker] {
        QElapsedTimer clock;
        clock.start();
        {
            // A video player of the kind the cards use: the same plugin,
            // whose start starts GStreamer and reads (or builds) its registry.
            QMediaPlayer first(nullptr, QMediaPlayer::VideoSurface);
        }
        m_ready.store(true, std::memory_order_release);
        QMetaObject::invokeMethod(this, [this, ms = clock.elapsed()] {
            QALLoggerManager::info(QStringLiteral("媒体系统已启动，用时 %1 ms").arg(ms));
            emit ready();
        }, Qt::QueuedConnection);
        worker->deleteLater();
    }, Qt::QueuedConnection);
}
