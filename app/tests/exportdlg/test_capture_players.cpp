// The export's video captures share the data controller's players with the
// report's screens: what the capture takes, it gives back, and the screen's
// picture stays.

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "data/qal_media_binding.h"
#include "utils/qal_logger.h"
#include "utils/qal_service_locator.h"
#include "utils/videoPlayer/qal_media_backend.h"
#include "utils/videoPlayer/qal_pdf_video_player.h"
#include "utils/videoPlayer/qal_media_system.h"
#include "utils/videoPlayer/qal_qt_media_backend.h"
#include "utils/videoPlayer/qal_video_player.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "pdf/capture/qal_pdf_prepare_images.h"
#include "utils/videoPlayer/qal_pdf_video_player.h"

#include <QDir>
#include <QFile>

#include "../media/held_window.h"
#include "samplegen/sample_gen.h"
#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"

#include <QImage>
#include <QMediaPlayer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A player's first open, under a sanitizer on a busy machine, takes up to
// tens of seconds.
constexpr testsupport::WaitBound kPlayerBound = testsupport::buildBound().times(2);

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
    ASSERT_TRUE(testsupport::waitFor([&] { return screen.player() && screen.player()->isInitialized(); }, kPlayerBound));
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
        ASSERT_TRUE(testsupport::waitFor([&] { return loaded; }, kPlayerBound)) << "the capture's player did not load";
        ASSERT_NE(capture.player(), nullptr);
        EXPECT_FALSE(capture.player()->videoController()->currentFrame().isNull());
    }
    // The capture's use ends; one too many given back shows as fewer.
    ASSERT_TRUE(testsupport::waitFor([&] { return shown->useCount.get() <= uses; }));

    // The screen's player is still in use by the screen, so it is not
    // released behind its back, and its picture is still there.
    EXPECT_EQ(shown->useCount.get(), uses);
    EXPECT_FALSE(shown->isDisposed());
    QImage picture(screen.size(), QImage::Format_RGB32);
    screen.render(&picture);
    EXPECT_NE(picture.pixel(160, 90), qRgb(0, 0, 0));
}

// The capture opens each video while the items before it are captured; every
// player it opened that way is given back, whether its item took it before
// or after it was open, and with the page.
TEST_F(CapturePlayers, PlayersOpenedAheadAreGivenBack)
{
    for (const bool openFirst : {true, false}) {
        SCOPED_TRACE(openFirst ? "open before its card" : "dropped while opening");
        // A video of its own for each case, so that none is open yet.
        QALPdfVideoPlayerCard::Params params;
        params.videoPath = dir.file(openFirst ? "W1_ccd.mp4" : "W2_ccd.mp4");
        params.startProgress = 0.5;
        ASSERT_TRUE(QFile::copy(video, params.videoPath));
        std::shared_ptr<void> held = QALCapturePage::warmVideo(params)();
        ASSERT_NE(held, nullptr);
        if (openFirst) {
            QALPdfVideoPlayerCard card(params);
            ASSERT_TRUE(testsupport::waitFor([&] { return card.player() != nullptr; }, kPlayerBound));
            EXPECT_EQ(card.player()->useCount.get(), 2);
        }
        held.reset();
        // The warm use's release, should it be deferred, runs.
        testsupport::stillAfter(std::chrono::milliseconds(20));
        // Counted by a view that takes the player afterwards: its only user.
        QALVideoPlayerCard::Params later;
        later.videoPath = params.videoPath;
        later.audioPath = QStringLiteral("");
        QALVideoPlayerCard view(later);
        ASSERT_TRUE(testsupport::waitFor([&] { return view.player() && view.player()->isInitialized(); }, kPlayerBound));
        EXPECT_EQ(view.player()->useCount.get(), 1);
    }

    // A whole export of two videos, the report's screen showing the first.
    QList<QALDataViewImageV1> views;
    for (const char* name : {"VID_A", "VID_B"}) {
        const QString folder = dir.file(QString("records/") + name);
        QDir().mkpath(folder);
        auto r = std::make_shared<QALDataImageV1>(name, folder + ".qdat", folder, QALDataFileType::video);
        r->showFFT.set(true);
        ASSERT_TRUE(testsupport::writeFile(QDir(folder).filePath(QString(name) + "_ccd.mp4"),
                                           samplegen::mp4Video(2.0, 320, 180)));
        views << QALDataViewImageV1{r, QALDisplayType::none};
    }
    QALVideoPlayerCard::Params screenParams;
    screenParams.videoPath = QDir(views[0].data->dataDir).filePath("VID_A_ccd.mp4");
    screenParams.audioPath = QStringLiteral("");
    QALVideoPlayerCard screen(screenParams);
    ASSERT_TRUE(testsupport::waitFor([&] { return screen.player() && screen.player()->isInitialized(); }, kPlayerBound));
    {
        QALExportJobV1 job;
        job.views = views;
        PDFGeneratePage page(job);
        bool built = false;
        page.setFinish([&] { built = true; });
        page.start();
        ASSERT_TRUE(testsupport::waitFor([&] { return built; }, kPlayerBound));
        EXPECT_TRUE(page.skipped().isEmpty());
    }
    ASSERT_TRUE(testsupport::waitFor([&] { return screen.player()->useCount.get() <= 1; }));
    EXPECT_EQ(screen.player()->useCount.get(), 1);
}

