// Plays a generated MP4 and WAV through Qt Multimedia, offscreen.

#include "held_window.h"
#include "sample_file.h"
#include "devices/imager/data/qal_base_data.h"
#include "samplegen/sample_gen.h"
#include "utils/videoPlayer/qal_media_backend.h"
#include "utils/videoPlayer/qal_qt_media_backend.h"
#include "utils/qal_logger.h"
#include "utils/qal_service_locator.h"
#include "utils/videoPlayer/qal_video_player.h"
#include "utils/videoPlayer/qal_video_player_data.h"
#include "utils/videoPlayer/qal_video_player_provider.h"
#include "testsupport/loop_gap.h"
#include "testsupport/qt_wait.h"
#include "testsupport/qt_try.h"

#include <QFile>
#include <QMediaPlayer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// True when the column of the moving bar is white in `image`.
bool barAt(const QImage& image, int column)
{
    const QColor c = image.pixelColor(column + samplegen::videoBarWidth / 2, image.height() / 2);
    return c.red() > 200 && c.green() > 200 && c.blue() > 200;
}

bool mediaService()
{
    QMediaPlayer probe;
    return probe.availability() == QMultimedia::Available;
}

// A generated clip opened through the real player, without audio, shown at
// its start.
struct RealClip {
    QTemporaryDir dir;
    QString mp4 = dir.filePath(QStringLiteral("F.mp4"));
    int ends = 0;
    std::unique_ptr<QALVideoPlayerData> data;

    bool open(double seconds, double progress = 0.0)
    {
        if (!testsupport::aside([&] { return writeSample(mp4, samplegen::mp4Video(seconds, 160, 90)); }))
            return false;
        data = std::make_unique<QALVideoPlayerData>(1, 0, mp4, nullptr, [this](QALVideoBackend*) { ++ends; },
                                                    QALVideoPlayerData::OnProgress{}, progress,
                                                    QALVideoPlayerData::OnDispose{}, QALMediaBackends::createVideo(mp4),
                                                    QString());
        std::optional<bool> ok;
        data->init([&](bool good, const QString&) { ok = good; });
        return testsupport::waitFor([&] { return ok.has_value(); }) && *ok;
    }

    // Pressed play at the end: the clip plays again from its start, moving,
    // and reaches its end once more.
    void playsAgainFromTheStart()
    {
        const int endsBefore = ends;
        data->play();
        const QALTimeSpan d = data->duration.get();
        TRY_ASSERT_TRUE(data->isPlaying.get() && data->position.get() > QALTimeSpan(0)
                            && data->position.get() < d);
        TRY_ASSERT_TRUE(ends == endsBefore + 1);
        EXPECT_FALSE(data->isPlaying.get());
        EXPECT_DOUBLE_EQ(data->progress.get(), 1.0);
    }
};

// The thread that takes every video's frames, held by a job of the test's
// until released (or the case ends), as a machine too busy to turn it would.
class HeldFrameThread {
public:
    HeldFrameThread() : m_context(new QObject), m_gates(std::make_shared<Gates>())
    {
        m_context->moveToThread(QALQtVideoBackend::frameThread());
        QMetaObject::invokeMethod(m_context, [gates = m_gates] {
            gates->entered.release();
            gates->free.acquire();
        }, Qt::QueuedConnection);
    }
    ~HeldFrameThread()
    {
        release();
        m_context->deleteLater();
    }
    HeldFrameThread(const HeldFrameThread&) = delete;
    HeldFrameThread& operator=(const HeldFrameThread&) = delete;

    bool isHeld() const { return m_gates->entered.available() > 0; }
    void release()
    {
        if (!std::exchange(m_released, true))
            m_gates->free.release();
    }

private:
    // Shared with the job, which may start after the case ended.
    struct Gates {
        QSemaphore entered;
        QSemaphore free;
    };
    QObject* m_context;
    std::shared_ptr<Gates> m_gates;
    bool m_released = false;
};

// Hands out one player that the test owns.
struct OnePlayer : QALVideoPlayerProvider {
    QALVideoPlayerData* player = nullptr;
    void createVideoPlayer(const QALVideoCardRequest&, Result done) override { done(player, {}); }
    void updateVideoPlayerState(bool, const QString&, const QString&) override {}
};

} // namespace

