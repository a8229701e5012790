/*
 * Replaces the video and audio backends with objects that need no decoder and no waiting.
 * Callbacks run inside the call that receives them, so a result is there when the call returns.
 * Public fields set beforehand choose the answers, and counters and vectors record what the player
 * asked for. Positions stand still until a call or the test itself moves them.
 */
#pragma once

#include "utils/videoPlayer/qal_media_backend.h"

#include <QImage>

#include <vector>

using namespace std::chrono_literals;

// A video that answers at once and moves only when told.
class FakeVideo : public QALVideoBackend {
public:
    explicit FakeVideo(QString path = QStringLiteral("/v/clip.mp4")) : m_path(std::move(path)) {}

    std::optional<QALMediaError> initError;
    // Set to false without an initError, the open reports no error while isInitialized() still
    // returns false.
    bool becomesInitialized = true;
    QALTimeSpan dur = 10s;
    QALTimeSpan pos = 0us;
    bool playing = false;
    bool frameShown = true;
    bool initialized = false;
    bool disposed = false;
    int plays = 0, pauses = 0;
    std::vector<QALTimeSpan> seeks;
    std::vector<QALTimeSpan> prepared;
    QImage frame;

    QString dataSource() const override { return m_path; }
    void setLooping(bool) override {}
    // Opens that fail with a media open error before initError applies.
    int failingOpens = 0;
    int opens = 0;
    void initialize(Done done) override
    {
        // With failingOpens = 2 the first and second opens fail here, and the third goes on to
        // initError.
        if (++opens <= failingOpens) {
            done(QALMediaError{QALMediaError::mediaOpenError, QStringLiteral("surface"), QStringLiteral("InvalidMedia")});
            return;
        }
        // Stored before the callback runs, so a callback that asks isInitialized() sees the new
        // state.
        initialized = !initError && becomesInitialized;
        done(initError);
    }
    // The position moves even when frameShown is false, and unlike seekTo() this emits no
    // changed().
    void prepareFrame(QALTimeSpan p, int, std::function<void(bool)> done) override
    {
        prepared.push_back(p);
        pos = p;
        done(frameShown);
    }
    bool isInitialized() const override { return initialized; }
    QALTimeSpan duration() const override { return dur; }
    QALTimeSpan position() const override { return pos; }
    bool isPlaying() const override { return playing; }
    void play() override
    {
        ++plays;
        playing = true;
        emit changed();
    }
    void pause() override
    {
        ++pauses;
        playing = false;
        emit changed();
    }
    void seekTo(QALTimeSpan p) override
    {
        seeks.push_back(p);
        pos = p;
        emit changed();
    }
    // Only sets the flag; the recorded calls stay readable for the test.
    void dispose() override { disposed = true; }
    QImage currentFrame() const override { return frame; }

    // The decoder reached `p`.
    void moveTo(QALTimeSpan p)
    {
        // Not recorded in seeks, so a test can tell playback progress from a seek the player asked
        // for.
        pos = p;
        emit changed();
    }

private:
    QString m_path;
};

class FakeAudio : public QALAudioBackend {
public:
    // Set to nullopt to answer a duration request without a duration.
    std::optional<QALTimeSpan> dur = 10s;
    QString source;
    double volume = 0;
    QALAudioPlayerState st = QALAudioPlayerState::stopped;
    QALTimeSpan pos = 0us;
    std::vector<QALTimeSpan> seeks;
    int pauses = 0, resumes = 0, stops = 0;
    bool disposed = false;

    void setSource(const QString& path) override { source = path; }
    void setVolume(double v) override { volume = v; }
    void requestDuration(std::function<void(std::optional<QALTimeSpan>)> done) override { done(dur); }
    void seek(QALTimeSpan p) override
    {
        // Emits no signal, unlike the video's seekTo().
        seeks.push_back(p);
        pos = p;
    }
    void pause() override
    {
        ++pauses;
        setState(QALAudioPlayerState::paused);
    }
    void resume() override
    {
        ++resumes;
        setState(QALAudioPlayerState::playing);
    }
    void stop() override
    {
        ++stops;
        setState(QALAudioPlayerState::stopped);
    }
    void dispose() override { disposed = true; }
    QALAudioPlayerState state() const override { return st; }
    QALTimeSpan position() const override { return pos; }

    // Public so that a test can change the state itself without adding to the counters. The state
    // is stored before the signal, which is emitted even when the value stays the same.
    void setState(QALAudioPlayerState s)
    {
        st = s;
        emit stateChanged(s);
    }
};
