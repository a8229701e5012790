// The video player's phases, retries and passing failures, driven by events
// alone, as the pipeline, the sink and the cards feed them.

#include "utils/videoPlayer/qal_video_phase_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace video_phase_cases {

using VPT = QALVideoPhaseTable;
using P = VPT::Phase;
using E = VPT::Event;
using A = VPT::Action;
using F = VPT::Failure;

// Only the phase is chosen here and the other fields keep their defaults. Rows that expect a retry
// or a reopening rely on those defaults leaving the budgets unspent: an error from plain playing,
// for example, still finds its one reopening.
VPT::State at(P phase)
{
    VPT::State s;
    s.phase = phase;
    return s;
}

// The state after a frame was asked for and before it was shown or failed. With seekLeft false it
// stands past the second seek, so the next frameTimedOut gives failFrame instead of
// seekFrameAgain.
VPT::State waitingForFrame(P phase, bool seekLeft = true)
{
    VPT::State s = at(phase);
    s.frameWaits = true;
    s.frameSeekLeft = seekLeft;
    return s;
}

// The pair of facts that makes a streamError the sink's fault. The two builders below each supply
// one half, to show that neither is enough by itself.
VPT::Facts sinkGaveUpAfterHold()
{
    VPT::Facts f;
    f.sinkGaveUp = true;
    f.heldJustBefore = true;
    return f;
}

VPT::Facts holdAlone()
{
    VPT::Facts f;
    f.heldJustBefore = true;
    return f;
}

VPT::Facts sinkWordAlone()
{
    VPT::Facts f;
    f.sinkGaveUp = true;
    return f;
}

// Takes a pointer to a member, so one helper can raise whichever bool fact a row needs:
// with(&VPT::Facts::looping) gives default facts with looping set.
VPT::Facts with(bool VPT::Facts::*fact)
{
    VPT::Facts f;
    f.*fact = true;
    return f;
}

// The enum's integer value is the index, so the names must stand in the order of Phase and cover
// each of its values. A phase added to the enum needs its name at the same place here, or the
// lookup gives a wrong word or reads past the array.
std::string phaseName(P p)
{
    static const char* const names[] = {"closed", "opening", "paused", "playing", "ended", "broken", "disposed"};
    return names[int(p)];
}

// One transition: state, event and facts go in; phase, actions and failure are what must come out.
struct Row {
    const char* what;
    VPT::State from;
    E event;
    VPT::Facts facts;
    P to;
    // Compared as a whole, so order and number count: rewindToStart after playPipeline would fail
    // a row that lists them the other way round.
    std::vector<A> actions;
    // Rows that leave this out still check it: they demand that the step reports no failure.
    F failure = F::none;
};

} // namespace video_phase_cases

