/*
 * Runs the capture stage of the report export and checks its pictures and bookkeeping. A job's
 * views are turned into a flat list of capture items; after start() a page makes a widget for an
 * item, saves it as a PNG or gives it up at a time-out, and finally hands the failed paths to a
 * builder, or to the callback set with setFinish. Scripted pages test that sequence alone, while
 * later tests run the real pages of both generations on small records and read the PNGs back.
 * Time-outs, delays, progress, the player source and the video provider are process-wide, so tests
 * set them before start() and put most of them back. Work runs on the event loop, hence the
 * waitFor before results are read.
 */
#include "cfg/qal_config.h"
#include "devices/imager/data/ir/qal_data_infrared_area.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "pdf/capture/card/qal_pdf_image_screen_shot_card.h"
#include "pdf/capture/qal_pdf_capture_views.h"
#include "pdf/capture/qal_pdf_prepare_images.h"
#include "pdf/capture/qal_pdf_prepare_images_v0.h"
#include "pdf/capture/qal_pdf_video_infrared_form.h"
#include "pdf/qal_word.h"
#include "pdf/qal_word_route.h"
#include "pdf/qal_word_v0.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/widget/qal_text.h"
#include "utils/qal_service_locator.h"
#include "utils/videoPlayer/qal_video_player_data.h"
#include "utils/videoPlayer/qal_video_player_provider.h"
#include "data/qal_video_player_cache.h"
#include "devices/imager/painter/qal_image_infrared_form_widget.h"

#include "../cfg/log_capture.h"
#include "../irpages/ir_form_fixture.h"
#include "../media/fake_media.h"

#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"
#include "picture_checks.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using exportdlg_test::isUniform;

namespace {

using testsupport::waitFor;

// Jobs of report pages alone: no target, so the pages only capture.
QALExportJobV1 jobV1(QList<QALDataViewImageV1> views)
{
    QALExportJobV1 job;
    job.views = std::move(views);
    return job;
}

QALExportJobV0 jobV0(QList<QALDataViewImageV0> views)
{
    QALExportJobV0 job;
    job.views = std::move(views);
    return job;
}

// Flattens the items to their names in capture order, so one list comparison checks the kinds,
// their order and where one view ends and the next begins.
QStringList namesOf(const QList<QALCaptureItem>& items)
{
    QStringList out;
    for (const QALCaptureItem& i : items)
        out << i.name;
    return out;
}

// Restores the shared capture settings after each test.
class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // timings() and itemTimeoutMs() return references to shared values, so the old ones are
        // copied here before they are overwritten; copying later would save the test's values
        // instead.
        m_timings = QALCapturePage::timings();
        m_timeout = QALCapturePage::itemTimeoutMs();
        // With the delays at zero, a test waits only for real work. The item time-out stays at a
        // generous 3000 ms, so a slow machine does not lose a good item; tests that want items
        // given up lower it themselves.
        QALCapturePage::timings() = {0, 0, 0, 0, 0};
        QALCapturePage::itemTimeoutMs() = 3000;
        // Progress is shared by the whole process. It starts from 0 so that tests expecting an
        // unchanged 0, or a full run of values, do not see what an earlier test left.
        QALConfig::exportProgress().set(0);
    }
    void TearDown() override
    {
        QALCapturePage::timings() = m_timings;
        QALCapturePage::itemTimeoutMs() = m_timeout;
    }

    // Builds a second-generation record whose data folder exists on disk. The .qdat path is only a
    // name beside that folder: no such file is written. For a record "p1" the folder is records/p1
    // and the path records/p1.qdat.
    std::shared_ptr<QALDataImageV1> v1(const QString& name, QALDataFileType type,
                                       QALScenarioSceneModeType scene = QALScenarioSceneModeType::base)
    {
        const QString folder = dir.file("records/" + name);
        QDir().mkpath(folder);
        auto r = std::make_shared<QALDataImageV1>(name, folder + ".qdat", folder, type);
        r->scenarioMode.set(scene);
        return r;
    }
    // The first-generation counterpart takes the folder itself for both paths and is always a
    // photo. Tests that need a first-generation video, or several records in one folder, construct
    // the record directly.
    std::shared_ptr<QALDataImageV0> v0(const QString& name, QALScenarioSceneModeType scene)
    {
        const QString folder = dir.file("v0/" + name);
        QDir().mkpath(folder);
        auto r = std::make_shared<QALDataImageV0>(name, folder, folder, QALDeviceType::firstGeneration,
                                                  QALDataFileType::image);
        r->scenarioMode.set(scene);
        return r;
    }
    // Writes a single-colour photo, so a capture can be checked by sampling one pixel. JPEG is
    // lossy, which is why callers compare colours with a tolerance. The assertion here leaves only
    // this helper: the calling test runs on after a failure.
    static void writePhoto(const QString& path, QColor color)
    {
        QImage img(320, 180, QImage::Format_RGB32);
        img.fill(color);
        ASSERT_TRUE(img.save(path, "JPG"));
    }

    // Root of the records' folders. The scripted pages also save their PNGs straight into it,
    // whereas the real pages write below the configured work directory.
    testsupport::TempDir dir;

private:
    QALCapturePage::Timings m_timings;
    int m_timeout = 0;
};

// ---- the capture list ------------------------------------------------------------------------

