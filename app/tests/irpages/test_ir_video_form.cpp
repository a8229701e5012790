#include "ir_form_fixture.h"

#include "../media/fake_provider.h"

#include "data/qal_video_player_cache.h"
#include "devices/imager/painter/qal_video_infrared_form_widget.h"
#include "pdf/capture/qal_pdf_video_infrared_form.h"
#include "pdf/qal_pdf.h"
#include "pdf/qal_word.h"
#include "pages/workpage/report/card/qal_image_infrared_card.h"
#include "pages/workpage/report/page/qal_image_infrared_v1_table_page.h"
#include "pages/workpage/report/page/qal_infrared_info_page.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSlider>
#include <QTest>

#include "testsupport/loop_gap.h"
#include "testsupport/qt_wait.h"

#include <utility>
#include <vector>

using namespace irpages;
using Form = QALVideoInfraredFormWidget;

namespace {

QALTimeSpan us(long long v) { return QALTimeSpan(v); }

struct VideoForm : IrRecord {
    FakeProvider provider;
    std::unique_ptr<Form> form;
    QString path;

    explicit VideoForm(QALTimeSpan duration = 7500ms)
    {
        QDir().mkpath(record->dataDir);
        path = record->getInfraredVideo();
        provider.videoDuration = duration;
    }
    void open()
    {
        form = std::make_unique<Form>(path, record.get(), 576, &provider);
        // With a player, the first second loads once the decoder has had its moment.
        if (form->hasPlayer()) {
            EXPECT_TRUE(testsupport::waitFor([&] { return form->loadedSecond() >= 0; })) << "no second loaded";
        }
    }
    FakeVideo* video() { return provider.players[FakeProvider::key(path, QString())].video; }
};

// A full-frame temperature file of 384 x 288 frames, one per entry of
// `celsius`: every pixel of frame k at celsius[k], the frame's extremes in
// its header at celsius[k] + 5 and - 5.
bool writeUniformFrames(const QString& path, const std::vector<double>& celsius)
{
    const int W = 384, H = 288;
    QByteArray bytes;
    auto put = [&](double t) {
        const auto v = static_cast<quint16>(static_cast<qint16>(qRound(t * 10)));
        bytes.append(static_cast<char>(v >> 8));
        bytes.append(static_cast<char>(v & 0xff));
    };
    for (double t : celsius) {
        // Header: max at (col 5, row 5), min at (col 0, row 0); positions x 10.
        for (double h : {0.0, 5.0, 5.0, t + 5, 0.0, 0.0, t - 5, 0.0, 0.0, 0.0})
            put(h);
        for (int i = 0; i < W * H; ++i)
            put(t);
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

TEST(IrVideoForm, RoundsUpToWholeSecondsAndStaysInsideTheVideo)
{
    EXPECT_EQ(Form::roundUpToNearestSecond(12000ms), QALTimeSpan(12s));
    EXPECT_EQ(Form::roundUpToNearestSecond(12001ms), QALTimeSpan(13s));
    EXPECT_EQ(Form::roundUpToNearestSecond(us(12000400)), QALTimeSpan(12s));
    EXPECT_EQ(Form::snapTarget(3200ms, 10s), QALTimeSpan(4s));
    EXPECT_EQ(Form::snapTarget(7200ms, 7500ms), QALTimeSpan(7s)) << "never past the last whole second";
    EXPECT_EQ(Form::secondOf(4s), 4);
}

TEST(IrVideoForm, WritesTheFrameThenLoadsTheFirstSecond)
{
    VideoForm f;
    f.open();
    ASSERT_TRUE(f.form->hasPlayer());
    EXPECT_EQ(f.form->loadedSecond(), 0);
    EXPECT_TRUE(f.form->temperaturesReady());
    ASSERT_TRUE(QFileInfo::exists(f.form->cutPath()));
    QImageReader reader(f.form->cutPath());
    EXPECT_EQ(reader.format(), "jpeg") << "the name says JPEG";
    EXPECT_EQ(reader.size(), QSize(384, 288));
    EXPECT_EQ(f.form->timeText(), "00:00 / 00:07");
    EXPECT_EQ(QImageReader(f.record->getInfraredPhoto()).size(), QSize(384, 288)) << "the video's thumbnail";
}

TEST(IrVideoForm, SliderSeeksToTheWholeSecondAndLoadsIt)
{
    VideoForm f;
    f.open();
    f.form->slider()->setValue(50); // 3750 ms of 7.5 s
    ASSERT_FALSE(f.video()->seeks.empty());
    EXPECT_EQ(f.video()->seeks.back(), QALTimeSpan(4s));
    EXPECT_FALSE(f.form->temperaturesReady());
    EXPECT_TRUE(testsupport::waitFor([&] { return f.form->temperaturesReady(); }));
    EXPECT_EQ(f.form->loadedSecond(), 4);
    EXPECT_NEAR(f.record->uvcPlayProgressValue(), 4.0 / 7.5, 1e-9);
}

TEST(IrVideoForm, PauseSnapsUpAndPlayAtTheEndRestarts)
{
    VideoForm f;
    f.open();
    f.form->playButton()->click();
    EXPECT_TRUE(f.form->isPlaying());
    f.video()->moveTo(3200ms);
    f.form->playButton()->click();
    EXPECT_FALSE(f.form->isPlaying());
    EXPECT_EQ(f.video()->seeks.back(), QALTimeSpan(4s));
    EXPECT_TRUE(testsupport::waitFor([&] { return f.form->loadedSecond() == 4; })) << f.form->loadedSecond();

    f.video()->moveTo(7500ms);
    f.form->playButton()->click();
    EXPECT_EQ(f.video()->seeks.back(), QALTimeSpan(0));
    EXPECT_TRUE(f.form->isPlaying());
}

TEST(IrVideoForm, StaleLoadsAreDropped)
{
    VideoForm f;
    f.open();
    f.form->slider()->setValue(20); // 1500 ms -> 2 s
    f.form->slider()->setValue(80); // 6000 ms -> 6 s, before the first load ran
    ASSERT_TRUE(testsupport::waitFor([&] { return f.form->temperaturesReady(); }));
    EXPECT_EQ(f.form->loadedSecond(), 6);
}

TEST(IrVideoForm, NoPlayerShowsAMessage)
{
    VideoForm f;
    f.provider.failing << f.path;
    f.open();
    EXPECT_FALSE(f.form->hasPlayer());
    EXPECT_EQ(f.form->messageText(), "视频加载失败，请检查文件是否存在");
    EXPECT_FALSE(f.form->playButton()->isEnabled());
    f.form->togglePlay();
    f.form->sliderMoved(50);
    EXPECT_FALSE(f.form->grab().isNull());

    Form none(f.path, f.record.get(), 300, nullptr);
    EXPECT_EQ(none.messageText(), "视频加载失败，请检查文件是否存在");
}

// Before its first frame, and for good when the clip cannot open, the video
// form is a bare box with its message: no spot, area or temperature of the
// record stands over "Loading..." or the failure.
TEST(IrVideoForm, ShowsNoMarksBeforeItsFirstFrameNorWhenTheClipFails)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "fails" : "loads");
        VideoForm f;
        auto& ir = f.ir();
        ir.addNewPoint(100, 150, ir.findTemperature(100, 150), 0.95);
        ir.addNewArea({10, 10, 50, 50}, ir.findRectTemperature(10, 10, 50, 50));
        ir.showGlobalMaxMin.set(true);
        f.provider.deferred = true;
        if (fails)
            f.provider.failing << f.path;
        f.open();
        EXPECT_EQ(f.form->messageText(), "加载中...");
        EXPECT_TRUE(f.form->view()->labelRects().isEmpty()) << "marks over the loading box";
        for (auto& answer : std::exchange(f.provider.pending, {}))
            answer();
        if (fails) {
            EXPECT_EQ(f.form->messageText(), "视频加载失败，请检查文件是否存在");
            EXPECT_TRUE(f.form->view()->labelRects().isEmpty()) << "marks over the failure";
        } else {
            EXPECT_TRUE(f.form->hasPlayer());
            EXPECT_EQ(f.form->messageText(), "");
            EXPECT_FALSE(f.form->view()->labelRects().isEmpty()) << "the frame came without its marks";
        }
    }
}