// Each row: where the player stands, what comes, where it goes and what it
// does, in order.
TEST(VideoPhaseTable, EachEventMovesThePlayerAndNamesItsActions)
{
    using namespace video_phase_cases;
    // Rows share no state, so they can be added or moved freely. Several differ only in their
    // facts, which shows what decides. The end of the stream while playing gives ended with
    // showEnd; with seekPending it stays playing and retries the rewind; with looping it goes to
    // paused and loopFromStart. Failures split by phase too: a stream error while opening returns
    // to closed and answers the open, while the same error when paused leads to broken and is only
    // logged.
    const std::vector<Row> rows = {
        {"open from closed loads", at(P::closed), E::open, {}, P::opening, {A::load}},
        {"open after a failure loads again", at(P::broken), E::open, {}, P::opening, {A::load}},
        {"a second open while one runs is refused", at(P::opening), E::open, {}, P::opening, {A::refuseOpen}},
        {"a disposed player refuses an open", at(P::disposed), E::open, {}, P::disposed, {A::refuseOpen}},
        {"loaded answers the open", at(P::opening), E::loaded, {}, P::paused, {A::finishOpen}},
        {"loaded again changes nothing", at(P::playing), E::loaded, {}, P::playing, {}},
        {"the open's bound", at(P::opening), E::loadTimedOut, {}, P::closed, {A::failOpen}, F::timedOut},
        {"invalid while opening", at(P::opening), E::invalidMedia, {}, P::closed, {A::failOpen}, F::invalid},
        {"invalid after the sink gave up waits for the error", at(P::opening), E::invalidMedia,
         sinkGaveUpAfterHold(), P::opening, {}},
        {"invalid after a hold alone is the file's", at(P::opening), E::invalidMedia, holdAlone(), P::closed,
         {A::failOpen}, F::invalid},
        {"play before an open", at(P::closed), E::play, {}, P::closed, {A::playPipeline}},
        {"play when paused", at(P::paused), E::play, {}, P::playing, {A::playPipeline}},
        {"play at the end starts again", at(P::ended), E::play, {}, P::playing, {A::rewindToStart, A::playPipeline}},
        {"play where the pipeline ran out", at(P::paused), E::play, with(&VPT::Facts::pipelineAtEnd), P::playing,
         {A::rewindToStart, A::playPipeline}},
        {"play on a broken stream opens it again", at(P::broken), E::play, {}, P::playing,
         {A::reopenForPlay, A::playPipeline}},
        {"play when disposed", at(P::disposed), E::play, {}, P::disposed, {}},
        {"pause while playing", at(P::playing), E::pause, {}, P::paused, {A::pausePipeline}},
        {"pause at the end keeps the end", at(P::ended), E::pause, {}, P::ended, {A::pausePipeline}},
        {"pause of a broken stream touches nothing", at(P::broken), E::pause, {}, P::broken, {}},
        {"seek while paused", at(P::paused), E::seek, {}, P::paused, {A::seekTo}},
        {"seek leaves the end", at(P::ended), E::seek, {}, P::paused, {A::seekTo}},
        {"seek on a broken stream opens it there", at(P::broken), E::seek, {}, P::paused, {A::reopenAtSought}},
        {"seek when disposed", at(P::disposed), E::seek, {}, P::disposed, {}},
        {"a frame before an open", at(P::opening), E::frameAsked, {}, P::opening, {A::refuseFrame}},
        {"a frame while playing pauses", at(P::playing), E::frameAsked, {}, P::paused, {A::seekFrame}},
        {"the last frame stands at the end", at(P::paused), E::frameAskedAtEnd, {}, P::ended, {A::seekFrame}},
        {"a frame of a broken stream opens it there", at(P::broken), E::frameAsked, {}, P::paused,
         {A::reopenAtFrame, A::seekFrame}},
        {"a new frame answers the one before", waitingForFrame(P::paused), E::frameAsked, {}, P::paused,
         {A::failFrame, A::seekFrame}},
        {"the frame came", waitingForFrame(P::paused), E::frameShown, {}, P::paused, {A::answerFrame}},
        {"a frame nobody waits for", at(P::paused), E::frameShown, {}, P::paused, {}},
        {"half the wait: sought again", waitingForFrame(P::paused), E::frameTimedOut, {}, P::paused,
         {A::seekFrameAgain}},
        {"the whole wait: no frame", waitingForFrame(P::paused, false), E::frameTimedOut, {}, P::paused,
         {A::failFrame}},
        {"end of the stream", at(P::playing), E::endOfMedia, {}, P::ended, {A::showEnd}},
        {"end before the rewind took effect: play stands", at(P::playing), E::endOfMedia,
         with(&VPT::Facts::seekPending), P::playing, {A::retryRewindAndPlay}},
        {"end while looping", at(P::playing), E::endOfMedia, with(&VPT::Facts::looping), P::paused,
         {A::loopFromStart}},
        {"end reported twice", at(P::ended), E::endOfMedia, {}, P::ended, {}},
        {"a place at the length", at(P::paused), E::endPosition, {}, P::ended, {A::showEnd}},
        {"the pipeline let play go", at(P::playing), E::leftPlaying, {}, P::playing, {A::retryPlay}},
        {"the pipeline paused as asked", at(P::paused), E::leftPlaying, {}, P::paused, {}},
        {"the stream's own error while opening", at(P::opening), E::streamError, {}, P::closed, {A::failOpen},
         F::streamOwn},
        {"an error while playing opens it again once", at(P::playing), E::streamError, {}, P::playing,
         {A::warnPressReopen, A::reopenAtLastGood, A::playPipeline}},
        {"an error while paused breaks it", at(P::paused), E::streamError, {}, P::broken, {A::logBroken}},
        {"an error at the end keeps the end as its place", at(P::ended), E::streamError, {}, P::broken,
         {A::logBroken, A::endIsThePlace}},
        {"the sink missed its start while opening", at(P::opening), E::streamError, sinkGaveUpAfterHold(),
         P::opening, {A::warnSinkReopen, A::reload}},
        {"the sink missed its start while playing", at(P::playing), E::streamError, sinkGaveUpAfterHold(),
         P::playing, {A::warnSinkReopen, A::reopenAtLastGood, A::playPipeline}},
        {"the sink missed the frame asked for", waitingForFrame(P::paused), E::streamError, sinkGaveUpAfterHold(),
         P::paused, {A::warnSinkReopen, A::reopenAtFrame}},
        {"the sink missed its start at the end", at(P::ended), E::streamError, sinkGaveUpAfterHold(), P::ended,
         {A::warnSinkReopen, A::reopenAtLastGood}},
        {"dispose while opening", at(P::opening), E::dispose, {}, P::disposed, {A::stopPipeline, A::failOpen},
         F::disposed},
        {"dispose with a frame waited for", waitingForFrame(P::paused), E::dispose, {}, P::disposed,
         {A::stopPipeline, A::failFrame}},
        {"dispose twice", at(P::disposed), E::dispose, {}, P::disposed, {}},
    };
    for (const Row& row : rows) {
        // Names the row in a failure message, since the checks below stand on the same lines for
        // the whole table.
        SCOPED_TRACE(row.what);
        // The step hands back the next state beside its actions. The row is const, so its starting
        // state stays as written.
        const VPT::Step step = VPT::step(row.from, row.event, row.facts);
        // Compared as words, so a mismatch reads "paused" against "playing" and not as two
        // numbers.
        EXPECT_EQ(phaseName(step.next.phase), phaseName(row.to));
        EXPECT_EQ(step.actions, row.actions);
        EXPECT_EQ(int(step.failure), int(row.failure));
    }
}