TEST(CaptureList, KindsFollowFlagsAndScene)
{
    struct Case {
        const char* what;
        QALCaptureFlags flags;
        QStringList names;
    };
    // Names the positional flags in the order video, display type, waveform, spectrogram, FFT,
    // PRPD, power and infrared. The last is true by default, so only the first-generation case has
    // to switch it off.
    auto f = [](bool video, QALDisplayType d, bool w, bool s, bool fft, bool prpd, bool power, bool ir = true) {
        return QALCaptureFlags{video, d, w, s, fft, prpd, power, ir};
    };
    // The cloud picture comes first in every case. An infrared page adds its picture right after
    // it, for photo and video alike, unless the infrared flag is off; a valve page adds none. PRPD
    // needs the power flag, and gives way when waveform, spectrogram and FFT are all on: four
    // charts asked for yield three, while waveform and PRPD together yield both.
    const QList<Case> cases{
        {"plain photo", f(false, QALDisplayType::none, false, false, false, false, false), {"cloud"}},
        {"video, infrared page", f(true, QALDisplayType::infrared, false, false, false, false, false),
         {"cloud", "infrared"}},
        {"photo, infrared page", f(false, QALDisplayType::infrared, false, false, false, false, false),
         {"cloud", "infrared"}},
        {"video, valve page", f(true, QALDisplayType::valve, true, false, false, false, false),
         {"cloud", "WaveForm"}},
        {"first generation video, infrared", f(true, QALDisplayType::infrared, false, false, false, false, false, false),
         {"cloud"}},
        {"power, all charts", f(false, QALDisplayType::none, true, true, true, true, true),
         {"cloud", "WaveForm", "Spectrogram", "FFT"}},
        {"power, waveform and PRPD", f(false, QALDisplayType::none, true, false, false, true, true),
         {"cloud", "WaveForm", "PRPD"}},
        {"power, PRPD only", f(false, QALDisplayType::none, false, false, false, true, true), {"cloud", "PRPD"}},
        {"gas, PRPD on", f(false, QALDisplayType::none, false, false, false, true, false), {"cloud"}},
    };
    for (const Case& c : cases) {
        QStringList names;
        for (QALCaptureKind k : qalCaptureKinds(c.flags))
            names << qalCaptureName(k);
        // The case's label is printed on failure, because the loop would otherwise not tell which
        // set of flags went wrong.
        EXPECT_EQ(names, c.names) << c.what;
    }
}

TEST_F(CaptureTest, ListOfRecordWithThreeViewItems)
{
    // One record is listed in three views and a second record in one. Settings belong to the
    // record, so the video's waveform and PRPD charts return with each of its views.
    auto video = v1("vid", QALDataFileType::video, QALScenarioSceneModeType::power);
    video->showWaveForm.set(true);
    video->showPRPD.set(true);
    auto photo = v1("pho", QALDataFileType::image);
    photo->showFFT.set(true);
    const QList<QALDataViewImageV1> views{{video, QALDisplayType::none},
                                          {video, QALDisplayType::infrared},
                                          {video, QALDisplayType::valve},
                                          {photo, QALDisplayType::infrared}};
    // The views give 3 + 4 + 3 + 3 = 13 items: cloud and two charts, the same with infrared in
    // second place, cloud and two charts again, then cloud, infrared and FFT of the photo. Nothing
    // is merged when a record comes up again.
    const auto items = PDFGeneratePage::itemsOf(views);
    EXPECT_EQ(namesOf(items), (QStringList{"cloud", "WaveForm", "PRPD", "cloud", "infrared", "WaveForm", "PRPD",
                                           "cloud", "WaveForm", "PRPD", "cloud", "infrared", "FFT"}));
    // Into a folder of the record's own in the work directory.
    const QString work = QDir(QALConfig::workdirPath().get()).filePath("captures/");
    EXPECT_TRUE(items[4].path().startsWith(work)) << items[4].path().toStdString();
    // Index 4 is the infrared picture of the second view: the first view takes indexes 0 to 2 and
    // the second view's cloud is 3. The file is named after the kind, so records are kept apart by
    // their folders alone, which the last check relies on.
    EXPECT_EQ(items[4].path(), QDir(QALCapturePage::captureDirOf(*video)).filePath("infrared.png"));
    EXPECT_EQ(items.last().path(), QDir(QALCapturePage::captureDirOf(*photo)).filePath("FFT.png"));
    EXPECT_NE(QALCapturePage::captureDirOf(*video), QALCapturePage::captureDirOf(*photo));
}

TEST_F(CaptureTest, FirstGenerationList)
{
    // Record a has two charts on and keeps its PRPD; record b has all four on and loses it. This
    // is the rule of the flag table, reached here through real records and the first-generation
    // page.
    auto a = v0("a", QALScenarioSceneModeType::power);
    a->showWaveForm.set(true);
    a->showPRPD.set(true);
    auto b = v0("b", QALScenarioSceneModeType::power);
    for (auto* o : {&b->showWaveForm, &b->showSpectrogram, &b->showFFT, &b->showPRPD})
        o->set(true);
    EXPECT_EQ(namesOf(PDFGeneratePageV0::itemsOf({{a, QALDisplayType::none}, {b, QALDisplayType::none}})),
              (QStringList{"cloud", "WaveForm", "PRPD", "cloud", "WaveForm", "Spectrogram", "FFT"}));
}

// ---- the sequence ------------------------------------------------------------------------------

