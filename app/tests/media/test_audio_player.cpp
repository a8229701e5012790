/*
 * Drives the audio line (play button, time text and slider) against a fake player. The fixture
 * installs a factory for the fake and a probe that answers at once that sound is usable, then
 * builds the line on top of them. The tests work from both ends: they emit the fake's duration and
 * position signals and read the line's text and slider, or they press and drag the line and read
 * the seeks and resumes the fake recorded.
 */
#include "fake_media.h"

#include "utils/audioPlayer/qal_audio_player.h"
#include "utils/audioPlayer/qal_sound_output.h"
#include "utils/button/qal_icon_button.h"
#include "utils/theme/qal_assets.h"
#include "utils/widget/qal_slider_widget.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <QFile>
#include <QTemporaryDir>

#include "testsupport/qt_wait.h"

#include <gtest/gtest.h>

namespace {

// The factory has to be set before the line is built, because the cast of audioPlayer() to
// FakeAudio holds only for a player that this factory made. The member order matters too: path is
// computed from dir.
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
        QALSoundOutput::setProbe([] { return QALSoundOutput::Answer::usable; });
        line = std::make_unique<QALAudioPlayer>(path, 40, 400.0);
        audio = static_cast<FakeAudio*>(line->audioPlayer());
    }
    ~AudioFixture()
    {
        // This body runs before the members are destroyed, so the line still exists while the
        // factory and the probe are cleared.
        QALMediaBackends::setAudioFactory({});
        QALSoundOutput::setProbe({});
    }
    // A press plays once the sound output has answered.
    bool pressPlay()
    {
        // Call this only on a line that is not playing: on a playing one the toggle pauses, and
        // the wait below would fail.
        line->togglePlay();
        return testsupport::waitFor([this] { return line->state.get() == QALAudioPlayerState::playing; });
    }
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
    // 7 s of 92 s is 7.6 percent; the slider shows 7, so the fraction is dropped, not rounded.
    emit fx.audio->positionChanged(7s);
    EXPECT_EQ(fx.line->timeText(), QStringLiteral("00:07 / 01:32"));
    EXPECT_EQ(fx.line->sliderValue(), 7);

    // Shorter than a second, the slider still moves.
    emit fx.audio->durationChanged(800ms);
    emit fx.audio->positionChanged(400ms);
    EXPECT_EQ(fx.line->sliderValue(), 50);
}

TEST(AudioPlayer, SeeksWhileDraggingOncePerStep)
{
    AudioFixture fx;
    emit fx.audio->durationChanged(95s);
    fx.line->sliderMoving(30);
    ASSERT_EQ(fx.audio->seeks.size(), 1u) << "the player follows the thumb during the drag";
    EXPECT_EQ(fx.audio->seeks[0], 28500ms);
    // 50.2 and 49.8 both round to step 50, which is 47.5 s of the 95 s, so two moves give one
    // seek.
    fx.line->sliderMoving(50.2);
    fx.line->sliderMoving(49.8); // the same step: no second seek
    ASSERT_EQ(fx.audio->seeks.size(), 2u);
    EXPECT_EQ(fx.audio->seeks[1], 47500ms);
    EXPECT_EQ(fx.line->sliderValue(), 50);
    fx.line->sliderReleased(50);
    EXPECT_EQ(fx.audio->seeks.size(), 2u);
    EXPECT_EQ(QALAudioPlayer::targetOf(95s, 100), 95s);
    // With no length known yet the value is 0, not a division by zero.
    EXPECT_EQ(QALAudioPlayer::valueOf(1s, 0us), 0);
}

// The line is made of the kit's icon button and slider: a real drag with the
// mouse seeks before the button is let go.
TEST(AudioPlayer, KitControlsAndAMouseDrag)
{
    AudioFixture fx;
    fx.line->show();
    emit fx.audio->durationChanged(100s);
    QALIconButton* button = fx.line->playButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->size(), QSize(40, 40));
    EXPECT_EQ(button->currentImage(), "images/play_circle.png");
    EXPECT_FALSE(QALAssets::resolve(button->currentImage()).isEmpty()) << "a picture of our own";
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(testsupport::waitFor([&] { return fx.line->state.get() == QALAudioPlayerState::playing; }));
    EXPECT_EQ(button->currentImage(), "images/pause_circle.png");
    EXPECT_FALSE(QALAssets::resolve(button->currentImage()).isEmpty());

    QALSliderWidget* slider = fx.line->slider();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->width(), 400 - 152);
    EXPECT_EQ(slider->options().trackHeight, 8);
    EXPECT_EQ(slider->options().thumbRadius, 8);
    const int y = slider->height() / 2;
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(2, y));
    // The move carries the left button as held, which makes it a drag. Three quarters of the
    // slider's 248 pixels is about 75 s of the 100 s; asking only for more than 50 s keeps the
    // check independent of the exact mapping from pixels.
    QMouseEvent move(QEvent::MouseMove, QPointF(slider->width() * 0.75, y), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(slider, &move);
    ASSERT_FALSE(fx.audio->seeks.empty());
    EXPECT_GT(fx.audio->seeks.back(), 50s) << "seeking while the button is still held";
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(int(slider->width() * 0.75), y));
}

TEST(AudioPlayer, TapPlaysPausesAndRestartsAfterTheEnd)
{
    AudioFixture fx;
    emit fx.audio->durationChanged(3s);
    EXPECT_TRUE(fx.pressPlay());
    fx.line->togglePlay();
    EXPECT_EQ(fx.line->state.get(), QALAudioPlayerState::paused);

    fx.audio->setState(QALAudioPlayerState::completed);
    emit fx.audio->completed();
    // No position of 3 s was emitted: the completed signal alone moves the line to its full
    // length.
    EXPECT_EQ(fx.line->position.get(), 3s);
    EXPECT_EQ(fx.line->sliderValue(), 100);
    EXPECT_TRUE(fx.pressPlay());
    ASSERT_FALSE(fx.audio->seeks.empty());
    EXPECT_EQ(fx.audio->seeks.back(), 0us);
    // One resume for each of the two starts; the pause between them adds none.
    EXPECT_EQ(fx.audio->resumes, 2);

    fx.line.reset();
}