TEST(IrVideoForm, ReleasesThePlayerWhenGone)
{
    VideoForm f;
    f.open();
    f.form.reset();
    EXPECT_EQ(f.provider.releases, 1);
}

TEST(IrVideoForm, VideoPageCapturesTheFormWithItsControlRow)
{
    ProviderScope scope;
    scope.provider->videoDuration = 5s;
    IrRecord r(QALDataFileType::video);
    QDir().mkpath(r.record->dataDir);
    QALInfraredInfoPage page(r.record.get(), 4);
    auto* form = qobject_cast<Form*>(page.form());
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->hasPlayer());
    ASSERT_TRUE(testsupport::waitFor([&] { return form->loadedSecond() >= 0; })) << "no second loaded";
    QFile::remove(page.capturePath());
    page.card()->maxMinButton()->click();
    ASSERT_TRUE(testsupport::waitFor([&] { return QFileInfo::exists(page.capturePath()); }));
    const QImage capture(page.capturePath());
    EXPECT_EQ(capture.width(), form->width());
    EXPECT_GT(capture.height(), form->view()->height()) << "the control row is part of the picture";
}

// The comparison table names the temperatures of the second shown: a seek
// recomputes the spots, areas and the frame's extremes in place, and the
// table follows them, its rises too.
TEST(IrVideoForm, ASeekBringsTheComparisonTableToTheNewSecond)
{
    UnitGuard guard;
    QALConfig::temperatureUnit().set(QALScenarioIRTempUnitType::c);
    ProviderScope scope;
    scope.provider->videoDuration = 7500ms;
    IrRecord r(QALDataFileType::video);
    QDir().mkpath(r.record->dataDir);
    const QString data = QDir(r.record->dataDir).filePath(QALDataInfraredImageV1::temperatureFileName);
    ASSERT_TRUE(writeUniformFrames(data, {20.0, 30.0}));
    auto& ir = r.ir();
    ir.is8004 = true;
    // The record as loaded: its marks measured on the first second.
    r.record->loadCurUvcCameraVideoData(0);
    ASSERT_DOUBLE_EQ(ir.findTemperature(100, 150), 20.0);
    ir.addNewPoint(100, 150, 20.0, 0.95);
    ir.addNewArea({10, 10, 50, 50}, ir.findRectTemperature(10, 10, 50, 50));
    ir.showGlobalMaxMin.set(true);
    ir.calculateMaxMinArea();
    const auto items = ir.itemList();
    ASSERT_GE(items.size(), 3u);
    items[0]->targetTemperature.set("Sp1");
    items[0]->temperature.set("MIN");
    items[1]->targetTemperature.set("Ar1 MAX");
    items[1]->temperature.set("MAX");
    items[2]->targetTemperature.set("Sp1");
    items[2]->temperature.set("12.5");

    QALInfraredInfoPage page(r.record.get(), 4);
    auto* form = qobject_cast<Form*>(page.form());
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->hasPlayer());
    ASSERT_TRUE(testsupport::waitFor([&] { return form->loadedSecond() == 0 && form->temperaturesReady(); }));
    QALImageInfraredV1TablePage* table = page.table();
    auto rows = [&] {
        QStringList cells;
        for (int row = 1; row <= 3; ++row)
            for (int column = 0; column < 3; ++column)
                cells << table->cellText(row, column);
        return cells;
    };
    const QStringList first{"Sp1 20.0°C", "MIN 15.0°C", "5.0°C",   "Ar1 MAX 20.0°C", "MAX 25.0°C",
                            "-5.0°C",     "Sp1 20.0°C", "12.5°C", "7.5°C"};
    ASSERT_TRUE(testsupport::waitFor([&] { return rows() == first; })) << rows().join(" | ").toStdString();

    form->slider()->setValue(50); // 4 s: past the file's last frame, which is read instead
    ASSERT_TRUE(testsupport::waitFor([&] { return form->loadedSecond() == 4 && form->temperaturesReady(); }));
    ASSERT_EQ(ir.spList().front()->temperature(), "30.0") << "the spot on the picture did not follow";
    const QStringList fourth{"Sp1 30.0°C", "MIN 25.0°C", "5.0°C",   "Ar1 MAX 30.0°C", "MAX 35.0°C",
                             "-5.0°C",     "Sp1 30.0°C", "12.5°C", "17.5°C"};
    EXPECT_TRUE(testsupport::waitFor([&] { return rows() == fourth; })) << rows().join(" | ").toStdString();
}

