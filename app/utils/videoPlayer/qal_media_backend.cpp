/*
 * Hands out video and audio backends through two replaceable factories: a create call uses the
 * installed factory if there is one, and otherwise builds the Qt Multimedia player.
 */
#include "utils/videoPlayer/qal_media_backend.h"

#include "utils/videoPlayer/qal_qt_media_backend.h"

namespace {
QALMediaBackends::VideoFactory& videoFactory()
{
    // Built on first use, so a factory can be installed from another file's static initialiser
    // whatever the order.
    static QALMediaBackends::VideoFactory f;
    return f;
}
QALMediaBackends::AudioFactory& audioFactory()
{
    static QALMediaBackends::AudioFactory f;
    return f;
}
} // namespace

QString qalAudioStateName(QALAudioPlayerState state)
{
    switch (state) {
    case QALAudioPlayerState::stopped: return QStringLiteral("PlayerState.stopped");
    case QALAudioPlayerState::playing: return QStringLiteral("PlayerState.playing");
    case QALAudioPlayerState::paused: return QStringLiteral("PlayerState.paused");
    case QALAudioPlayerState::completed: return QStringLiteral("PlayerState.completed");
    }
    // Reached only by a value outside the enum, such as one cast from an int; the result is then a
    // null string.
    return {};
}

std::unique_ptr<QALVideoBackend> QALMediaBackends::createVideo(const QString& path)
{
    if (videoFactory())
        return videoFactory()(path);
    return std::make_unique<QALQtVideoBackend>(path);
}

std::unique_ptr<QALAudioBackend> QALMediaBackends::createAudio()
{
    if (audioFactory())
        return audioFactory()();
    return std::make_unique<QALQtAudioBackend>();
}

void QALMediaBackends::setVideoFactory(VideoFactory factory)
{
    videoFactory() = std::move(factory);
}

void QALMediaBackends::setAudioFactory(AudioFactory factory)
{
    audioFactory() = std::move(factory);
}