// Items whose areas capture themselves as soon as they are shown, or never.
class ScriptedPage : public QALCapturePage {
public:
    QList<bool> alive;
    QString folder;
    int builders = 0;
    QStringList handedOver;

protected:
    // Makes one item per entry of alive, named item0, item1 and so on, all saved into the same
    // folder. An empty list gives no items, so the page goes straight to its builder.
    QList<QALCaptureItem> buildItems() override
    {
        QList<QALCaptureItem> items;
        for (int i = 0; i < alive.size(); ++i) {
            QALCaptureItem item;
            item.name = QStringLiteral("item%1").arg(i);
            item.dataDir = folder;
            // Copied into the closure because make runs later, when the page gets to this item;
            // the loop index is gone by then.
            const bool live = alive[i];
            item.make = [live](QALCapturePage& page, const QALCaptureItem& it) {
                auto* w = new QWidget;
                w->resize(40, 30);
                // The area is registered under the item's key before anything is saved, since the
                // save names its widget only by that key. A dead item registers too but never
                // saves, so nothing but the time-out can move the page on.
                page.registerArea(it.key, w);
                if (live)
                    page._saveFile(it.key, it.path());
                return w;
            };
            items << item;
        }
        return items;
    }
    // Replaces the real report building with a record of the call. The count shows whether the
    // builder ran twice, and the list shows what the sequence handed to it.
    void startBuilder(const QStringList& failedCaptures) override
    {
        ++builders;
        handedOver = failedCaptures;
    }
};

TEST_F(CaptureTest, ProgressOfSevenItemsThenBuilderOnce)
{
    ScriptedPage page;
    page.alive = {true, true, true, true, true, true, true};
    page.folder = dir.path();
    QList<int> progress;
    // Watching begins before start() so the first step is not missed. The expected list opens with
    // 2, so the 0 already set must not be reported to a new watcher.
    QALConfig::exportProgress().watch(&page, [&](const int& v) { progress << v; });
    page.start();
    ASSERT_TRUE(waitFor([&] { return page.builders > 0; }));
    // Time for a second builder that must not come.
    testsupport::stillAfter(std::chrono::milliseconds(30));
    // Capturing covers the first 20 percent, shared evenly and cut down to whole numbers: after
    // item 1 it is 20 * 1 / 7 = 2, after item 2 it is 40 / 7 = 5, after item 7 exactly 20.
    // Rounding to the nearest would begin with 3 and 6 instead.
    EXPECT_EQ(progress, (QList<int>{2, 5, 8, 11, 14, 17, 20}));
    EXPECT_EQ(page.builders, 1);
    EXPECT_EQ(QALConfig::exportCutImageIndex().get(), 7);
    for (int i = 0; i < 7; ++i) {
        // Reading the file back proves that the widget was really saved at its own 40 by 30 size,
        // not merely counted.
        const QImage img(QDir(dir.path()).filePath(QStringLiteral("item%1.png").arg(i)));
        EXPECT_EQ(img.size(), QSize(40, 30)) << i;
    }
}

TEST_F(CaptureTest, EmptyListStartsBuilderAtOnce)
{
    ScriptedPage page;
    page.start();
    ASSERT_TRUE(waitFor([&] { return page.builders > 0; }));
    // With no items there is no share to work out, so progress stays at the 0 from SetUp instead
    // of jumping to 20.
    EXPECT_EQ(QALConfig::exportProgress().get(), 0);
}

TEST_F(CaptureTest, WatchdogSkipsDeadItemAndRemovesItsOldFile)
{
    // Short, because the dead item always uses up its whole time-out before the page goes on to
    // the next one.
    QALCapturePage::itemTimeoutMs() = 60;
    ScriptedPage page;
    page.alive = {true, false, true};
    page.folder = dir.path();
    // Stands for a picture left by an earlier export. If it outlived the failed capture, the
    // report would find a file under the right name and show an outdated picture.
    QFile stale(QDir(dir.path()).filePath("item1.png"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    page.start();
    ASSERT_TRUE(waitFor([&] { return page.builders > 0; }));
    // A skipped item counts as done for progress: two captured and one given up still reach the
    // full 20. Otherwise a single failure would leave the bar short of its share.
    EXPECT_EQ(QALConfig::exportProgress().get(), 20);
    EXPECT_EQ(page.skipped().size(), 1);
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath("item0.png")));
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath("item1.png")));
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath("item2.png")));
    // Handed to the end of the export, which names it.
    EXPECT_EQ(page.failedCaptures(), QStringList{QDir(dir.path()).filePath("item1.png")});
    EXPECT_EQ(page.handedOver, page.failedCaptures());
}

// One item whose picture is made on the turn after the window's thread was
// held for `holdMs` (a long render of the item before it, a busy machine).
class HeldTriggerPage : public QALCapturePage {
public:
    QString folder;
    int holdMs = 0;
    int builders = 0;

protected:
    QList<QALCaptureItem> buildItems() override
    {
        QALCaptureItem item;
        item.name = QStringLiteral("held");
        item.dataDir = folder;
        // The hold is copied into the closure, while the page is passed in when the item is made.
        // The make call itself returns at once, so the wait begins only after the item is on show
        // and its time-out can already be running.
        item.make = [hold = holdMs](QALCapturePage& page, const QALCaptureItem& it) {
            auto* w = new QWidget;
            w->resize(40, 30);
            page.registerArea(it.key, w);
            page.after(it.key, 0, [&page, hold, key = it.key, path = it.path()] {
                // Blocks the event loop, then asks for one more turn before saving. When the loop
                // is free again, both the save and an overdue time-out could be due; a time-out
                // measured by wall clock alone could win and drop the item.
                testsupport::holdWindowThread(std::chrono::milliseconds(hold));
                page.after(key, 0, [&page, key, path] { page._saveFile(key, path); });
            });
            return w;
        };
        return {item};
    }
    void startBuilder(const QStringList&) override { ++builders; }
};

// An item's time-out counts the time the window's thread was free: held
// longer than the time-out just before its trigger came, the item is
// captured, not given up.
TEST_F(CaptureTest, AHeldWindowDoesNotCountTowardAnItemsTimeOut)
{
    // The time-out has to stay below the 3000 ms hold, or the test would pass even if blocked time
    // were counted.
    QALCapturePage::itemTimeoutMs() = 2000;
    HeldTriggerPage page;
    page.folder = dir.path();
    page.holdMs = 3000;
    page.start();
    ASSERT_TRUE(waitFor([&] { return page.builders > 0; }));
    EXPECT_TRUE(page.skipped().isEmpty());
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath("held.png")));
}