TEST(RealPlayback, GeneratedVideoPlaysWithItsAudio)
{
    {
        QMediaPlayer probe;
        if (probe.availability() != QMultimedia::Available)
            GTEST_SKIP() << "Qt Multimedia has no media service (libqt5multimedia5-plugins missing)";
    }
    QTemporaryDir dir;
    const QString mp4 = dir.filePath(QStringLiteral("F.mp4"));
    const QString wav = dir.filePath(QStringLiteral("F.wav"));
    constexpr int w = 320, h = 180;
    ASSERT_TRUE(writeSample(mp4, samplegen::mp4Video(3.0, w, h)));
    ASSERT_TRUE(writeSample(wav, samplegen::floatWav(samplegen::toneSamples(3.5, 16000, false, 1), 16000)));

    QALBaseData record(QStringLiteral("F"), QString(), dir.path(), QALDeviceType::secondGeneration,
                       QALDataFileType::video);
    int ends = 0;
    QALVideoPlayerData data(1, 0, mp4, &record, [&](QALVideoBackend*) { ++ends; }, {}, 0.0, {},
                            QALMediaBackends::createVideo(mp4), wav);
    data.onAudioOffset = [&record](double seconds) { record.audioVideoOffset = seconds; };
    std::optional<QString> result;
    data.init([&](bool ok, const QString& m) { result = ok ? QString() : m; });
    TRY_ASSERT_TRUE(result.has_value());
    ASSERT_EQ(*result, QString());

    QALVideoBackend* video = data.videoController();
    EXPECT_NEAR(double(data.duration.get().count()), 3.0e6, 1.0e5);
    EXPECT_EQ(data.frameCount.get(), 75);
    EXPECT_TRUE(data.hasAudio);
    EXPECT_NEAR(double(data.audioDuration.get().count()), 3.5e6, 1.0e5);
    EXPECT_NEAR(double(data.audioOffset.get().count()), 0.5e6, 1.0e5);
    EXPECT_NEAR(record.audioVideoOffset, 0.5, 0.1);

    const QImage first = video->currentFrame();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(w, h));
    EXPECT_TRUE(barAt(first, 0));
    EXPECT_FALSE(video->isPlaying());

    // A seek while paused shows the frame of the new place.
    const int target = samplegen::videoBarColumn(50, 75, w);
    data.seekVideo(2s);
    TRY_ASSERT_TRUE(barAt(video->currentFrame(), target));
    TRY_ASSERT_TRUE(std::abs(video->position().count() - 2000000) <= 80000);

    // Played from there it reaches the end, which is reported once.
    data.play();
    TRY_ASSERT_TRUE(data.isPlaying.get());
    TRY_ASSERT_EQ(ends, 1);
    EXPECT_DOUBLE_EQ(data.progress.get(), 1.0);
    EXPECT_EQ(data.frame.get(), 74);
    // The last frame shows at the end, though on a busy machine the sink may
    // have dropped it for coming late and it is sought afresh.
    TRY_ASSERT_TRUE(barAt(video->currentFrame(), samplegen::videoBarColumn(74, 75, w)));
    testsupport::stillAfter(std::chrono::milliseconds(200));
    EXPECT_EQ(ends, 1);

    // A card paints the decoded frame: the last one, bar at the right edge.
    auto provider = std::make_shared<OnePlayer>();
    provider->player = &data;
    QALServices::put<QALVideoPlayerProvider>(provider);
    {
        QALVideoPlayerCard card(QALVideoPlayerCard::Params{mp4, wav, {}, 0.0, 0, nullptr, nullptr, &record, {}});
        card.resize(2 * w, card.heightForWidth(2 * w));
        const QImage shot = card.grab().toImage().copy(0, 0, 2 * w, 2 * h).scaled(w, h);
        EXPECT_TRUE(barAt(shot, samplegen::videoBarColumn(74, 75, w)));
        EXPECT_FALSE(barAt(shot, 0));
    }
    QALServices::put<QALVideoPlayerProvider>(std::shared_ptr<QALVideoPlayerProvider>());
    data.dispose();
}

