#include "fake_media.h"

#include "utils/audioPlayer/qal_audio_player.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct AudioFixture {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("mark.wav"));
    std::unique_ptr<QALAudioPlayer> line;
    FakeAudio* audio = nullptr;

    AudioFixture()
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("RIFF");
        QALMediaBackends::setAudioFactory([] { return std::make_unique<FakeAudio>(); });
        line = std::make_unique<QALAudioPlayer>(path, 40, 400.0);
        audio = static_cast<FakeAudio*>(line->audioPlayer());
    }
    ~AudioFixture() { QALMediaBackends::setAudioFactory({}); }
};

} // namespace

TEST(AudioPlayer, ShowsTimesAndSliderFromTheComponent)
{
    AudioFixture fx;
    EXPECT_EQ(fx.audio->source, fx.path);
    EXPECT_EQ(fx.line->size(), QSize(400, 40));
    EXPECT_EQ(fx.line->timeText(), QStringLiteral("00:00 / 00:00"));
    EXPECT_EQ(fx.line->sliderValue(), 0);

    emit fx.audio->durationChanged(92s);
    emit fx.audio->positionChanged(7s);
    EXPECT_EQ(fx.line->timeText(), QStringLiteral("00:07 / 01:32"));
    EXPECT_EQ(fx.line->sliderValue(), 7);

    // Shorter than a second, the slider still moves.
    emit fx.audio->durationChanged(800ms);
    emit fx.audio->positionChanged(400ms);
    EXPECT_EQ(fx.line->sliderValue(), 50);
}

TEST(AudioPlayer, SeeksInMillisecondsWhenTheDragEnds)
{
    AudioFixture fx;
    emit fx.audio->durationChanged(95s);
    fx.line->sliderMoving(30);
    fx.line->sliderMoving(50);
    EXPECT_TRUE(fx.audio->seeks.empty());
    EXPECT_EQ(fx.line->sliderValue(), 50);
    fx.line->sliderReleased(50);
    ASSERT_EQ(fx.audio->seeks.size(), 1u);
    EXPECT_EQ(fx.audio->seeks[0], 47500ms);
    EXPECT_EQ(QALAudioPlayer::targetOf(95s, 100), 95s);
    EXPECT_EQ(QALAudioPlayer::valueOf(1s, 0us), 0);
}

TEST(AudioPlayer, TapPlaysPausesAndRestartsAfterTheEnd)
{
    AudioFixture fx;
    emit fx.audio->durationChanged(3s);
    fx.line->togglePlay();
    EXPECT_EQ(fx.line->state.get(), QALAudioPlayerState::playing);
    fx.line->togglePlay();
    EXPECT_EQ(fx.line->state.get(), QALAudioPlayerState::paused);

    fx.audio->setState(QALAudioPlayerState::completed);
    emit fx.audio->completed();
    EXPECT_EQ(fx.line->position.get(), 3s);
    EXPECT_EQ(fx.line->sliderValue(), 100);
    fx.line->togglePlay();
    ASSERT_FALSE(fx.audio->seeks.empty());
    EXPECT_EQ(fx.audio->seeks.back(), 0us);
    EXPECT_EQ(fx.audio->resumes, 2);

    fx.line.reset();
}