// A passing failure is tried again; only the file's own fault is told. The
// sink's word that it could not start its surface, with the window's thread
// held just before, is a cause of the moment: the load is opened again, three
// times in a row at most, then told as an open that took too long. A hold
// alone (a damaged clip opened after a busy moment) and the sink's word alone
// (another player's sink) leave the failure the stream's own.
TEST(VideoPhaseTable, ASinkThatGaveUpIsOpenedAgainAndAHoldAloneIsTheStreamsOwnFailure)
{
    using namespace video_phase_cases;
    // Starts from a real open, so the state carries the full sink budget that an open gives.
    VPT::State s = VPT::step(at(P::closed), E::open).next;
    // Bound to the table's own constant, so a changed budget needs no change here. Each round
    // feeds its next state into the following one; without that hand-over the budget would never
    // run down.
    for (int retry = 0; retry < VPT::sinkRetries; ++retry) {
        SCOPED_TRACE(retry);
        const VPT::Step step = VPT::step(s, E::streamError, sinkGaveUpAfterHold());
        // Stops at the first wrong round, as the later ones build on it. The parentheses around
        // the vector are needed: the preprocessor would take the comma inside the braces as one
        // between macro arguments.
        ASSERT_EQ(step.actions, (std::vector<A>{A::warnSinkReopen, A::reload}));
        s = step.next;
    }
    // The same event with the same facts once more, now with no retry left. Only the spent budget
    // explains why it closes with sinkMissed instead of reloading.
    VPT::Step spent = VPT::step(s, E::streamError, sinkGaveUpAfterHold());
    EXPECT_EQ(phaseName(spent.next.phase), "closed");
    EXPECT_EQ(int(spent.failure), int(F::sinkMissed));

    // Each std::pair deduces a const char* from its label, so both have one type although the
    // texts differ in length. The braced list needs that to be deduced.
    for (const auto& [what, facts] : {std::pair{"a hold alone", holdAlone()}, std::pair{"the sink's word alone",
                                                                                     sinkWordAlone()}}) {
        SCOPED_TRACE(what);
        // A fresh open comes first, so the sink's retries are full and the refusal to retry can
        // come only from the facts.
        const VPT::Step opening = VPT::step(VPT::step(at(P::closed), E::open).next, E::streamError, facts);
        EXPECT_EQ(phaseName(opening.next.phase), "closed");
        EXPECT_EQ(opening.actions, std::vector<A>{A::failOpen});
        EXPECT_EQ(int(opening.failure), int(F::streamOwn));
        // The same facts after the open is done: there is no open left to fail, so the player goes
        // to broken instead of closed.
        const VPT::Step paused = VPT::step(at(P::paused), E::streamError, facts);
        EXPECT_EQ(phaseName(paused.next.phase), "broken");
    }

    // The next use tries again: an open after the told failure has its
    // retries back.
    s = VPT::step(spent.next, E::open).next;
    EXPECT_EQ(VPT::step(s, E::streamError, sinkGaveUpAfterHold()).actions,
              (std::vector<A>{A::warnSinkReopen, A::reload}));
}

