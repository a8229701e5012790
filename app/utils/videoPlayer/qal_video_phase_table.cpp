#include "utils/videoPlayer/qal_video_phase_table.h"

namespace {

using VPT = QALVideoPhaseTable;

bool vptLive(VPT::Phase p)
{
    return p == VPT::Phase::opening || p == VPT::Phase::paused || p == VPT::Phase::playing || p == VPT::Phase::ended;
}

bool vptShowing(VPT::Phase p)
{
    return p == VPT::Phase::paused || p == VPT::Phase::playing || p == VPT::Phase::ended;
}

// A stream error, told apart: a cause of the moment is tried again while its
// budget lasts; what is left is the stream's own.
VPT::Step vptStreamError(const VPT::State& s, const VPT::Facts& f)
{
    using A = VPT::Action;
    VPT::Step out{s, {}, VPT::Failure::none};
    const bool passing = VPT::passing(f);
    if (passing && s.sinkRetriesLeft > 0 && vptLive(s.phase)) {
        --out.next.sinkRetriesLeft;
        out.actions.push_back(A::warnSinkReopen);
        if (s.phase == VPT::Phase::opening) {
            out.actions.push_back(A::reload);
            return out;
        }
        // Where the failed load was going: the frame asked for, or the
        // place it stood.
        out.actions.push_back(s.frameWaits ? A::reopenAtFrame : A::reopenAtLastGood);
        if (s.phase == VPT::Phase::playing)
            out.actions.push_back(A::playPipeline);
        return out;
    }
    if (s.phase == VPT::Phase::opening) {
        out.next.phase = VPT::Phase::closed;
        out.actions.push_back(A::failOpen);
        out.failure = passing ? VPT::Failure::sinkMissed : VPT::Failure::streamOwn;
        return out;
    }
    if (s.phase == VPT::Phase::playing && s.pressReopenLeft) {
        out.next.pressReopenLeft = false;
        out.actions = {A::warnPressReopen, A::reopenAtLastGood, A::playPipeline};
        return out;
    }
    out.actions.push_back(A::logBroken);
    // A stream that failed while paused stands stopped at 0: the next use
    // opens it again where it was, from the start when it failed at the end.
    if (s.phase == VPT::Phase::ended)
        out.actions.push_back(A::endIsThePlace);
    if (vptShowing(s.phase))
        out.next.phase = VPT::Phase::broken;
    return out;
}

} // namespace

QALVideoPhaseTable::Step QALVideoPhaseTable::step(const State& state, Event event)
{
    return step(state, event, Facts());
}

bool QALVideoPhaseTable::isOpen(Phase phase)
{
    return vptShowing(phase) || phase == Phase::broken;
}