// A clip whose every load fails just after the video sink gave up starting
// its surface (its thread not turned for a second: a machine too busy, the
// window's thread held with it) is given up by that export; that is no fault
// of the file, so the next export opens it again and captures its picture.
TEST_F(CapturePlayers, AClipGivenUpForAHeldWindowIsCapturedByTheNextExport)
{
    // Shared with the players' connections, which may outlive this case.
    struct Holding {
        bool on = true;
        int held = 0;
    };
    const auto holding = std::make_shared<Holding>();
    // Started, as the first player starts it: each player makes its pipeline
    // as it is made, for the hold to be hooked to it.
    QALMediaSystem::instance()->start();
    ASSERT_TRUE(testsupport::waitFor([] { return QALMediaSystem::instance()->isReady(); }, kPlayerBound));
    QALMediaBackends::setVideoFactory([holding](const QString& path) -> std::unique_ptr<QALVideoBackend> {
        auto video = std::make_unique<QALQtVideoBackend>(path);
        auto* player = video->findChild<QMediaPlayer*>();
        // Each load: the window held past the sink's wait, the sink's word
        // that it gave up, then the pipeline's answer to that (it stops,
        // then says why).
        QObject::connect(player, &QMediaPlayer::mediaStatusChanged, video.get(), [holding, player](QMediaPlayer::MediaStatus s) {
            if (!holding->on || s != QMediaPlayer::LoadingMedia)
                return;
            QMetaObject::invokeMethod(player, [holding, player] {
                held_window::holdFor(std::chrono::milliseconds(1100));
                qWarning("Failed to start video surface due to main thread blocked.");
                ++holding->held;
                player->stop();
                emit player->error(QMediaPlayer::ResourceError);
            }, Qt::QueuedConnection);
        });
        return video;
    });
    struct Defaults {
        ~Defaults() { QALMediaBackends::setVideoFactory({}); }
    } defaults;

    const QString folder = dir.file("records/VID_H");
    QDir().mkpath(folder);
    auto record = std::make_shared<QALDataImageV1>("VID_H", folder + ".qdat", folder, QALDataFileType::video);
    ASSERT_TRUE(testsupport::writeFile(QDir(folder).filePath("VID_H_ccd.mp4"), samplegen::mp4Video(2.0, 320, 180)));
    const QString cloud = QDir(QALCapturePage::captureDirOf(*record)).filePath("cloud.png");
    const auto exportOnce = [&] {
        QALExportJobV1 job;
        job.views = {QALDataViewImageV1{record, QALDisplayType::none}};
        PDFGeneratePage page(job);
        bool built = false;
        page.setFinish([&] { built = true; });
        page.start();
        EXPECT_TRUE(testsupport::waitFor([&] { return built; }, kPlayerBound));
        return page.skipped().size();
    };

    EXPECT_EQ(exportOnce(), 1);
    EXPECT_GT(holding->held, 0);
    EXPECT_FALSE(QFile::exists(cloud));

    holding->on = false;
    EXPECT_EQ(exportOnce(), 0);
    const QImage picture(cloud);
    ASSERT_FALSE(picture.isNull());
    EXPECT_NE(picture.pixel(picture.width() / 2, picture.height() / 2), qRgb(0, 0, 0));
}

} // namespace