namespace {

// The screen's player handed to the export, as the data controller hands a
// cached player to every view of its video.
class SharedScreenPlayer : public IQALCachedVideoPlayer {
public:
    explicit SharedScreenPlayer(QALVideoPlayerData* data) : m_data(data) {}
    bool isInitialized() const override { return true; }
    void init(std::function<void(bool, const QString&)> done) override { done(true, {}); }
    void updateActiveState(bool) override {}
    void setOnProgress(std::function<void(double, int)>) override {}
    void setOnPause(QALVideoPauseCallback) override {}
    void dispose() override {}
    QObject* object() const override { return m_data; }

private:
    QALVideoPlayerData* m_data;
};

// Runs the export's infrared form of `record` over `player` until it is ready.
bool exportInfraredForm(QALDataImageV1& record, QALVideoPlayerData* player)
{
    auto saved = QALPdfVideoInfraredFormWidget::playerSource();
    QALPdfVideoInfraredFormWidget::playerSource() =
        [player](const QString&, QALDataImageV1*, double, std::function<void(std::shared_ptr<IQALCachedVideoPlayer>)> done) {
            done(std::make_shared<SharedScreenPlayer>(player));
        };
    bool ready = false;
    QALPdfVideoInfraredFormWidget form(record.getInfraredVideo(), &record, [&] { ready = true; });
    form.resize(300, 400);
    const bool done = testsupport::waitFor([&] { return ready; });
    QALPdfVideoInfraredFormWidget::playerSource() = saved;
    return done;
}

} // namespace

