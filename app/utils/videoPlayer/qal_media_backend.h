#pragma once

#include "app/app_export.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

using QALTimeSpan = std::chrono::microseconds;

// What a media component reports when it cannot open or play a file.
struct QALMediaError {
    // The file could not be opened or decoded.
    static inline const QString mediaOpenError = QStringLiteral("media open error");
    // The player itself failed.
    static inline const QString playerError = QStringLiteral("VideoError");
    // The file gave no answer within the open's bound (counted while the
    // window's thread was free): nothing is known about the file.
    static inline const QString openTimeout = QStringLiteral("media open timeout");

    QString code;
    QString message;
    QString details;
};

// One video file played paused-first into an image. Implementations report
// every change of the current values through changed().
class APP_EXPORT QALVideoBackend : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<QALMediaError>)>;

    explicit QALVideoBackend(QObject* parent = nullptr) : QObject(parent) {}

    virtual QString dataSource() const = 0;
    virtual void setLooping(bool looping) = 0;
    // Opens the file; `done` runs once, with no error when the duration is
    // known.
    virtual void initialize(Done done) = 0;
    // Shows the frame at `position` without playing; `done(true)` once it is
    // shown, `done(false)` when none came within `timeoutMs`.
    virtual void prepareFrame(QALTimeSpan position, int timeoutMs, std::function<void(bool)> done) = 0;
    virtual bool isInitialized() const = 0;
    virtual QALTimeSpan duration() const = 0;
    virtual QALTimeSpan position() const = 0;
    virtual bool isPlaying() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seekTo(QALTimeSpan position) = 0;
    virtual void dispose() = 0;
    // The frame last shown; null before the first.
    virtual QImage currentFrame() const = 0;

signals:
    void changed();
    void frameChanged();
};

enum class QALAudioPlayerState { stopped, playing, paused, completed };
APP_EXPORT QString qalAudioStateName(QALAudioPlayerState state);

// One audio file. The source stays loaded after the end, so a later seek or
// resume plays it again.
class APP_EXPORT QALAudioBackend : public QObject {
    Q_OBJECT
public:
    explicit QALAudioBackend(QObject* parent = nullptr) : QObject(parent) {}

    virtual void setSource(const QString& path) = 0;
    virtual void setVolume(double volume) = 0;
    // Answers once the file is loaded; none when its length cannot be read.
    virtual void requestDuration(std::function<void(std::optional<QALTimeSpan>)> done) = 0;
    virtual void seek(QALTimeSpan position) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
    virtual void dispose() = 0;
    virtual QALAudioPlayerState state() const = 0;
    virtual QALTimeSpan position() const = 0;

signals:
    void durationChanged(QALTimeSpan duration);
    void positionChanged(QALTimeSpan position);
    void stateChanged(QALAudioPlayerState state);
    void completed();
    // The player could not open or play the file, or its sound output failed.
    void failed(const QALMediaError& error);
};

// Where players come from. The defaults make Qt Multimedia players; tests
// install fakes.
class APP_EXPORT QALMediaBackends {
public:
    using VideoFactory = std::function<std::unique_ptr<QALVideoBackend>(const QString& path)>;
    using AudioFactory = std::function<std::unique_ptr<QALAudioBackend>()>;

    static std::unique_ptr<QALVideoBackend> createVideo(const QString& path);
    static std::unique_ptr<QALAudioBackend> createAudio();
    // An empty factory restores the default.
    static void setVideoFactory(VideoFactory factory);
    static void setAudioFactory(AudioFactory factory);
};

Q_DECLARE_METATYPE(QALTimeSpan)
Q_DECLARE_METATYPE(QALAudioPlayerState)