QALVideoPhaseTable::Step QALVideoPhaseTable::step(const State& s, Event event, const Facts& f)
{
    using A = Action;
    Step out{s, {}, Failure::none};
    State& n = out.next;
    switch (event) {
    case Event::open:
        if (s.phase == Phase::disposed || s.phase == Phase::opening) {
            out.actions.push_back(A::refuseOpen);
            return out;
        }
        n.phase = Phase::opening;
        n.sinkRetriesLeft = sinkRetries;
        out.actions.push_back(A::load);
        return out;
    case Event::loaded:
        if (s.phase == Phase::opening) {
            n.phase = Phase::paused;
            out.actions.push_back(A::finishOpen);
        }
        return out;
    case Event::loadTimedOut:
        if (s.phase == Phase::opening) {
            n.phase = Phase::closed;
            out.actions.push_back(A::failOpen);
            out.failure = Failure::timedOut;
        }
        return out;
    case Event::invalidMedia:
        // A sink that could not start in time is told apart by the error
        // that follows.
        if (s.phase == Phase::opening && !passing(f)) {
            n.phase = Phase::closed;
            out.actions.push_back(A::failOpen);
            out.failure = Failure::invalid;
        }
        return out;
    case Event::streamError:
        return vptStreamError(s, f);
    case Event::play:
        if (s.phase == Phase::disposed)
            return out;
        if (!isOpen(s.phase)) {
            out.actions.push_back(A::playPipeline);
            return out;
        }
        if (s.phase == Phase::broken)
            out.actions.push_back(A::reopenForPlay);
        // At the end the pipeline stands stopped; played from there it may
        // answer with a stream error. Rewound while paused first, it plays
        // from the start.
        if (s.phase == Phase::ended || (s.phase != Phase::broken && f.pipelineAtEnd))
            out.actions.push_back(A::rewindToStart);
        n.phase = Phase::playing;
        n.pressRetriesLeft = pressRetries;
        n.pressReopenLeft = true;
        n.sinkRetriesLeft = sinkRetries;
        out.actions.push_back(A::playPipeline);
        return out;
    case Event::pause:
        if (s.phase == Phase::playing)
            n.phase = Phase::paused;
        if (s.phase != Phase::disposed && s.phase != Phase::broken)
            out.actions.push_back(A::pausePipeline);
        return out;
    case Event::seek:
        if (s.phase == Phase::disposed)
            return out;
        n.sinkRetriesLeft = sinkRetries;
        if (s.phase == Phase::ended || s.phase == Phase::broken)
            n.phase = Phase::paused;
        out.actions.push_back(s.phase == Phase::broken ? A::reopenAtSought : A::seekTo);
        return out;
    case Event::frameAsked:
    case Event::frameAskedAtEnd:
        if (!isOpen(s.phase)) {
            out.actions.push_back(A::refuseFrame);
            return out;
        }
        if (s.frameWaits)
            out.actions.push_back(A::failFrame);
        n.sinkRetriesLeft = sinkRetries;
        if (s.phase == Phase::broken)
            out.actions.push_back(A::reopenAtFrame);
        n.phase = event == Event::frameAskedAtEnd ? Phase::ended : Phase::paused;
        n.frameWaits = true;
        n.frameSeekLeft = true;
        out.actions.push_back(A::seekFrame);
        return out;
    case Event::frameShown:
        if (s.frameWaits) {
            n.frameWaits = false;
            out.actions.push_back(A::answerFrame);
        }
        return out;
    case Event::frameTimedOut:
        if (!s.frameWaits)
            return out;
        // The sink drops the paused frame when its thread is busy as it
        // comes: sought again once, the pipeline shows it.
        if (s.frameSeekLeft) {
            n.frameSeekLeft = false;
            out.actions.push_back(A::seekFrameAgain);
            return out;
        }
        n.frameWaits = false;
        out.actions.push_back(A::failFrame);
        return out;
    case Event::endOfMedia:
        // The seek back had not taken effect when the stream ran out: the
        // press of play still stands.
        if (s.phase == Phase::playing && f.seekPending && s.pressRetriesLeft > 0) {
            --n.pressRetriesLeft;
            out.actions.push_back(A::retryRewindAndPlay);
            return out;
        }
        if (s.phase == Phase::playing || s.phase == Phase::paused) {
            if (f.looping) {
                n.phase = Phase::paused;
                out.actions.push_back(A::loopFromStart);
            } else {
                n.phase = Phase::ended;
                out.actions.push_back(A::showEnd);
            }
        }
        return out;
    case Event::endPosition:
        if (s.phase == Phase::playing || s.phase == Phase::paused) {
            n.phase = Phase::ended;
            out.actions.push_back(A::showEnd);
        }
        return out;
    case Event::leftPlaying:
        // Played again from the end, the pipeline may reload and settle
        // paused at the start: the press of play still stands.
        if (s.phase == Phase::playing && s.pressRetriesLeft > 0) {
            --n.pressRetriesLeft;
            out.actions.push_back(A::retryPlay);
        }
        return out;
    case Event::dispose:
        if (s.phase == Phase::disposed)
            return out;
        n.phase = Phase::disposed;
        out.actions.push_back(A::stopPipeline);
        if (s.frameWaits)
            out.actions.push_back(A::failFrame);
        n.frameWaits = false;
        if (s.phase == Phase::opening) {
            out.actions.push_back(A::failOpen);
            out.failure = Failure::disposed;
        }
        return out;
    }
    return out;
}
