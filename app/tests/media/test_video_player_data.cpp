/*
 * Drives QALVideoPlayerData with a fake video and a fake audio backend, so durations, errors and
 * positions are set by hand. A Fixture builds the player with make, the test adjusts the fakes,
 * and init then opens the media and gives back the failure text. After that, position moves and
 * signals from the fakes go in, and the callback counters, the fakes' own records and the player's
 * values show the outcome. The order matters: the fakes exist only after make, and what init is to
 * read must be set before it runs.
 */
#include "fake_media.h"

#include "devices/imager/data/qal_base_data.h"
#include "utils/videoPlayer/qal_video_player_data.h"
#include "testsupport/qt_try.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The player is handed the record's address. As data is declared after dir and record, it is
// destroyed before them, so both outlast it.
struct Fixture {
    QTemporaryDir dir;
    QString wav;
    QALBaseData record{QStringLiteral("F"), QString(), QString(), QALDeviceType::secondGeneration,
                       QALDataFileType::video};
    // Plain views of the fakes, which the player owns once make has run. They are null before make
    // and valid only as long as data keeps its backends.
    FakeVideo* video = nullptr;
    FakeAudio* audio = nullptr;
    std::unique_ptr<QALVideoPlayerData> data;
    int progressCalls = 0, pauseCalls = 0, disposeCalls = 0;
    std::vector<std::pair<double, int>> progressSeen;

    Fixture()
    {
        // The audio file must exist for the player to count as having audio. Its four bytes are
        // enough for these tests, as the durations come from the fake.
        wav = dir.filePath(QStringLiteral("F.wav"));
        QFile f(wav);
        f.open(QIODevice::WriteOnly);
        f.write("RIFF");
    }

    // A default argument cannot name the member wav, so the marker "<wav>" stands for it and is
    // swapped below. An empty path stays empty and means no audio. The default delay of 30 s keeps
    // the release out of tests that don't wait for it.
    QALVideoPlayerData& make(double startProgress = 0.0, QString audioPath = QStringLiteral("<wav>"),
                             std::chrono::milliseconds releaseDelay = 30000ms)
    {
        if (audioPath == QLatin1String("<wav>"))
            audioPath = wav;
        auto v = std::make_unique<FakeVideo>();
        auto a = std::make_unique<FakeAudio>();
        // Taken before the std::move below, which leaves v and a null.
        video = v.get();
        audio = a.get();
        // The callbacks capture this, so the Fixture must stay where it was built and not be
        // copied or moved.
        data = std::make_unique<QALVideoPlayerData>(
            1, 0, QStringLiteral("/v/clip.mp4"), &record, [this](QALVideoBackend*) { ++pauseCalls; },
            [this](double p, int f) {
                ++progressCalls;
                progressSeen.emplace_back(p, f);
            },
            startProgress, [this](const QString&) { ++disposeCalls; }, std::move(v), audioPath, std::move(a),
            releaseDelay);
        // Set before init runs, so that the offset worked out there reaches the record.
        data->onAudioOffset = [this](double seconds) { record.audioVideoOffset = seconds; };
        return *data;
    }

    // Returns the failure message, or "" when init succeeded.
    QString init()
    {
        // The answer must come before init returns, because the callback writes to these locals by
        // reference. The check on called also keeps an unanswered init from passing as a success
        // with an empty message.
        bool called = false;
        QString message;
        data->init([&](bool ok, const QString& m) {
            called = true;
            message = ok ? QString() : m;
        });
        EXPECT_TRUE(called);
        return message;
    }
};

} // namespace