// A player whose open failed opens the file afresh when asked again: the
// second open of a good file shows its picture.
TEST(RealPlayback, AFailedOpenCanBeOpenedAgain)
{
    {
        QMediaPlayer probe;
        if (probe.availability() != QMultimedia::Available)
            GTEST_SKIP() << "Qt Multimedia has no media service (libqt5multimedia5-plugins missing)";
    }
    QTemporaryDir dir;
    const QString mp4 = dir.filePath(QStringLiteral("F.mp4"));
    ASSERT_TRUE(writeSample(mp4, QByteArray(4096, 'x')));
    auto video = QALMediaBackends::createVideo(mp4);
    std::optional<std::optional<QALMediaError>> first;
    video->initialize([&](std::optional<QALMediaError> e) { first = e; });
    TRY_ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(first->has_value());
    EXPECT_EQ((*first)->code, QALMediaError::mediaOpenError);

    ASSERT_TRUE(writeSample(mp4, samplegen::mp4Video(3.0, 320, 180)));
    std::optional<std::optional<QALMediaError>> second;
    video->initialize([&](std::optional<QALMediaError> e) { second = e; });
    TRY_ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(second->has_value()) << (*second)->message.toStdString();
    EXPECT_TRUE(video->isInitialized());
    std::optional<bool> shown;
    video->prepareFrame(QALTimeSpan(0), 5000, [&](bool ok) { shown = ok; });
    TRY_ASSERT_TRUE(shown.has_value());
    EXPECT_TRUE(*shown);
    EXPECT_FALSE(video->currentFrame().isNull());
}

// Played to its end, a clip pressed play again starts from its start, each
// time.
TEST(RealPlayback, PlayAtTheEndStartsTheClipAgain)
{
    if (!mediaService())
        GTEST_SKIP() << "Qt Multimedia has no media service (libqt5multimedia5-plugins missing)";
    RealClip clip;
    ASSERT_TRUE(clip.open(0.6));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(clip.playsAgainFromTheStart());
    }
}

// A stream that fails while paused (GStreamer's "Internal data stream error"
// on a busy machine) leaves the pipeline stopped at 0; play goes on from the
// pause, not from the start.
TEST(RealPlayback, AStreamFailedWhilePausedPlaysOnFromThePause)
{
    if (!mediaService())
        GTEST_SKIP() << "Qt Multimedia has no media service (libqt5multimedia5-plugins missing)";
    RealClip clip;
    ASSERT_TRUE(clip.open(3.0));
    QALVideoPlayerData& data = *clip.data;
    QALVideoBackend* video = data.videoController();
    data.play();
    TRY_ASSERT_TRUE(video->position() > 600ms);
    data.pause();
    TRY_ASSERT_TRUE(!video->isPlaying());
    const QALTimeSpan paused = video->position();

    // The pipeline's answer to the failure: it stops, then says why.
    auto* player = video->findChild<QMediaPlayer*>();
    ASSERT_NE(player, nullptr);
    player->stop();
    emit player->error(QMediaPlayer::ResourceError);
    EXPECT_EQ(video->position(), paused);

    data.play();
    // Opened again, the clip keeps its length on the card.
    EXPECT_EQ(video->duration(), 3s);
    QALTimeSpan lowest = paused;
    TRY_ASSERT_TRUE(
        [&] {
            if (video->isPlaying())
                lowest = std::min(lowest, video->position());
            return video->isPlaying() && video->position() > paused + 300ms;
        }());
    EXPECT_GE(lowest, paused - 50ms) << "played from " << lowest.count() / 1000 << " ms, paused at "
                                     << paused.count() / 1000 << " ms";
}

// The pipeline's answer to a stream failure (GStreamer's "Internal data
// stream error"): it stops, then says why.
void failStream(QALVideoBackend* video)
{
    auto* player = video->findChild<QMediaPlayer*>();
    ASSERT_NE(player, nullptr);
    player->stop();
    emit player->error(QMediaPlayer::ResourceError);
}

