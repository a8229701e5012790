// The export's video captures share the data controller's players with the
// report's screens: what the capture takes, it gives back, and the screen's
// picture stays.

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "data/qal_media_binding.h"
#include "utils/qal_logger.h"
#include "utils/qal_service_locator.h"
#include "utils/videoPlayer/qal_pdf_video_player.h"
#include "utils/videoPlayer/qal_video_player.h"

#include "samplegen/sample_gen.h"
#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"

#include <QImage>

#include <gtest/gtest.h>

#include <memory>

namespace {

class CapturePlayers : public ::testing::Test {
protected:
    void SetUp() override
    {
        QALLoggerManager::setConsoleSink([](const QString&) {});
        QALServices::resetForTesting();
        controller = std::make_shared<QALDataController>();
        controller->initConfig();
        QALServices::put(controller);
        qalBindMediaPlayers(*controller);
        video = dir.file("V_ccd.mp4");
        audio = dir.file("V_new.wav");
        ASSERT_TRUE(testsupport::writeFile(video, samplegen::mp4Video(2.0, 320, 180)));
        ASSERT_TRUE(testsupport::writeFile(audio, samplegen::floatWav(samplegen::toneSamples(3.0, 96000, false, 7), 96000)));
    }
    void TearDown() override
    {
        controller.reset();
        QALServices::resetForTesting();
    }

    testsupport::TempDir dir;
    std::shared_ptr<QALDataController> controller;
    QString video, audio;
};

TEST_F(CapturePlayers, CaptureGivesBackWhatItTookAndTheScreenKeepsItsPicture)
{
    // The report's card plays the video with the measurement's audio.
    QALVideoPlayerCard::Params screenParams;
    screenParams.videoPath = video;
    screenParams.audioPath = audio;
    screenParams.startProgress = 0.5;
    QALVideoPlayerCard screen(screenParams);
    screen.resize(320, 180);
    ASSERT_TRUE(testsupport::waitFor([&] { return screen.player() && screen.player()->isInitialized(); }, 20000));
    QALVideoPlayerData* shown = screen.player();
    const int uses = shown->useCount.get();

    // The export's capture of the same video comes and goes.
    {
        bool loaded = false;
        QALPdfVideoPlayerCard::Params params;
        params.videoPath = video;
        params.startProgress = 0.5;
        params.onLoaded = [&](double) { loaded = true; };
        QALPdfVideoPlayerCard capture(params);
        capture.resize(320, 180);
        ASSERT_TRUE(testsupport::waitFor([&] { return loaded; }, 20000)) << "the capture's player did not load";
        ASSERT_NE(capture.player(), nullptr);
        EXPECT_FALSE(capture.player()->videoController()->currentFrame().isNull());
    }
    testsupport::spin(50);

    // The screen's player is still in use by the screen, so it is not
    // released behind its back, and its picture is still there.
    EXPECT_EQ(shown->useCount.get(), uses);
    EXPECT_FALSE(shown->isDisposed());
    QImage picture(screen.size(), QImage::Format_RGB32);
    screen.render(&picture);
    EXPECT_NE(picture.pixel(160, 90), qRgb(0, 0, 0));
}

} // namespace
