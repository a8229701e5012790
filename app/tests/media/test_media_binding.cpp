// The data controller's player cache hands cards real players.

#include "fake_media.h"
#include "sample_file.h"

#include "data/qal_data_controller.h"
#include "data/qal_media_binding.h"
#include "devices/imager/data/qal_base_data.h"
#include "samplegen/sample_gen.h"
#include "utils/qal_service_locator.h"
#include "utils/videoPlayer/qal_video_player_data.h"
#include "utils/videoPlayer/qal_video_player_provider.h"
#include "testsupport/qt_try.h"

#include <QFile>
#include <QMediaPlayer>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <utility>

#include <gtest/gtest.h>

namespace {

// Binds the players to a data controller and asks through the provider, as a card would. The two
// requests for the good video go out before either answer is awaited, so the second may arrive
// while the first is still opening, and both must still end at one player.
TEST(MediaBinding, CardsGetOneSharedPlayerPerVideoAndBadFilesAnError)
{
    {
        // The probe lives in its own block, so it is released before the players under test are
        // made.
        QMediaPlayer probe;
        if (probe.availability() != QMultimedia::Available)
            GTEST_SKIP() << "Qt Multimedia has no media service";
    }
    QTemporaryDir dir;
    const QString mp4 = dir.filePath("F.mp4");
    const QString wav = dir.filePath("F.wav");
    ASSERT_TRUE(writeSample(mp4, samplegen::mp4Video(2.0, 160, 90)));
    ASSERT_TRUE(writeSample(wav, samplegen::floatWav(samplegen::toneSamples(2.0, 16000, false, 1), 16000)));
    ASSERT_TRUE(writeSample(dir.filePath("bad.mp4"), QByteArray(64, 'x')));

    QALDataController controller;
    qalBindMediaPlayers(controller);
    QALVideoPlayerProvider* provider = QALVideoPlayerProvider::find();
    ASSERT_NE(provider, nullptr);
    // Requests hold a plain pointer to this record, so it has to stay alive while they are being
    // answered.
    QALBaseData record("F", QString(), dir.path(), QALDeviceType::secondGeneration, QALDataFileType::video);

    auto request = [&](const QString& video) {
        QALVideoCardRequest r;
        r.record = &record;
        r.videoPath = video;
        r.audioPath = wav;
        return r;
    };
    QList<QALVideoPlayerData*> players;
    QStringList errors;
    for (int i = 0; i < 2; ++i)
        provider->createVideoPlayer(request(mp4), [&](QALVideoPlayerData* p, const QString& e) {
            players << p;
            errors << e;
        });
    // The callbacks write to local lists by reference, so the test waits for both answers before
    // it reads them.
    TRY_ASSERT_EQ(players.size(), 2);
    ASSERT_NE(players[0], nullptr) << errors[0].toStdString();
    EXPECT_EQ(players[0], players[1]);
    EXPECT_TRUE(players[0]->isInitialized());
    // Durations count microseconds: 2.0e6 is the clip's 2 s, with 0.1 s of tolerance for the
    // encoder's and the container's rounding.
    EXPECT_NEAR(double(players[0]->duration.get().count()), 2.0e6, 1.0e5);

    // A null player is the answer expected for a bad file, so the variable starts at a marker
    // address that is neither null nor a real player. It is only compared, never dereferenced.
    QALVideoPlayerData* bad = reinterpret_cast<QALVideoPlayerData*>(1);
    QString badError;
    provider->createVideoPlayer(request(dir.filePath("bad.mp4")), [&](QALVideoPlayerData* p, const QString& e) {
        bad = p;
        badError = e;
    });
    TRY_ASSERT_TRUE(bad != reinterpret_cast<QALVideoPlayerData*>(1));
    EXPECT_EQ(bad, nullptr);
    // The services are shared by the whole process; clearing them lets the next test start with
    // its own binding.
    QALServices::resetForTesting();
}

// With the real player: each card that shows it counts once, the first one
// too, so one leaving and another arriving keeps it; and the end of the video
// hands the card the video's controller.
TEST(MediaBinding, EveryCardCountsAndTheEndPausesWithTheController)
{
    {
        QMediaPlayer probe;
        if (probe.availability() != QMultimedia::Available)
            GTEST_SKIP() << "Qt Multimedia has no media service";
    }
    QTemporaryDir dir;
    const QString mp4 = dir.filePath("E.mp4");
    const QString wav = dir.filePath("E.wav");
    ASSERT_TRUE(writeSample(mp4, samplegen::mp4Video(1.0, 160, 90)));
    ASSERT_TRUE(writeSample(wav, samplegen::floatWav(samplegen::toneSamples(1.0, 16000, false, 1), 16000)));

    QALDataController controller;
    qalBindMediaPlayers(controller);
    QALVideoPlayerProvider* provider = QALVideoPlayerProvider::find();
    ASSERT_NE(provider, nullptr);
    QALBaseData record("E", QString(), dir.path(), QALDeviceType::secondGeneration, QALDataFileType::video);

    QList<QALVideoBackend*> pausedWith;
    QALVideoCardRequest r;
    r.record = &record;
    r.videoPath = mp4;
    r.audioPath = wav;
    r.onPause = [&](QALVideoBackend* v) { pausedWith << v; };
    QALVideoPlayerData* player = nullptr;
    bool answered = false;
    // The flag is reset on each call; otherwise the wait after the second request would pass on
    // the first one's answer.
    const auto ask = [&] {
        answered = false;
        provider->createVideoPlayer(r, [&](QALVideoPlayerData* p, const QString&) {
            player = p;
            answered = true;
        });
    };
    ask();
    TRY_ASSERT_TRUE(answered);
    ASSERT_NE(player, nullptr);
    // The request itself counted the card; no separate update call was made.
    EXPECT_EQ(player->useCount.get(), 1);
    // A leaving card is reported by its paths, not by its player. The count falls to 0, but the
    // player is kept for the time being, so the request that follows gets the same one back and
    // raises the count to 1 again.
    provider->updateVideoPlayerState(false, mp4, wav);
    EXPECT_EQ(player->useCount.get(), 0);
    QALVideoPlayerData* first = player;
    ask();
    TRY_ASSERT_TRUE(answered);
    EXPECT_EQ(player, first);
    EXPECT_EQ(player->useCount.get(), 1) << "a card on screen would lose its player 30 s later";

    // Starting at 700 ms of the 1 s clip leaves about 300 ms to play, so the end comes soon.
    player->seekVideo(std::chrono::milliseconds(700));
    player->play();
    TRY_ASSERT_TRUE(!pausedWith.isEmpty());
    EXPECT_EQ(pausedWith.first(), player->videoController());
    EXPECT_NE(pausedWith.first(), nullptr);
    QALServices::resetForTesting();
}

// An open that gave no answer in time reaches the card as such, and is no
// broken file: the next request opens the video afresh.
TEST(MediaBinding, AnOpenThatTimedOutIsToldAndTriedAgain)
{
    QTemporaryDir dir;
    const QString mp4 = dir.filePath("T.mp4");
    // The literal is split because a hex escape takes in every hex digit that follows, and the f
    // of ftyp is one. The length of 12 (4 bytes and 8 letters) is given because the text holds
    // zero bytes, at which a plain C string would end.
    ASSERT_TRUE(writeSample(mp4, QByteArray("\0\0\0\x18" "ftypmp42", 12) + QByteArray(4096, '\0')));
    bool timesOut = true;
    // The factory reads timesOut by reference each time it makes a video, so changing the flag
    // affects only the videos made afterwards.
    QALMediaBackends::setVideoFactory([&](const QString& path) {
        auto video = std::make_unique<FakeVideo>(path);
        if (timesOut)
            video->initError = QALMediaError{QALMediaError::openTimeout, QStringLiteral("no answer"), path};
        return video;
    });
    QALMediaBackends::setAudioFactory([] { return std::make_unique<FakeAudio>(); });
    // A destructor does the clearing, so it also runs when an ASSERT leaves the test early. Locals
    // go in reverse order: the controller first, then this, and only then timesOut, which the
    // factory refers to.
    struct Defaults {
        ~Defaults()
        {
            QALMediaBackends::setVideoFactory({});
            QALMediaBackends::setAudioFactory({});
            QALServices::resetForTesting();
        }
    } defaults;

    QALDataController controller;
    qalBindMediaPlayers(controller);
    QALVideoPlayerProvider* provider = QALVideoPlayerProvider::find();
    ASSERT_NE(provider, nullptr);
    QALVideoCardRequest r;
    r.videoPath = mp4;
    const auto ask = [&] {
        // The optional tells no answer from an answer with a null player. The callback writes to
        // this local, so the wait has to come before the return.
        std::optional<std::pair<QALVideoPlayerData*, QString>> answer;
        provider->createVideoPlayer(r, [&](QALVideoPlayerData* p, const QString& e) { answer.emplace(p, e); });
        EXPECT_TRUE(testsupport::waitFor([&] { return answer.has_value(); }));
        return answer.value_or(std::pair<QALVideoPlayerData*, QString>{});
    };
    const auto [none, error] = ask();
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(error, QALVideoPlayerData::openTimedOutText);
    // A time-out must not put the path on the list of failed files, since the file itself was not
    // found to be bad.
    EXPECT_FALSE(controller.failedVideoFiles().contains(mp4));

    // Same request, same path: a player can come back only if the provider makes a new video and
    // does not repeat the stored failure.
    timesOut = false;
    const auto [player, noError] = ask();
    EXPECT_NE(player, nullptr) << noError.toStdString();
}

} // namespace
