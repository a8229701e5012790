#pragma once

#include "app/app_export.h"

#include <vector>

// Where a video player stands, what it may still try again, and what each
// report of the pipeline, word of the sink or use by a card makes of it. Pure:
// the player feeds it events and carries out the actions it answers, in
// order; nothing here touches a pipeline.
class APP_EXPORT QALVideoPhaseTable {
public:
    enum class Phase {
        closed,   // not opened, or its open failed
        opening,  // waiting for the file to load
        paused,   // open, showing a frame
        playing,  // play was pressed; neither a pause nor the end came since
        ended,    // at the end: the last frame and the length hold
        broken,   // the stream failed past what a press of play may retry: opened afresh on the next use
        disposed,
    };

    // Loads opened afresh in a row, per use (an open, a press of play, a
    // seek, a frame asked for), because the sink could not start in time: a
    // window held past that is let be, and the next use tries again.
    static constexpr int sinkRetries = 3;
    // What a press of play may still do when the pipeline lets it go: play
    // again (a dropped press, an end reported before the rewind took effect)
    // and open the file afresh once after a stream error.
    static constexpr int pressRetries = 3;

    struct State {
        Phase phase = Phase::closed;
        int sinkRetriesLeft = sinkRetries;
        int pressRetriesLeft = pressRetries;
        bool pressReopenLeft = true;
        // A frame asked for is sought again once, halfway through its wait.
        bool frameSeekLeft = false;
        // The frame asked for still waits for its answer.
        bool frameWaits = false;
        bool operator==(const State&) const = default;
    };

    enum class Event {
        open,             // a card opens the file
        loaded,           // the pipeline knows the length and has loaded the file
        loadTimedOut,     // the open's bound ran out
        invalidMedia,     // the pipeline calls the file invalid
        streamError,      // the pipeline failed
        play,             // a press of play
        pause,
        seek,
        frameAsked,       // a frame asked for, not at the end
        frameAskedAtEnd,  // the last frame asked for at the end
        frameShown,       // the frame asked for came
        frameTimedOut,    // half the frame's wait ran out
        endOfMedia,       // the pipeline reached the end of the stream
        endPosition,      // a report of a place at the length
        leftPlaying,      // the pipeline left the playing state though play stands
        dispose,
    };

    // What the player knows beside the event.
    struct Facts {
        // The sink said, since the pipeline was last loaded, that it could
        // not start its surface in time.
        bool sinkGaveUp = false;
        // The window's thread was held past the sink's wait shortly before.
        bool heldJustBefore = false;
        // A seek back has not taken effect yet.
        bool seekPending = false;
        // The pipeline stands at the end of the stream.
        bool pipelineAtEnd = false;
        bool looping = false;
    };

    enum class Action {
        load,               // the file loaded afresh for an open
        refuseOpen,         // the open just asked for is answered "player not available"
        reload,             // the failed open's load opened afresh, the open still running
        reopenAtLastGood,   // opened afresh, paused at the last good place
        reopenForPlay,      // opened afresh at the last good place, at the start when that is the end
        reopenAtFrame,      // opened afresh, paused at the frame asked for
        reopenAtSought,     // opened afresh, paused at the place sought
        rewindToStart,      // paused at the start (a stopped pipeline paused first)
        seekTo,             // paused at the place sought (a stopped pipeline paused first)
        refuseFrame,        // the frame just asked for is answered false: nothing is open
        failFrame,          // the frame waited for is answered false
        seekFrame,          // the frame asked for is sought, paused, with half its wait
        seekFrameAgain,     // sought once more, with the other half
        answerFrame,        // the frame asked for is answered true
        playPipeline,
        pausePipeline,
        retryPlay,          // play pressed again, queued, while play still stands
        retryRewindAndPlay, // the rewind made again and play pressed, queued, while play still stands
        loopFromStart,
        showEnd,            // the end stands, its last frame shown
        endIsThePlace,      // a stream failed at the end stands there
        warnSinkReopen,
        warnPressReopen,
        logBroken,
        stopPipeline,
        finishOpen,         // the open is answered: loaded
        failOpen,           // the open is answered with `failure`
    };

    enum class Failure {
        none,
        streamOwn,    // the stream's own error: the file's fault
        invalid,      // the pipeline called the file invalid
        timedOut,     // no answer within the open's bound
        sinkMissed,   // the sink could not start in time, its retries spent
        disposed,
    };

    struct Step {
        State next;
        std::vector<Action> actions;
        Failure failure = Failure::none;
    };

    // The failure was one of the moment: the sink gave up starting its
    // surface, and the window's thread had just been held past its wait.
    // A hold alone does not tell a damaged file beside a busy window from it.
    static bool passing(const Facts& facts) { return facts.sinkGaveUp && facts.heldJustBefore; }
    static bool isOpen(Phase phase);
    static Step step(const State& state, Event event, const Facts& facts);
    static Step step(const State& state, Event event);
};