// The three budgets and when each comes back: the sink's retries with every
// use (an open, a press of play, a seek, a frame asked for); the press's
// retries and its one reopening with the next press of play; the frame's
// second seek with the next frame asked for.
TEST(VideoPhaseTable, EachBudgetIsSpentThenGivenBackByItsOwnUse)
{
    using namespace video_phase_cases;
    // Only the sink's budget is emptied. The press and frame budgets keep their defaults and
    // cannot blur the result.
    VPT::State spentSink = at(P::paused);
    spentSink.sinkRetriesLeft = 0;
    // Both facts are present, yet without a retry left the error ends as the stream's own would in
    // this phase: broken.
    EXPECT_EQ(phaseName(VPT::step(spentSink, E::streamError, sinkGaveUpAfterHold()).next.phase), "broken");
    for (E use : {E::open, E::play, E::seek, E::frameAsked}) {
        SCOPED_TRACE(int(use));
        // A new copy for each use, or the refill by the first would hide a missing one in the
        // next.
        VPT::State s = spentSink;
        // An open is tried from closed, where the table lets it load; the other three uses start
        // from paused.
        if (use == E::open)
            s.phase = P::closed;
        EXPECT_EQ(VPT::step(s, use).next.sinkRetriesLeft, VPT::sinkRetries);
    }
    // A pause is no use in this sense, so the empty budget stays empty.
    EXPECT_EQ(VPT::step(spentSink, E::pause).next.sinkRetriesLeft, 0);

    VPT::State press = VPT::step(at(P::paused), E::play).next;
    // Even rounds report an end before the rewind took effect, odd rounds a pipeline that left
    // play. Alternating them shows that both draw on one shared budget: separate counts would
    // leave retries over after the loop.
    for (int retry = 0; retry < VPT::pressRetries; ++retry) {
        const VPT::Step step = VPT::step(press, retry % 2 ? E::leftPlaying : E::endOfMedia,
                                         with(&VPT::Facts::seekPending));
        // The action differs by event, retryRewindAndPlay or retryPlay, so only the number is
        // checked.
        ASSERT_EQ(step.actions.size(), 1u) << retry;
        press = step.next;
    }
    // Asked without keeping the result, so press still stands at playing for the checks below.
    EXPECT_TRUE(VPT::step(press, E::leftPlaying).actions.empty());
    // Out of retries, the end is the end.
    EXPECT_EQ(phaseName(VPT::step(press, E::endOfMedia, with(&VPT::Facts::seekPending)).next.phase), "ended");
    // The reopening is a budget of its own: it is still there with the press retries gone, and
    // taking it leaves the player playing.
    press = VPT::step(press, E::streamError).next;
    EXPECT_EQ(phaseName(press.phase), "playing");
    // The second error under the same press finds the reopening spent and breaks the player.
    const VPT::Step second = VPT::step(press, E::streamError);
    EXPECT_EQ(phaseName(second.next.phase), "broken");
    EXPECT_EQ(second.actions, std::vector<A>{A::logBroken});
    // Begins from the broken state with both press budgets used up, so the full values below can
    // only come from this play.
    const VPT::State again = VPT::step(second.next, E::play).next;
    EXPECT_EQ(again.pressRetriesLeft, VPT::pressRetries);
    EXPECT_TRUE(again.pressReopenLeft);
    // A seek between two presses does not cost the second one its full count.
    EXPECT_EQ(VPT::step(VPT::step(again, E::seek).next, E::play).next.pressRetriesLeft, VPT::pressRetries);

    // The ask starts the wait, and the first timeout then spends the second seek. The frame is
    // still waited for afterwards, so the last line also covers a new ask that replaces an
    // unanswered one.
    VPT::State frame = VPT::step(at(P::paused), E::frameAsked).next;
    frame = VPT::step(frame, E::frameTimedOut).next;
    EXPECT_FALSE(frame.frameSeekLeft);
    EXPECT_TRUE(VPT::step(frame, E::frameAsked).next.frameSeekLeft);
}