TEST(VideoPlayerData, AudioOffsetFromBothDurations)
{
    struct Case {
        const char* name;
        std::optional<QALTimeSpan> audio;
        bool audioFile;
        QALTimeSpan offset;
        double recordOffset;
        bool hasAudio;
    };
    // The offset is what the audio has beyond the 10 s video, and 0 when it is shorter: 11.5 s
    // gives 1.5 s. The player keeps microseconds, 1500999, while the record gets whole
    // milliseconds as seconds: 1500 ms, so 1.5. The last two cases expect 1.0 in the record beside
    // an offset of 0, so a 0 written there would fail them.
    const Case cases[] = {
        {"shorter", 9s, true, 0us, 0.0, true},
        {"equal", 10s, true, 0us, 0.0, true},
        {"longer", 11500ms, true, 1500ms, 1.5, true},
        {"longer by a fraction of a ms", 11500999us, true, 1500999us, 1.5, true},
        {"no duration", std::nullopt, true, 0us, 1.0, true},
        {"missing file", 12s, false, 0us, 1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fx;
        auto& d = fx.make(0.0, c.audioFile ? QStringLiteral("<wav>") : fx.dir.filePath(QStringLiteral("none.wav")));
        // Between make and init: the fake must exist, and init reads the duration.
        fx.audio->dur = c.audio;
        EXPECT_EQ(fx.init(), QString());
        EXPECT_EQ(d.audioOffset.get(), c.offset);
        EXPECT_DOUBLE_EQ(fx.record.audioVideoOffset, c.recordOffset);
        EXPECT_EQ(d.hasAudio, c.hasAudio);
        EXPECT_EQ(d.duration.get(), 10s);
        EXPECT_EQ(d.frameCount.get(), 250);
        if (c.hasAudio) {
            EXPECT_EQ(fx.audio->source, fx.wav);
            EXPECT_DOUBLE_EQ(fx.audio->volume, 1.0);
        }
        // With a known duration the first seek puts the audio at its offset, so that it lines up
        // with the start of the video. Without one, no seek is demanded.
        if (c.hasAudio && c.audio) {
            ASSERT_FALSE(fx.audio->seeks.empty());
            EXPECT_EQ(fx.audio->seeks.front(), c.offset);
            EXPECT_EQ(d.audioDuration.get(), *c.audio);
        }
    }
}

TEST(VideoPlayerData, InitShowsTheStartFrameWithoutPlaying)
{
    Fixture fx;
    auto& d = fx.make(0.25);
    EXPECT_EQ(fx.init(), QString());
    EXPECT_TRUE(d.isInitialized());
    ASSERT_EQ(fx.video->prepared.size(), 1u);
    // A quarter of the 10 s video: 0.25 × 10000 ms = 2500 ms.
    EXPECT_EQ(fx.video->prepared[0], 2500ms);
    EXPECT_EQ(d.position.get(), 2500ms);
    EXPECT_EQ(fx.video->plays, 0);
    // A start frame that never shows is logged, not fatal.
    Fixture late;
    late.make(0.5);
    late.video->frameShown = false;
    EXPECT_EQ(late.init(), QString());
}

TEST(VideoPlayerData, InitFailuresBecomeUserTexts)
{
    struct Case {
        std::optional<QALMediaError> error;
        bool initialized;
        QString message;
        bool fileFault; // remembered by the player cache, never opened again
    };
    // The first five cases leave the backend initialized, so the error alone must fail the open;
    // the last has no error but no video information either. Only an unreadable file and missing
    // information count as the file's fault. A timeout or a player error may pass, so the file
    // stays open to another try. An unknown code shows its own message, or 未知错误 if that is empty.
    const Case cases[] = {
        {QALMediaError{QALMediaError::mediaOpenError, "bad", "x"}, true, "视频文件格式不支持或文件损坏", true},
        {QALMediaError{QALMediaError::playerError, "no answer", "x"}, true, "视频播放器错误", false},
        {QALMediaError{QALMediaError::openTimeout, "no answer within 15000 ms", "x"}, true,
         QALVideoPlayerData::openTimedOutText, false},
        {QALMediaError{"other", "disk on fire", ""}, true, "视频加载失败: disk on fire", false},
        {QALMediaError{"other", "", ""}, true, "视频加载失败: 未知错误", false},
        {std::nullopt, false, "视频加载失败: Exception: 视频初始化失败：无法获取视频信息", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        Fixture fx;
        auto& d = fx.make();
        fx.video->initError = c.error;
        fx.video->becomesInitialized = c.initialized;
        QString signalled;
        // The signal is a second way to hear the result and must carry the same text as the
        // callback.
        QObject::connect(&d, &QALVideoPlayerData::initFinished, [&](bool, const QString& m) { signalled = m; });
        EXPECT_EQ(fx.init(), c.message);
        EXPECT_EQ(signalled, c.message);
        EXPECT_FALSE(d.isInitialized());
        EXPECT_EQ(d.failedOnItsFile(), c.fileFault);
    }
}

TEST(VideoPlayerData, EndIsReportedOnceAndReArmedBelowOne)
{
    Fixture fx;
    // Starts at the end already, yet the first arrival below is still reported: the start position
    // does not use up the report.
    auto& d = fx.make(1.0);
    ASSERT_EQ(fx.init(), QString());
    EXPECT_EQ(fx.progressCalls, 0);

    // The first arrival makes two progress calls and one pause call. The repeat adds one progress
    // call and no pause. Going back to 4 s (4 × 25 = frame 100) arms the end again, so the third
    // arrival brings the second pause call.
    fx.video->moveTo(10s);
    EXPECT_EQ(fx.pauseCalls, 1);
    EXPECT_EQ(fx.progressCalls, 2);
    EXPECT_DOUBLE_EQ(d.progress.get(), 1.0);
    // The end is no frame of its own.
    EXPECT_EQ(d.frame.get(), 249);
    EXPECT_EQ(fx.progressSeen.back().second, 249);

    fx.video->moveTo(10s);
    EXPECT_EQ(fx.pauseCalls, 1);
    EXPECT_EQ(fx.progressCalls, 3);

    fx.video->moveTo(4s);
    EXPECT_EQ(d.frame.get(), 100);
    fx.video->moveTo(10s);
    EXPECT_EQ(fx.pauseCalls, 2);
}

TEST(VideoPlayerData, PlayingIntoTheEndPausesVideoAndStopsAudio)
{
    Fixture fx;
    auto& d = fx.make();
    ASSERT_EQ(fx.init(), QString());
    d.play();
    EXPECT_EQ(fx.audio->resumes, 1);
    fx.video->moveTo(10s);
    EXPECT_FALSE(fx.video->playing);
    EXPECT_EQ(fx.audio->stops, 1);
    EXPECT_EQ(fx.pauseCalls, 1);

    // A decoder that has already stopped when it reports the end.
    d.seekVideo(1s);
    d.play();
    // Cleared by hand, so the end arrives with the video no longer playing. The audio must be
    // stopped all the same.
    fx.video->playing = false;
    fx.video->moveTo(10s);
    EXPECT_EQ(fx.audio->stops, 2);
    EXPECT_EQ(fx.audio->st, QALAudioPlayerState::stopped);
}

TEST(VideoPlayerData, ZeroDurationChangesNothing)
{
    Fixture fx;
    auto& d = fx.make(0.5);
    ASSERT_EQ(fx.init(), QString());
    // Less than one millisecond, so 0 in whole milliseconds, and no progress can be worked out
    // from it. It is set after init, so the start frame was still prepared against the normal
    // duration. The old progress of 0.5 must stand and no callback may run.
    fx.video->dur = 900us;
    fx.video->moveTo(1s);
    EXPECT_DOUBLE_EQ(d.progress.get(), 0.5);
    EXPECT_EQ(fx.pauseCalls, 0);
    EXPECT_EQ(fx.progressCalls, 0);
}

TEST(VideoPlayerData, FrameNumbersAt25PerSecond)
{
    // At 25 frames a second a frame lasts 40 ms, so the number is whole milliseconds / 40,
    // rounded: 200 ms gives 5.
    EXPECT_EQ(QALVideoPlayerData::frameCountOf(10s), 250);
    EXPECT_EQ(QALVideoPlayerData::frameCountOf(1019us), 0);
    EXPECT_EQ(QALVideoPlayerData::frameCountOf(1020ms), 26); // 25.5 rounds up
    EXPECT_EQ(QALVideoPlayerData::frameAt(0us, 250), 0);
    EXPECT_EQ(QALVideoPlayerData::frameAt(19999us, 250), 0);  // 19 ms: 0.475
    EXPECT_EQ(QALVideoPlayerData::frameAt(20ms, 250), 1);     // 0.5 rounds up
    EXPECT_EQ(QALVideoPlayerData::frameAt(200ms, 250), 5);
    // 10000 / 40 is 250, one past the last frame as counting starts at 0, so it is held at 249. A
    // position beyond the end is held there too.
    EXPECT_EQ(QALVideoPlayerData::frameAt(10s, 250), 249);
    EXPECT_EQ(QALVideoPlayerData::frameAt(11s, 250), 249);
}

TEST(VideoPlayerData, ReleasedOnlyAfterTheDelayAtZero)
{
    Fixture fx;
    auto& d = fx.make(0.0, QStringLiteral("<wav>"), 30ms);
    ASSERT_EQ(fx.init(), QString());

    // A card leaves and another arrives within the delay: kept.
    d.updateActiveState(false);
    d.updateActiveState(true);
    // Well past the 30 ms delay, so a release left pending by the first call would have shown by
    // now.
    testsupport::stillAfter(std::chrono::milliseconds(80));
    EXPECT_EQ(fx.disposeCalls, 0);
    // One use went and one came, and the count is 1 again: a new player starts with one use.
    EXPECT_EQ(d.useCount.get(), 1);

    d.updateActiveState(false);
    EXPECT_EQ(d.useCount.get(), 0);
    // Reaching zero only starts the delay; the owner is not told within the call.
    EXPECT_EQ(fx.disposeCalls, 0);
    TRY_ASSERT_EQ(fx.disposeCalls, 1);
    testsupport::stillAfter(std::chrono::milliseconds(80));
    EXPECT_EQ(fx.disposeCalls, 1);

    // The release callback only tells the owner, and here it merely counts. Disposing the two
    // backends is left to this call.
    d.dispose();
    EXPECT_TRUE(fx.video->disposed);
    EXPECT_TRUE(fx.audio->disposed);
}

TEST(VideoPlayerData, LeavingCardPausesVideoAndAudioTogether)
{
    Fixture fx;
    auto& d = fx.make();
    ASSERT_EQ(fx.init(), QString());
    d.play();
    ASSERT_TRUE(fx.video->playing);
    // A further use raises the count from 1 to 2 and pauses what was playing, picture and sound
    // together.
    d.updateActiveState(true);
    EXPECT_FALSE(fx.video->playing);
    EXPECT_EQ(fx.audio->st, QALAudioPlayerState::paused);
    EXPECT_EQ(d.useCount.get(), 2);
}

TEST(VideoPlayerData, AudioListenersStayOnTheAudioTimeline)
{
    Fixture fx;
    auto& d = fx.make();
    fx.audio->dur = 12s; // 2 s longer than the video
    ASSERT_EQ(fx.init(), QString());
    // Drops the seek that init made, so that only those of the listeners are counted.
    fx.audio->seeks.clear();

    emit fx.audio->positionChanged(11s);
    EXPECT_EQ(d.audioPosition.get(), 11s);
    EXPECT_TRUE(fx.audio->seeks.empty());
    // Reaching the audio's length sends it back to the offset, 12 s − 10 s = 2 s, and not to 0.
    emit fx.audio->positionChanged(12s);
    ASSERT_EQ(fx.audio->seeks.size(), 1u);
    EXPECT_EQ(fx.audio->seeks.back(), 2s);

    emit fx.audio->completed();
    // The shown position stays at the full length although the player itself was sent to 2 s.
    EXPECT_EQ(d.audioPosition.get(), 12s);
    EXPECT_EQ(fx.audio->seeks.back(), 2s);

    // Playing from before the offset jumps to where the video starts.
    emit fx.audio->positionChanged(500ms);
    fx.audio->seeks.clear();
    fx.audio->setState(QALAudioPlayerState::playing);
    EXPECT_EQ(d.audioState.get(), QALAudioPlayerState::playing);
    ASSERT_EQ(fx.audio->seeks.size(), 1u);
    EXPECT_EQ(fx.audio->seeks.back(), 2s);

    // A new length moves the offset with it: 13 s − 10 s = 3 s.
    emit fx.audio->durationChanged(13s);
    EXPECT_EQ(d.audioOffset.get(), 3s);
    EXPECT_EQ(d.audioDuration.get(), 13s);
}

TEST(VideoPlayerData, WithoutAudioTheSafeOperationsDoNothing)
{
    Fixture fx;
    auto& d = fx.make(0.0, QString());
    ASSERT_EQ(fx.init(), QString());
    EXPECT_FALSE(d.hasAudio);
    d.play();
    d.pause();
    d.seekAudioSafe(1s);
    // Neither count can be negative, so a sum of 0 means that both are 0.
    EXPECT_EQ(fx.audio->resumes + fx.audio->pauses, 0);
    EXPECT_TRUE(fx.audio->seeks.empty());
    EXPECT_EQ(fx.video->plays, 1);
    EXPECT_EQ(fx.video->pauses, 1);
}

TEST(VideoPlayerData, DisposeDuringInitEndsItAsFailed)
{
    Fixture fx;
    auto& d = fx.make();
    fx.video->frameShown = true;
    // The player is disposed before init is called. The init must still answer, with a failure,
    // and not leave its caller waiting.
    d.dispose();
    EXPECT_NE(fx.init(), QString());
    EXPECT_FALSE(d.isInitialized());
}

// A good file whose first open failed (the decoder asked for the picture while
// the event loop was busy) is opened once more; a file that fails again is told.
TEST(VideoPlayerData, AFailedOpenIsTriedOnceMore)
{
    struct Case {
        int failingOpens;
        QString message;
        int opens;
    };
    // One failure is made good by the second open; two end in the error text with no third open; a
    // good first open is not repeated.
    const Case cases[] = {{1, "", 2}, {2, "视频文件格式不支持或文件损坏", 2}, {0, "", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failingOpens);
        Fixture fx;
        auto& d = fx.make();
        fx.video->failingOpens = c.failingOpens;
        EXPECT_EQ(fx.init(), c.message);
        EXPECT_EQ(fx.video->opens, c.opens);
        EXPECT_EQ(d.isInitialized(), c.message.isEmpty());
    }
}