// A stream that failed while paused is opened again by the next seek, and
// stays paused there: only the next press of play plays it.
TEST(RealPlayback, AStreamFailedWhilePausedWaitsForThePressOfPlay)
{
    if (!mediaService())
        GTEST_SKIP() << "Qt Multimedia has no media service (libqt5multimedia5-plugins missing)";
    RealClip clip;
    ASSERT_TRUE(clip.open(3.0));
    QALVideoPlayerData& data = *clip.data;
    QALVideoBackend* video = data.videoController();
    data.play();
    TRY_ASSERT_TRUE(video->position() > 600ms);
    data.pause();
    TRY_ASSERT_TRUE(!video->isPlaying());

    ASSERT_NO_FATAL_FAILURE(failStream(video));
    EXPECT_FALSE(video->isPlaying());
    // Sought while broken, the clip opens again there, paused.
    data.seekVideo(2s);
    EXPECT_FALSE(video->isPlaying());
    auto* player = video->findChild<QMediaPlayer*>();
    ASSERT_NE(player, nullptr);
    TRY_ASSERT_TRUE((player->mediaStatus() == QMediaPlayer::LoadedMedia
                     || player->mediaStatus() == QMediaPlayer::BufferedMedia)
                        && std::abs(video->position().count() - 2000000) <= 80000);
    EXPECT_FALSE(video->isPlaying());
    EXPECT_FALSE(data.isPlaying.get());

    data.play();
    TRY_ASSERT_TRUE(video->isPlaying() && video->position() > 2300ms);
}

// A stream that fails while playing is opened again once and plays on from
// where it was; a second failure leaves it stopped and is told as an error,
// and the next press of play opens it again. "Where it was" is where the
// player last reported it was: its reports come late on a busy machine, and
// the pipeline reads 0 while the reopened stream loads.
TEST(RealPlayback, AStreamFailingTwiceWhilePlayingIsReportedBroken)
{
    if (!mediaService())
        GTEST_SKIP() << "Qt Multimedia has no media service (libqt5multimedia5-plugins missing)";
    RealClip clip;
    ASSERT_TRUE(clip.open(3.0));
    QALVideoPlayerData& data = *clip.data;
    QALVideoBackend* video = data.videoController();
    QStringList errors;
    QALLoggerManager::setConsoleSink([&](const QString& line) {
        if (line.contains(QStringLiteral("视频播放器错误")))
            errors << line;
    });
    struct QuietAgain {
        ~QuietAgain() { QALLoggerManager::setConsoleSink([](const QString&) {}); }
    } quietAgain;
    auto* player = video->findChild<QMediaPlayer*>();
    ASSERT_NE(player, nullptr);
    QALTimeSpan reported(0);
    std::optional<QALTimeSpan> lowestAfterFailure;
    bool failed = false;
    QObject::connect(player, &QMediaPlayer::positionChanged, video, [&](qint64 ms) {
        if (ms <= 0)
            return;
        reported = std::chrono::milliseconds(ms);
        if (failed)
            lowestAfterFailure = std::min(lowestAfterFailure.value_or(reported), reported);
    });

    data.play();
    TRY_ASSERT_TRUE(video->position() > 400ms && reported > 400ms);
    const QALTimeSpan firstAt = reported;
    failed = true;
    ASSERT_NO_FATAL_FAILURE(failStream(video));
    TRY_ASSERT_TRUE(video->isPlaying() && lowestAfterFailure && reported > firstAt + 300ms);
    EXPECT_GE(*lowestAfterFailure, firstAt - 50ms) << "played on from " << lowestAfterFailure->count() / 1000
                                                   << " ms, failed at " << firstAt.count() / 1000 << " ms";
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    const QALTimeSpan secondAt = reported;
    ASSERT_NO_FATAL_FAILURE(failStream(video));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_FALSE(video->isPlaying());
    EXPECT_FALSE(data.isPlaying.get());
    EXPECT_EQ(video->position(), secondAt);

    data.play();
    TRY_ASSERT_TRUE(video->isPlaying() && video->position() > secondAt + 300ms);
}

// The paused start frame comes while the window's thread is held (a busy
// machine, a long render): the video sink waits at most a second for that
// thread and drops it. The frame is shown all the same.
TEST(RealPlayback, TheStartFrameIsShownThoughTheWindowWasHeld)
{
    if (!mediaService())
        GTEST_SKIP() << "Qt Multimedia has no media service (libqt5multimedia5-plugins missing)";
    QTemporaryDir dir;
    const QString mp4 = dir.filePath(QStringLiteral("F.mp4"));
    ASSERT_TRUE(writeSample(mp4, samplegen::mp4Video(2.0, 160, 90)));
    std::unique_ptr<QALVideoBackend> video = QALMediaBackends::createVideo(mp4);
    std::optional<std::optional<QALMediaError>> opened;
    video->initialize([&](std::optional<QALMediaError> error) { opened = error; });
    ASSERT_TRUE(testsupport::waitFor([&] { return opened.has_value(); }));
    ASSERT_FALSE(opened->has_value()) << opened->value().message.toStdString();

    std::optional<bool> shown;
    video->prepareFrame(0us, 6000, [&](bool ok) { shown = ok; });
    testsupport::holdWindowThread(std::chrono::milliseconds(1500));
    ASSERT_TRUE(testsupport::waitFor([&] { return shown.has_value(); }));
    EXPECT_TRUE(*shown);
    EXPECT_FALSE(video->currentFrame().isNull());
}