// A clip of 10.9 s, one temperature frame a second (second k at 20 + k
// degrees): wherever the screen stands, its spot, the PDF's and the Word
// report's table name that second's temperature, and the export changes
// nothing the screen shows; a record no view has shown is exported at the
// second its saved position shows.
TEST(IrVideoForm, ScreenAndBothDocumentsShowTheSecondShownOfAFractionalClip)
{
    UnitGuard guard;
    QALConfig::temperatureUnit().set(QALScenarioIRTempUnitType::c);
    ProviderScope scope;
    scope.provider->videoDuration = 10900ms;
    IrRecord r(QALDataFileType::video);
    QDir().mkpath(r.record->dataDir);
    r.record->uvcCameraConnected.set(true);
    std::vector<double> celsius;
    for (int k = 0; k <= 10; ++k)
        celsius.push_back(20.0 + k);
    ASSERT_TRUE(writeUniformFrames(QDir(r.record->dataDir).filePath(QALDataInfraredImageV1::temperatureFileName),
                                   celsius));
    auto& ir = r.ir();
    ir.is8004 = true;
    ir.addNewPoint(100, 150, 20.0, 0.95);
    ir.itemList().front()->targetTemperature.set("Sp1");
    auto documents = [&] {
        const auto page = QALWord::getIrPage(*r.record);
        if (!page)
            return QStringList();
        // The PDF writer looks its values up as the Word builder writes them.
        return QStringList{QALPdf::getTextString(*page, "targetTemperature1"),
                           page->textValue("targetTemperature1").value_or(QString())};
    };

    Form form(r.record->getInfraredVideo(), r.record.get(), 576);
    ASSERT_TRUE(testsupport::waitFor([&] { return form.loadedSecond() >= 0 && form.temperaturesReady(); }));
    QALVideoPlayerData* player = scope.provider->players.begin()->second.player.get();
    // Slider values whose whole second, rounded up, is 3, 8 and the last, 10.
    for (const auto& [value, shownSecond] : {std::pair{27, 3}, std::pair{73, 8}, std::pair{92, 10}}) {
        const int second = shownSecond;
        SCOPED_TRACE(second);
        form.slider()->setValue(value);
        ASSERT_TRUE(testsupport::waitFor([&] { return form.loadedSecond() == second && form.temperaturesReady(); }));
        const QString shown = QString::number(20.0 + second, 'f', 1);
        ASSERT_EQ(ir.spList().front()->temperature(), shown);
        const int serial = ir.temperatureSerial();

        ASSERT_TRUE(exportInfraredForm(*r.record, player));
        EXPECT_EQ(ir.spList().front()->temperature(), shown) << "the export changed the spot on screen";
        EXPECT_EQ(ir.temperatureSerial(), serial) << "the export took the screen's temperatures anew";
        EXPECT_EQ(documents(), (QStringList{"Sp1 " + shown + "°C", "Sp1 " + shown + "°C"}));
    }

    // The same record reopened: no view has loaded a second yet.
    IrRecord fresh(QALDataFileType::video);
    QDir().mkpath(fresh.record->dataDir);
    fresh.record->uvcCameraConnected.set(true);
    ASSERT_TRUE(QFile::copy(QDir(r.record->dataDir).filePath(QALDataInfraredImageV1::temperatureFileName),
                            QDir(fresh.record->dataDir).filePath(QALDataInfraredImageV1::temperatureFileName)));
    fresh.ir().is8004 = true;
    fresh.ir().addNewPoint(100, 150, 20.0, 0.95);
    fresh.record->uvcPlayProgressValue.set(8.0 / 10.9);
    ASSERT_TRUE(exportInfraredForm(*fresh.record, player));
    EXPECT_EQ(fresh.ir().spList().front()->temperature(), "28.0") << "not the second the screen shows there";
}