TEST_F(CaptureTest, DestroyedPageNeverStartsBuilder)
{
    // Each dead item needs 20 ms, so the two after the live one need about 40. The page is
    // destroyed after some 30 ms, while it still has work under way, which is the state this test
    // is after.
    QALCapturePage::itemTimeoutMs() = 20;
    int builders = 0;
    {
        auto page = std::make_unique<ScriptedPage>();
        page->alive = {true, false, false};
        page->folder = dir.path();
        page->setFinish([&] { ++builders; });
        page->start();
        testsupport::stillAfter(std::chrono::milliseconds(30));
    }
    // Time for a builder that must not start.
    testsupport::stillAfter(std::chrono::milliseconds(100));
    EXPECT_EQ(builders, 0);
    // One captured item of three would have raised progress to 20 * 1 / 3 = 6. The value expected
    // after the page is gone is 0, so an abandoned export leaves no partial progress behind.
    EXPECT_EQ(QALConfig::exportProgress().get(), 0);
}

// ---- the card ----------------------------------------------------------------------------------

TEST(CaptureCard, CallsBackOnceAndNeverWhenOff)
{
    for (bool flag : {true, false}) {
        int calls = 0;
        QString gotKey, gotName;
        // The card gets its content widget, key and name, the switch for capturing, no record, and
        // a fixed height of 324. The callback receives the key and name back, which lets one
        // handler serve many cards.
        QALPdfImageScreenShotCard card(new QWidget, "k1", "FFT", flag, nullptr, 324,
                                       [&](QALBaseData*, const QString& key, const QString& name) {
                                           ++calls;
                                           gotKey = key;
                                           gotName = name;
                                       });
        card.resize(300, 324);
        EXPECT_EQ(card.height(), 324);
        // The card is drawn five times because painting can happen any number of times; a callback
        // tied to each paint would save the same picture again and again.
        for (int i = 0; i < 5; ++i) {
            QALCapturePage::drawFrame(&card);
            testsupport::stillAfter(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(calls, flag ? 1 : 0);
        // called() is true even for the card that is switched off and never calls back, so it must
        // not be read as proof that a picture was handed over.
        EXPECT_TRUE(card.called());
        if (flag) {
            EXPECT_EQ(gotKey, "k1");
            EXPECT_EQ(gotName, "FFT");
        }
    }
}

// ---- GPS ---------------------------------------------------------------------------------------

TEST(CaptureGps, Text)
{
    const QString deg = QString(QChar(0x00B0));
    // Longitude comes first, then latitude, both with three decimals, then altitude with one. The
    // sign turns into a letter: -120.5 becomes 120.500 W.
    EXPECT_EQ(QALPdfAcousticLayer::gpsText(-120.5, 30.25, 12.34),
              "GPS : 120.500" + deg + "W, 30.250" + deg + "N, 12.3m");
    // The letter follows the sign of the value before rounding. Negative zero is not less than
    // zero, so it gives E, while -0.0004 gives S although it prints as 0.000. An altitude of -0.01
    // must print as 0.0 without a minus sign.
    EXPECT_EQ(QALPdfAcousticLayer::gpsText(-0.0, -0.0004, -0.01), "GPS : 0.000" + deg + "E, 0.000" + deg + "S, 0.0m");
    EXPECT_EQ(QALPdfAcousticLayer::gpsText(8.1, -45, 0), "GPS : 8.100" + deg + "E, 45.000" + deg + "S, 0.0m");
}

// ---- the infrared form ---------------------------------------------------------------------------

TEST(CaptureInfrared, Geometry)
{
    // Takes a length in microseconds and a position from 0 to 1, and returns the nearest whole
    // second: 60.4 s * 0.5 = 30.2 gives 30. A negative length gives 0, so the result can be used
    // as an index.
    EXPECT_EQ(QALPdfVideoInfraredFormWidget::temperatureFrameOf(60'400'000, 0.5), 30);
    // The second shown at that position (59.796 s), as the screen rounds it.
    EXPECT_EQ(QALPdfVideoInfraredFormWidget::temperatureFrameOf(60'400'000, 0.99), 60);
    // The position is a quotient, so multiplying it back may land slightly below 8. Rounding to
    // the nearest still gives 8, where cutting off could give 7.
    EXPECT_EQ(QALPdfVideoInfraredFormWidget::temperatureFrameOf(10'900'000, 8.0 / 10.9), 8);
    EXPECT_EQ(QALPdfVideoInfraredFormWidget::temperatureFrameOf(-5, 0.5), 0);
    // The frame is shown on its side, so its width becomes the height: 300 * 384 / 288 = 400. A
    // frame height of 0 gives 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(QALPdfVideoInfraredFormWidget::drawnHeight(384, 288, 300), 400);
    EXPECT_DOUBLE_EQ(QALPdfVideoInfraredFormWidget::drawnHeight(384, 0, 300), 0);

    QALDataInfraredArea area;
    area.minPoint.x = 0;
    area.minPoint.y = 0;
    area.maxPoint.x = 144;
    area.maxPoint.y = 192;
    // Writes the drawn position into dx and dy. Here x runs along the frame's 288 side and is
    // counted from the right edge, while y runs along the 384 side: 300 - 144 * 300 / 288 = 150
    // and 192 * 400 / 384 = 200. The minimum point therefore lands at the right edge, at 300 and
    // 0.
    QALPdfVideoInfraredFormWidget::calLocation(area, 384, 288, 300, 400);
    EXPECT_DOUBLE_EQ(area.minPoint.dx, 300);
    EXPECT_DOUBLE_EQ(area.minPoint.dy, 0);
    EXPECT_DOUBLE_EQ(area.maxPoint.dx, 150);
    EXPECT_DOUBLE_EQ(area.maxPoint.dy, 200);
    // A record without a frame size puts nothing at infinity.
    QALPdfVideoInfraredFormWidget::calLocation(area, 0, 0, 300, 400);
    EXPECT_DOUBLE_EQ(area.maxPoint.dx, 0);
    EXPECT_DOUBLE_EQ(area.maxPoint.dy, 0);
}

// A player of one still frame, handed to the form as the data controller
// would hand over a paused video.
class StillPlayer : public IQALCachedVideoPlayer {
public:
    // The video is marked as initialized and given its frame before it is moved into the player
    // data, which owns it from then on. The record is only pointed to and must outlive the player.
    StillPlayer(QALDataImageV1* record, const QImage& frame)
    {
        auto video = std::make_unique<FakeVideo>();
        video->frame = frame;
        video->initialized = true;
        m_data = std::make_unique<QALVideoPlayerData>(1, 0, QStringLiteral("/v/F_ir.mp4"), record, nullptr, nullptr,
                                                      0.0, nullptr, std::move(video), QString());
    }
    bool isInitialized() const override { return true; }
    // Reports success before returning, so the form must cope with a player that is ready inside
    // its own request.
    void init(std::function<void(bool, const QString&)> done) override { done(true, {}); }
    void updateActiveState(bool) override {}
    void setOnProgress(std::function<void(double, int)>) override {}
    void setOnPause(QALVideoPauseCallback) override {}
    void dispose() override {}
    // The returned pointer belongs to this player and dies with it, so whoever uses it has to keep
    // the shared player as well.
    QObject* object() const override { return m_data.get(); }

private:
    std::unique_ptr<QALVideoPlayerData> m_data;
};

// The infrared video picture of the report is the screen's: the same frame
// with the same marks, drawn by the screen's own form, whose labels keep
// clear of each other and of the picture's edges ("Ar1" of an area at the
// top, two spots side by side).
TEST(CaptureInfrared, VideoFrameIsDrawnAsTheScreenDrawsIt)
{
    irpages::IrRecord ir(QALDataFileType::video);
    QALDataImageV1& record = *ir.record;
    // The two spots are only 12 apart across and 4 down, and the area starts at row 0. Labels
    // placed by a different rule in one of the forms would show up as differing pixels. The
    // temperatures come from the record itself.
    ir.ir().addNewPoint(100, 60, ir.ir().findTemperature(100, 60), 0.95);
    ir.ir().addNewPoint(112, 64, ir.ir().findTemperature(112, 64), 0.95);
    ir.ir().addNewArea({20, 0, 140, 40}, ir.ir().findRectTemperature(20, 0, 140, 40));
    ir.ir().showGlobalMaxMin.set(true);
    // Red grows across and green grows down, so no two regions look alike: a picture that is
    // shifted, turned wrongly or scaled differently changes many pixels, which a plain colour
    // would hide.
    QImage frame(384, 288, QImage::Format_RGB32);
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            frame.setPixel(x, y, qRgb(x * 255 / 384, y * 255 / 288, 90));
    // The player source is a replaceable function shared by all infrared forms. It is kept here
    // and put back once the form is ready, since the replacement refers to variables of this test.
    auto saved = QALPdfVideoInfraredFormWidget::playerSource();
    QALPdfVideoInfraredFormWidget::playerSource() = [&](const QString&, QALDataImageV1*, double,
                                                        std::function<void(std::shared_ptr<IQALCachedVideoPlayer>)> done) {
        done(std::make_shared<StillPlayer>(&record, frame));
    };
    bool ready = false;
    QALPdfVideoInfraredFormWidget form(ir.dir.file("F_ir.mp4"), &record, [&] { ready = true; });
    // The size of 300 by 400 is the frame's proportion after the quarter turn, so the picture
    // fills both forms without margins.
    form.resize(300, 400);
    ASSERT_TRUE(waitFor([&] { return ready; }));
    QALPdfVideoInfraredFormWidget::playerSource() = saved;
    QImage drawn(form.size(), QImage::Format_ARGB32_Premultiplied);
    // A transparent start, together with drawing the children only, keeps the window's background
    // out of the picture. What remains can be compared with the screen's own capture, alpha
    // included.
    drawn.fill(Qt::transparent);
    // What the form paints, as the capture card draws it over its own ground.
    form.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);

    const QString photo = ir.dir.file("frame.png");
    // Saved as PNG because it is lossless: the screen form has to start from exactly the pixels
    // the video form was given, or the strict comparison below could not hold.
    ASSERT_TRUE(frame.save(photo));
    QALImageInfraredFormWidget screen(photo, &record, {});
    screen.resize(300, 400);
    ASSERT_TRUE(waitFor([&] { return !screen.photoPending(); })) << "the photo is read off the window's thread";
    // Both images are brought to the same format before they are compared. The differences are
    // then counted, so a mismatch gives one failure with its extent rather than one for every
    // pixel.
    const QImage shown = screen.capture().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(drawn.size(), shown.size());
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            differing += drawn.pixel(x, y) != shown.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
}

namespace {

// A video whose start frame the sink dropped: the frame shows only from the
// `showsFrom`th request for it on (never when 0).
class LateFrameVideo : public FakeVideo {
public:
    int showsFrom = 0;
    int requests = 0;
    void prepareFrame(QALTimeSpan p, int, std::function<void(bool)> done) override
    {
        pos = p;
        const bool shown = showsFrom > 0 && ++requests >= showsFrom;
        if (shown) {
            // The frame is in place before frameChanged is emitted, so a listener that reads it at
            // once finds the picture. The result passed to done says whether a frame is there,
            // which is what tells the caller to ask again.
            frame = QImage(320, 180, QImage::Format_RGB32);
            frame.fill(Qt::red);
            emit frameChanged();
        } else {
            ++requests;
        }
        done(shown);
    }
};

// Hands every card the one player of that video.
struct LateFrameProvider : QALVideoPlayerProvider {
    // The provider owns the player and hands out a plain pointer, so it has to stay alive as long
    // as a page may use that player.
    std::unique_ptr<QALVideoPlayerData> player;
    bool opened = false;
    void createVideoPlayer(const QALVideoCardRequest&, Result done) override
    {
        // The exchange returns the old value while setting the new one: the first request opens
        // the video, and later requests get the same player without opening it a second time. If
        // opening fails, the first caller gets null and the error.
        if (std::exchange(opened, true)) {
            done(player.get(), {});
            return;
        }
        player->init([p = player.get(), done](bool ok, const QString& error) { done(ok ? p : nullptr, error); });
    }
    void updateVideoPlayerState(bool, const QString&, const QString&) override {}
};

} // namespace

// A video whose first frame never came with its load is sought again: its
// picture is captured with the frame, and one that never shows a frame is
// given up rather than put blank into the report; in both generations.
TEST_F(CaptureTest, AVideoFrameThatCameLateIsCapturedAndOneThatNeverCameIsGivenUp)
{
    for (const bool firstGeneration : {false, true})
        for (const int showsFrom : {2, 0}) {
            // Adds the generation and the frame setting to each failure message, as all four
            // combinations run through the same checks.
            SCOPED_TRACE(std::string(firstGeneration ? "first" : "second") + " generation, shows from "
                         + std::to_string(showsFrom));
            const QString name = QStringLiteral("late%1%2").arg(firstGeneration ? "v0" : "v1").arg(showsFrom);
            const QString folder = dir.file("records/" + name);
            ASSERT_TRUE(QDir().mkpath(folder));
            std::shared_ptr<QALBaseData> r;
            if (firstGeneration)
                r = std::make_shared<QALDataImageV0>(name, folder, folder, QALDeviceType::firstGeneration,
                                                     QALDataFileType::video);
            else
                r = std::make_shared<QALDataImageV1>(name, folder + ".qdat", folder, QALDataFileType::video);
            r->scenarioMode.set(QALScenarioSceneModeType::base);
            // The generations name the camera video differently: the record's file name with .mp4
            // for the first, and with _ccd.mp4 for the second.
            const QString mp4 = QALBaseData::joinPath(r->dataDir, r->fileName)
                                + (firstGeneration ? QStringLiteral(".mp4") : QStringLiteral("_ccd.mp4"));
            QFile file(mp4);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The length 12 is given because the text begins with zero bytes and would otherwise
            // count as empty. The literal is split since a hex escape takes in every hex digit
            // that follows, and the f of ftyp is one.
            file.write(QByteArray("\0\0\0\x18" "ftypmp42", 12) + QByteArray(64, '\0'));
            file.close();
            auto video = std::make_unique<LateFrameVideo>();
            video->showsFrom = showsFrom;
            auto provider = std::make_shared<LateFrameProvider>();
            provider->player = std::make_unique<QALVideoPlayerData>(1, 0, mp4, r.get(), nullptr, nullptr, 0.0,
                                                                    nullptr, std::move(video), QString());
            QALServices::put<QALVideoPlayerProvider>(provider);

            std::unique_ptr<QALCapturePage> page;
            if (firstGeneration)
                page = std::make_unique<PDFGeneratePageV0>(
                    jobV0({{std::static_pointer_cast<QALDataImageV0>(r), QALDisplayType::none}}));
            else
                page = std::make_unique<PDFGeneratePage>(
                    jobV1({{std::static_pointer_cast<QALDataImageV1>(r), QALDisplayType::none}}));
            bool built = false;
            page->setFinish([&] { built = true; });
            page->start();
            const bool finished = waitFor([&] { return built; });
            // The provider is removed before the result is asserted, since a failed assertion
            // leaves the test at once and would keep this video registered for later tests.
            QALServices::put<QALVideoPlayerProvider>(std::shared_ptr<QALVideoPlayerProvider>());
            ASSERT_TRUE(finished);

            const QString cloud = QDir(QALCapturePage::captureDirOf(*r)).filePath("cloud.png");
            // The two outcomes mirror each other: with showsFrom 2 the picture exists and is not
            // listed as failed, with 0 it is listed and there is no file. Either half alone would
            // let a blank picture or an unreported gap pass.
            EXPECT_EQ(page->failedCaptures().contains(cloud), showsFrom == 0);
            const QImage picture(cloud);
            EXPECT_EQ(picture.isNull(), showsFrom == 0);
            if (!picture.isNull()) {
                // PNG keeps colours exactly and the frame is one flat red, so the centre must be
                // 255 with no tolerance. A blank card or a placeholder would fail here.
                EXPECT_EQ(picture.pixelColor(QALCapturePage::kWidth / 2, QALCapturePage::kHeight / 2).red(), 255);
            }
            provider->player->dispose();
        }
}

TEST_F(CaptureTest, InfraredVideoThatFailsStillCallsBackAndIsCaptured)
{
    QALCapturePage::itemTimeoutMs() = 200;
    auto saved = QALPdfVideoInfraredFormWidget::playerSource();
    QALPdfVideoInfraredFormWidget::playerSource() = [](const QString&, QALDataImageV1*, double,
                                                       std::function<void(std::shared_ptr<IQALCachedVideoPlayer>)> done) {
        // Answers at once with no player, the way a video that cannot be opened would. The card
        // must still report itself ready, or the item would be lost to the time-out.
        done(nullptr);
    };
    auto r = v1("irv", QALDataFileType::video);
    PDFGeneratePage page(jobV1({{r, QALDisplayType::infrared}}));
    bool built = false;
    page.setFinish([&] { built = true; });
    page.start();
    ASSERT_TRUE(waitFor([&] { return built; }));
    QALPdfVideoInfraredFormWidget::playerSource() = saved;
    // No camera video in unit tests: the cloud item is skipped, the
    // infrared card is captured empty.
    EXPECT_EQ(page.skipped().size(), 1);
    const QImage ir(QDir(QALCapturePage::captureDirOf(*r)).filePath("infrared.png"));
    // The width follows from the turned frame at the card height: 436 * 288 / 384 = 327. The last
    // check makes sure that no cut picture is written into the record's own folder.
    EXPECT_EQ(ir.size(), QSize(327, 436));
    EXPECT_FALSE(QFile::exists(QDir(r->dataDir).filePath("ir_cut.jpg")));
}

// ---- captures of real widgets ----------------------------------------------------------------------

TEST_F(CaptureTest, PhotoRecordCapturesPhotoAndCharts)
{
    auto r = v1("p1", QALDataFileType::image, QALScenarioSceneModeType::power);
    writePhoto(r->getCameraPhoto(), QColor(20, 120, 200));
    r->showWaveForm.set(true);
    r->showPRPD.set(true);
    r->gpsValid.set(true);
    r->gpsLongitude.set(-120.5);
    // Log capturing has to start before the page does, because the photo's frame message is
    // written only once during the run.
    LogCapture log;
    PDFGeneratePage page(jobV1({{r, QALDisplayType::none}}));
    bool built = false;
    page.setFinish([&] { built = true; });
    page.start();
    ASSERT_TRUE(waitFor([&] { return built; }));
    EXPECT_TRUE(page.skipped().isEmpty());
    // The photo came as one frame, decoded on the pool: not synchronously.
    EXPECT_EQ(log.count(QStringLiteral("............................图片回调 0 false............................")), 1);
    const QImage cloud(QDir(QALCapturePage::captureDirOf(*r)).filePath("cloud.png"));
    ASSERT_EQ(cloud.size(), QSize(750, 436));
    // The sample lies near the middle of the 750 by 436 picture, well inside the photo. The
    // tolerance of 12 allows for JPEG loss and scaling.
    const QColor mid = cloud.pixelColor(375, 200);
    EXPECT_NEAR(mid.blue(), 200, 12);
    EXPECT_NEAR(mid.red(), 20, 12);
    const QImage wave(QDir(QALCapturePage::captureDirOf(*r)).filePath("WaveForm.png"));
    EXPECT_EQ(wave.size(), QSize(750, 324));
    // The size alone would also fit an empty card, so the picture is also required to hold more
    // than one colour. PRPD has its own width of 500, unlike the 750 of the waveform.
    EXPECT_FALSE(isUniform(wave));
    const QImage prpd(QDir(QALCapturePage::captureDirOf(*r)).filePath("PRPD.png"));
    EXPECT_EQ(prpd.size(), QSize(500, 324));
    EXPECT_FALSE(isUniform(prpd));
}

TEST_F(CaptureTest, FirstGenerationCreatesFolderAndSkipsMissingPhoto)
{
    QALCapturePage::itemTimeoutMs() = 80;
    auto r = v0("gone", QALScenarioSceneModeType::base);
    r->showFFT.set(true);
    // Takes away the record's whole folder, so the photo is missing and nothing can be written
    // there. The FFT picture must still appear in the capture folder: one lost item does not stop
    // those after it.
    ASSERT_TRUE(QDir(r->dataDir).removeRecursively());
    LogCapture log;
    PDFGeneratePageV0 page(jobV0({{r, QALDisplayType::none}}));
    bool built = false;
    page.setFinish([&] { built = true; });
    page.start();
    ASSERT_TRUE(waitFor([&] { return built; }));
    EXPECT_EQ(page.skipped().size(), 1);
    EXPECT_FALSE(log.contains(QStringLiteral("图片回调"))) << "a missing photo gave a frame";
    EXPECT_FALSE(QFile::exists(QDir(QALCapturePage::captureDirOf(*r)).filePath("cloud.png")));
    EXPECT_EQ(QImage(QDir(QALCapturePage::captureDirOf(*r)).filePath("FFT.png")).size(), QSize(750, 324));
}

TEST_F(CaptureTest, FirstGenerationPhotoIsThePlainPicture)
{
    auto r = v0("plain", QALScenarioSceneModeType::base);
    writePhoto(QDir(r->dataDir).filePath("plain.jpg"), QColor(200, 40, 40));
    LogCapture log;
    PDFGeneratePageV0 page(jobV0({{r, QALDisplayType::none}}));
    bool built = false;
    page.setFinish([&] { built = true; });
    page.start();
    ASSERT_TRUE(waitFor([&] { return built; }));
    EXPECT_EQ(log.count(QStringLiteral("............................图片回调 0 false............................")), 1);
    const QImage cloud(QDir(QALCapturePage::captureDirOf(*r)).filePath("cloud.png"));
    ASSERT_EQ(cloud.size(), QSize(750, 436));
    EXPECT_NEAR(cloud.pixelColor(375, 218).red(), 200, 12);
}

QStringList listing(const QString& folder)
{
    QStringList out;
    // Includes hidden files and subfolders, so that temporary or nested leftovers are noticed as
    // well. The iterator promises no order, hence the sort before two listings are compared. Only
    // paths are compared, not contents.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

// First-generation records are read where the user keeps them, several in one
// folder: the export writes its pictures into the work directory, one folder
// per record, and the report model points there.
TEST_F(CaptureTest, FirstGenerationExportLeavesTheMeasurementFolderAsItWas)
{
    const QString folder = dir.file("measurements");
    QDir().mkpath(folder);
    QList<QALDataViewImageV0> views;
    QList<std::shared_ptr<QALDataImageV0>> records;
    for (const char* name : {"A001", "A002"}) {
        auto r = std::make_shared<QALDataImageV0>(name, folder, folder, QALDeviceType::firstGeneration,
                                                  QALDataFileType::image);
        r->showFFT.set(true);
        // The fourth character of the name picks the colour, red for A001 and blue for A002. If
        // both records shared a capture folder, the later cloud.png would overwrite the earlier
        // one and one of the colours below would be wrong.
        writePhoto(QDir(folder).filePath(QString(name) + ".jpg"), name[3] == '1' ? Qt::red : Qt::blue);
        records << r;
        views << QALDataViewImageV0{r, QALDisplayType::none};
    }
    const QStringList before = listing(folder);
    // Without write permission a stray write into the folder fails; execute permission is kept so
    // its files can still be opened. The listings catch new files even where the permission bits
    // are not enforced, as for root. Write permission is given back later so the folder can be
    // removed.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    PDFGeneratePageV0 page(jobV0(views));
    bool built = false;
    page.setFinish([&] { built = true; });
    page.start();
    ASSERT_TRUE(waitFor([&] { return built; }));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(page.skipped().isEmpty());
    EXPECT_EQ(listing(folder), before);
    const QImage a(QDir(QALCapturePage::captureDirOf(*records[0])).filePath("cloud.png"));
    const QImage b(QDir(QALCapturePage::captureDirOf(*records[1])).filePath("cloud.png"));
    ASSERT_EQ(a.size(), QSize(750, 436));
    ASSERT_EQ(b.size(), QSize(750, 436));
    EXPECT_GT(a.pixelColor(375, 218).red(), 180);
    EXPECT_GT(b.pixelColor(375, 218).blue(), 180);
    // The report model has to name the file that was captured. Its first image is the FFT chart
    // rather than the cloud picture, and the second record is used so that a path built from the
    // shared folder would be noticed.
    const QList<Image> images = QALWordV0::getImageList(*records[1]);
    ASSERT_FALSE(images.isEmpty());
    EXPECT_EQ(images.first().path, QDir(QALCapturePage::captureDirOf(*records[1])).filePath("FFT.png"));
    EXPECT_EQ(QImage(images.first().path).size(), QSize(750, 324));
}

// An infrared photo is captured as the screen shows it: a quarter turn
// clockwise, its aspect kept, and the report takes that capture.
TEST_F(CaptureTest, InfraredPhotoIsCapturedTurnedAsOnScreen)
{
    auto r = v1("irp", QALDataFileType::image);
    r->uvcCameraWidth.set(384);
    r->uvcCameraHeight.set(288);
    r->uvcCameraConnected.set(true);
    QImage photo(384, 288, QImage::Format_RGB32);
    photo.fill(QColor(0, 0, 220));
    for (int y = 0; y < 144; ++y)
        for (int x = 0; x < 192; ++x)
            photo.setPixelColor(x, y, QColor(230, 0, 0)); // the top left quarter
    ASSERT_TRUE(photo.save(r->getInfraredPhoto(), "JPG", 100));
    // The camera photo is needed because the infrared view also lists a cloud item. Without the
    // file that item would be skipped and the check for no skipped items would fail.
    writePhoto(r->getCameraPhoto(), Qt::gray);
    PDFGeneratePage page(jobV1({{r, QALDisplayType::infrared}}));
    bool built = false;
    page.setFinish([&] { built = true; });
    page.start();
    ASSERT_TRUE(waitFor([&] { return built; }));
    EXPECT_TRUE(page.skipped().isEmpty());
    const QString path = QDir(QALCapturePage::captureDirOf(*r)).filePath("infrared.png");
    const QImage ir(path);
    ASSERT_EQ(ir.size(), QSize(327, 436));
    // Turned clockwise, the photo's top left quarter is the top right.
    EXPECT_GT(ir.pixelColor(250, 80).red(), 180);
    EXPECT_GT(ir.pixelColor(80, 80).blue(), 180);
    EXPECT_GT(ir.pixelColor(250, 350).blue(), 180);
    const auto irPage = QALWord::getIrPage(*r);
    ASSERT_TRUE(irPage.has_value());
    EXPECT_EQ(irPage->image.first().path, path);
    EXPECT_GT(QImage(path).pixelColor(250, 80).red(), 180); // not replaced by a turned copy of the photo
}

TEST_F(CaptureTest, DialogShowsProgress)
{
    QALPdfPrepareImages dialog;
    // Sets an empty finish callback, so that reaching the end of the page's work has no effect in
    // this test.
    dialog.page()->setFinish([] {});
    EXPECT_EQ(dialog.size(), QSize(750, 436));
    EXPECT_EQ(QALConfig::exportProgress().get(), 0);
    QALConfig::exportProgress().set(14);
    // The label is read right after the value is set, with no wait between, so the dialog has to
    // update its text while the change is being announced.
    EXPECT_EQ(dialog.progressText()->text(), "14%");
    // This test changes the shared progress itself, and TearDown does not restore it.
    QALConfig::exportProgress().set(0);
}

} // namespace