// Frames that come while the window's thread is held reach it only after the
// end was reached, the last one among them: the end shows the clip's last
// frame all the same, and play there starts the clip again.
TEST(RealPlayback, TheEndShowsTheLastFrameThoughLateFramesWereDropped)
{
    if (!mediaService())
        GTEST_SKIP() << "Qt Multimedia has no media service (libqt5multimedia5-plugins missing)";
    RealClip clip;
    ASSERT_TRUE(clip.open(1.0));
    QALVideoPlayerData& data = *clip.data;
    QALVideoBackend* video = data.videoController();
    const int lastColumn = samplegen::videoBarColumn(24, 25, 160);
    data.play();
    TRY_ASSERT_TRUE(video->position() > 400ms);
    ASSERT_FALSE(barAt(video->currentFrame(), lastColumn));
    testsupport::holdWindowThread(std::chrono::milliseconds(1000));
    TRY_ASSERT_EQ(clip.ends, 1);
    EXPECT_DOUBLE_EQ(data.progress.get(), 1.0);
    EXPECT_EQ(data.frame.get(), 24);
    TRY_ASSERT_TRUE(barAt(video->currentFrame(), lastColumn));
    EXPECT_EQ(video->position(), video->duration());
    ASSERT_NO_FATAL_FAILURE(clip.playsAgainFromTheStart());
}

// A card that comes back to a clip it left at its end opens the player
// there: the last frame shows, not black, and play starts the clip again.
TEST(RealPlayback, OpenedAtTheEndShowsTheLastFrame)
{
    if (!mediaService())
        GTEST_SKIP() << "Qt Multimedia has no media service (libqt5multimedia5-plugins missing)";
    RealClip clip;
    ASSERT_TRUE(clip.open(1.0, 1.0));
    QALVideoPlayerData& data = *clip.data;
    QALVideoBackend* video = data.videoController();
    ASSERT_FALSE(video->currentFrame().isNull()) << "the start frame did not show";
    EXPECT_TRUE(barAt(video->currentFrame(), samplegen::videoBarColumn(24, 25, 160)));
    EXPECT_EQ(video->position(), video->duration());
    EXPECT_DOUBLE_EQ(data.progress.get(), 1.0);
    EXPECT_FALSE(video->isPlaying());
    ASSERT_NO_FATAL_FAILURE(clip.playsAgainFromTheStart());
}

// The open's bound counts only the time the window's thread was free: held
// longer than the bound while the file opens, the player opens all the same.
TEST(RealPlayback, AHeldWindowDoesNotCountTowardTheOpensBound)
{
    if (!mediaService())
        GTEST_SKIP() << "Qt Multimedia has no media service (libqt5multimedia5-plugins missing)";
    QTemporaryDir dir;
    const QString mp4 = dir.filePath(QStringLiteral("F.mp4"));
    ASSERT_TRUE(testsupport::aside([&] { return writeSample(mp4, samplegen::mp4Video(1.0, 160, 90)); }));
    const std::chrono::milliseconds bound(testsupport::buildBoundMs(2000));
    auto video = std::make_unique<QALQtVideoBackend>(mp4);
    video->setLoadTimeout(bound);
    QALVideoPlayerData data(1, 0, mp4, nullptr, {}, {}, 0.0, {}, std::move(video), QString());
    std::optional<QString> result;
    data.init([&](bool ok, const QString& m) { result = ok ? QString() : m; });
    testsupport::holdWindowThread(bound + std::chrono::milliseconds(1000));
    TRY_ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->isEmpty()) << result->toStdString();
    EXPECT_TRUE(data.isInitialized());
}

// A file that never answers (a pipe nobody writes) ends its open at the
// bound, told as a time-out, not as a broken file.
TEST(RealPlayback, AnOpenThatNeverAnswersEndsAsATimeOut)
{
    if (!mediaService())
        GTEST_SKIP() << "Qt Multimedia has no media service (libqt5multimedia5-plugins missing)";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("F.mp4"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // Held open for writing, so the player's open of the pipe does not block.
    const int writer = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    auto video = std::make_unique<QALQtVideoBackend>(path);
    video->setLoadTimeout(std::chrono::milliseconds(500));
    std::optional<std::optional<QALMediaError>> opened;
    video->initialize([&](std::optional<QALMediaError> e) { opened = e; });
    const bool answered = testsupport::waitFor([&] { return opened.has_value(); });
    // The pipe's end lets the pipeline's reader go before the player is released.
    ::close(writer);
    ASSERT_TRUE(answered);
    ASSERT_TRUE(opened->has_value());
    EXPECT_EQ((*opened)->code.toStdString(), QALMediaError::openTimeout.toStdString());
    EXPECT_FALSE(video->isInitialized());
    video.reset();
}

// The window's thread held past the video sink's waits (a second to start
// its surface, 300 ms for each frame) while a clip opens and again and again
// while it plays: the surface takes its frames on a thread of its own, so
// the sink never gives up; the clip opens, shows its frame and plays to its
// end. A surface on the window's thread made the sink give up starting (the
// stream then failed as the thread came free), and a wait for a frame that
// ran out while the frame was being handed over stopped the stream for good,
// the player saying it played. A file that cannot be read is still told as
// one, held or not.
TEST(RealPlayback, AClipOpenedAndPlayedBesideAHeldWindowNeverStandsStill)
{
    if (!mediaService())
        GTEST_SKIP() << "Qt Multimedia has no media service (libqt5multimedia5-plugins missing)";
    QTemporaryDir dir;
    const QString mp4 = dir.filePath(QStringLiteral("F.mp4"));
    ASSERT_TRUE(testsupport::aside([&] { return writeSample(mp4, samplegen::mp4Video(3.0, 160, 90)); }));
    std::unique_ptr<QALVideoBackend> video = QALMediaBackends::createVideo(mp4);
    std::optional<std::optional<QALMediaError>> opened;
    video->initialize([&](std::optional<QALMediaError> error) { opened = error; });
    EXPECT_EQ(held_window::holdFor(1500ms), 0) << "the sink gave up starting its surface";
    ASSERT_TRUE(testsupport::waitFor([&] { return opened.has_value(); }));
    ASSERT_FALSE(opened->has_value()) << opened->value().code.toStdString() << ": "
                                      << opened->value().message.toStdString();
    std::optional<bool> shown;
    video->prepareFrame(0us, int(testsupport::buildBoundMs(5000)), [&](bool ok) { shown = ok; });
    ASSERT_TRUE(testsupport::waitFor([&] { return shown.has_value(); }));
    EXPECT_TRUE(*shown);
    EXPECT_FALSE(video->currentFrame().isNull());

    video->play();
    ASSERT_TRUE(testsupport::waitFor([&] { return video->isPlaying() && video->position() > 300ms; }));
    for (int i = 0; i < 4 && video->isPlaying(); ++i) {
        EXPECT_EQ(held_window::holdFor(400ms), 0) << "hold " << i;
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(testsupport::waitFor([&] { return !video->isPlaying() && video->position() == video->duration(); }))
        << "stands at " << video->position().count() << " us, " << (video->isPlaying() ? "playing" : "stopped");
    video.reset();

    ASSERT_TRUE(writeSample(mp4, QByteArray(4096, 'x')));
    video = QALMediaBackends::createVideo(mp4);
    opened.reset();
    video->initialize([&](std::optional<QALMediaError> error) { opened = error; });
    held_window::holdFor(1500ms);
    ASSERT_TRUE(testsupport::waitFor([&] { return opened.has_value(); }));
    ASSERT_TRUE(opened->has_value());
    EXPECT_EQ((*opened)->code.toStdString(), QALMediaError::mediaOpenError.toStdString());
}

// The sink's word that it could not start its surface in time, said while
// the window's thread was held (the sink's give-up, simulated), makes the
// failure that follows one of the moment: the clip is opened again. A hold
// alone is no such word, and the word without a hold is not what held the
// sink: a damaged clip is then told as the file's fault at once, never as an
// open that took too long.
TEST(RealPlayback, AFailureAfterTheSinksGiveUpIsOpenedAgainAndAfterAHoldAloneIsTheFiles)
{
    if (!mediaService())
        GTEST_SKIP() << "Qt Multimedia has no media service (libqt5multimedia5-plugins missing)";
    QTemporaryDir dir;
    const QString mp4 = dir.filePath(QStringLiteral("F.mp4"));
    ASSERT_TRUE(writeSample(mp4, QByteArray(4096, 'x')));
    QStringList reopened;
    QALLoggerManager::setConsoleSink([&](const QString& line) {
        if (line.contains(QStringLiteral("视频输出未能及时启动")))
            reopened << line;
    });
    struct QuietAgain {
        ~QuietAgain() { QALLoggerManager::setConsoleSink([](const QString&) {}); }
    } quietAgain;

    struct Row {
        const char* name;
        bool sinkGaveUp;
        std::chrono::milliseconds held;
    };
    const Row rows[] = {
        {"the sink gave up while held", true, 1500ms},
        {"a hold alone", false, 1500ms},
        {"the sink's word without a hold", true, 0ms},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const bool passing = row.sinkGaveUp && row.held > 0ms;
        reopened.clear();
        std::unique_ptr<QALVideoBackend> video = QALMediaBackends::createVideo(mp4);
        std::optional<std::optional<QALMediaError>> opened;
        video->initialize([&](std::optional<QALMediaError> error) { opened = error; });
        // The pipeline is made once the media system has started.
        ASSERT_TRUE(testsupport::waitFor([&] { return video->findChild<QMediaPlayer*>() != nullptr; }));
        ASSERT_FALSE(opened.has_value()) << "the file failed before the sink's word";
        held_window::holdFor(row.held, row.sinkGaveUp ? "Failed to start video surface" : nullptr);
        ASSERT_TRUE(testsupport::waitFor([&] { return opened.has_value(); }));
        ASSERT_TRUE(opened->has_value());
        EXPECT_EQ((*opened)->code.toStdString(), QALMediaError::mediaOpenError.toStdString());
        EXPECT_EQ(reopened.size(), passing ? 1 : 0) << reopened.join('\n').toStdString();
    }
}

// The paused frame asked for comes while the thread that takes frames is held
// past the sink's wait for it (300 ms): the sink drops it, and the pipeline,
// paused, sends no other. Halfway through the frame's wait it is sought once
// more, and shown.
TEST(RealPlayback, AFrameTheSinkDroppedIsSoughtAgainAndShown)
{
    if (!mediaService())
        GTEST_SKIP() << "Qt Multimedia has no media service (libqt5multimedia5-plugins missing)";
    QTemporaryDir dir;
    const QString mp4 = dir.filePath(QStringLiteral("F.mp4"));
    ASSERT_TRUE(testsupport::aside([&] { return writeSample(mp4, samplegen::mp4Video(2.0, 160, 90)); }));
    std::unique_ptr<QALVideoBackend> video = QALMediaBackends::createVideo(mp4);
    std::optional<std::optional<QALMediaError>> opened;
    video->initialize([&](std::optional<QALMediaError> error) { opened = error; });
    ASSERT_TRUE(testsupport::waitFor([&] { return opened.has_value(); }));
    ASSERT_FALSE(opened->has_value()) << opened->value().message.toStdString();
    QStringList soughtAgain;
    QALLoggerManager::setConsoleSink([&](const QString& line) {
        if (line.contains(QStringLiteral("视频画面未到")))
            soughtAgain << line;
    });
    struct QuietAgain {
        ~QuietAgain() { QALLoggerManager::setConsoleSink([](const QString&) {}); }
    } quietAgain;

    HeldFrameThread held;
    ASSERT_TRUE(testsupport::waitFor([&] { return held.isHeld(); }));
    std::optional<bool> shown;
    // Half of it is well past the sink's wait for the held thread.
    const int frameWaitMs = int(testsupport::buildBoundMs(2000));
    video->prepareFrame(1s, frameWaitMs, [&](bool ok) { shown = ok; });
    ASSERT_TRUE(testsupport::waitFor([&] { return !soughtAgain.isEmpty() || shown.has_value(); }));
    EXPECT_FALSE(shown.has_value()) << "the frame came through the held thread";
    held.release();
    ASSERT_TRUE(testsupport::waitFor([&] { return shown.has_value(); }));
    ASSERT_TRUE(*shown);
    EXPECT_TRUE(barAt(video->currentFrame(), samplegen::videoBarColumn(25, 50, 160)));
}
