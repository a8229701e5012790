/*
 * Checks the waveform chart from its arithmetic up to its widgets. The first tests call the axis,
 * duration and point helpers with values worked out by hand. The next ones build whole pictures
 * from an in-memory slice and look at their lines, texts and rendered pixels. The fixture tests
 * write a real wave file, let a widget load it and compare what it would draw. The duration mode
 * is shared static state, so tests that change it put it back to 0, and after a change of mode or
 * play position a widget must be waited for before its picture is read.
 */
#include "chart_fixture.h"

#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "charts/qal_waveform_painter.h"
#include "charts/qal_chart_export.h"
#include "pages/workpage/report/card/atlas/qal_atlas_waveform.h"
#include "charts/qal_coordinate_painter.h"

#include "pages/workpage/report/card/atlas/qal_chart_duration_menu.h"
#include "pages/workpage/report/card/atlas/qal_atlas_fft.h"
#include "../cfg/log_capture.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace charts_test;

namespace {

// Takes the samples by value and moves them into the input, so a caller can pass a temporary or a
// braced list. The rate is fixed at 96000, which makes 96000 samples one second; v0 selects the
// first-generation rules.
QALWaveformInput inputOf(QVector<float> samples, bool v0 = false)
{
    QALWaveformInput in;
    in.samples = std::move(samples);
    in.sampleRate = 96000;
    in.firstGeneration = v0;
    return in;
}

} // namespace

TEST(Waveform, LevelLabels)
{
    // Full scale: 131.5 rounds away from zero; 20 log10(2/7) and 20 log10(1/7).
    EXPECT_EQ(CoordinatePainter::levelLabels(0.0).join(' '), QStringLiteral("132 121 115 -∞ 115 121 132"));
    // The level shifts every finite label before rounding: 131.5 - 40 = 91.5 gives 92, 120.6 - 40
    // gives 81 and 114.6 - 40 gives 75. The centre stays at minus infinity whatever the level.
    EXPECT_EQ(CoordinatePainter::levelLabels(-40.0).join(' '), QStringLiteral("92 81 75 -∞ 75 81 92"));
    // Silence: minus infinity everywhere, no integer conversion of it.
    const double silence = -std::numeric_limits<double>::infinity();
    EXPECT_EQ(CoordinatePainter::levelLabels(silence).join(' '), QStringLiteral("-∞ -∞ -∞ -∞ -∞ -∞ -∞"));
}

TEST(Waveform, TimeMarks)
{
    struct Row {
        double t;
        bool v0;
        const char* marks;
    };
    // The second generation divides the short slices into equal parts and rounds only the text:
    // 0.333 s in quarters is 0.08325, 0.1665, 0.24975 and 0.333, shown as 0.08, 0.17, 0.25 and
    // 0.33. The first generation keeps round steps instead, so 0.95 s ends at 0.9 and has no mark
    // at its end.
    for (const Row& r : {Row{1.0, false, "0.0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1.0"},
                         Row{0.02, false, "0.00 0.01 0.02"}, Row{0.017, false, "0.00 0.01 0.02"},
                         Row{0.04, false, "0.00 0.01 0.02 0.03 0.04"}, Row{0.333, false, "0.00 0.08 0.17 0.25 0.33"},
                         Row{1.0, true, "0.0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1.0"},
                         Row{2.0, true, "0.0 0.2 0.4 0.6 0.8 1.0 1.2 1.4 1.6 1.8 2.0"},
                         Row{4.0, true, "0.0 0.4 0.8 1.2 1.6 2.0 2.4 2.8 3.2 3.6 4.0"},
                         Row{0.95, true, "0.0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9"}})
        EXPECT_EQ(texts(CoordinatePainter::timeMarks(r.t, r.v0)).join(' '), QString::fromLatin1(r.marks)) << r.t;
    // First generation: marks at s / t of the width, the last on the edge.
    const auto marks = CoordinatePainter::timeMarks(2.0, true);
    EXPECT_DOUBLE_EQ(marks.last().position, 1.0);
    // The second mark of a 2 s slice stands at 0.2 s, and 0.2 / 2.0 = 0.1 of the width.
    EXPECT_DOUBLE_EQ(marks[1].position, 0.1);
}

TEST(Waveform, DurationsAndHelpers)
{
    // A period is 1000 / frequency milliseconds, rounded to a whole number after multiplying: 1000
    // / 60 = 16.67 gives 17, while five periods are 333.3 and give 333, not 5 * 17 = 85.
    EXPECT_EQ(QALWaveformChart::getWaveDuration(1, 50).count(), 20);
    EXPECT_EQ(QALWaveformChart::getWaveDuration(1, 60).count(), 17);
    EXPECT_EQ(QALWaveformChart::getWaveDuration(5, 60).count(), 333);
    EXPECT_EQ(QALWaveformChart::durationText(std::chrono::milliseconds(20)), QStringLiteral("0:00:00.020000"));
    // 3723456 ms is 1 h, 2 min and 3.456 s. Hours are not padded, and the fraction has six digits
    // although the input only resolves milliseconds.
    EXPECT_EQ(QALWaveformChart::durationText(std::chrono::milliseconds(3723456)), QStringLiteral("1:02:03.456000"));
    // The plot leaves 40 pixels on the left, 10 on top, 16 on the right (800 - 784) and 30 at the
    // bottom (324 - 294). Other tests here take their pixel positions from these margins.
    EXPECT_EQ(QALWaveformChart::plotRect(QSize(800, 324)), QRectF(QPointF(40, 10), QPointF(784, 294)));
    // The result is a signed offset in units of half the height: -0.5 / 1.0 * 100 / 2 = -25. It
    // keeps the sign of the sample and is not yet a position in the rectangle.
    EXPECT_DOUBLE_EQ(QALWaveformChart::valueToPoint(QRectF(0, 0, 10, 100), -0.5, 1.0), -25.0);
}

TEST(Waveform, LineSpansTheRectangleEdgeToEdge)
{
    const QRectF rect(40, 10, 744, 284);
    // Few samples: one point each, the last on the right edge.
    const QVector<float> s = {0.0f, 1.0f, -0.5f, -1.0f, 0.25f};
    const QVector<QPointF> pts = QALWaveformPainter::points(rect, s.constData(), s.size());
    ASSERT_EQ(pts.size(), 5);
    EXPECT_DOUBLE_EQ(pts.first().x(), 40.0);
    EXPECT_DOUBLE_EQ(pts.last().x(), 784.0);
    EXPECT_DOUBLE_EQ(pts[0].y(), 152.0); // centre
    EXPECT_DOUBLE_EQ(pts[1].y(), 10.0);  // +peak on the top edge
    EXPECT_DOUBLE_EQ(pts[3].y(), 294.0); // -peak on the bottom edge

    // All negative: from the centre line down to the bottom edge.
    const QVector<float> neg = {-0.1f, -0.4f, -0.2f, 0.0f};
    const QVector<QPointF> np = QALWaveformPainter::points(rect, neg.constData(), neg.size());
    double top = 1e9, bottom = -1e9;
    for (const QPointF& p : np) {
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    EXPECT_DOUBLE_EQ(top, 152.0);
    EXPECT_DOUBLE_EQ(bottom, 294.0);

    // Many samples: two points per pixel column keep every extreme.
    QVector<float> many = testSignal(96000, 1.0);
    // About 129 samples share a pixel column here. One sample of -2 becomes the peak of the whole
    // slice, and thinning that merely picked single samples could miss it.
    many[50000] = -2.0f;
    const QVector<QPointF> mp = QALWaveformPainter::points(rect, many.constData(), many.size());
    EXPECT_EQ(mp.size(), 2 * 744);
    EXPECT_DOUBLE_EQ(mp.first().x(), 40.0);
    EXPECT_DOUBLE_EQ(mp.last().x(), 784.0);
    // Screen y grows downwards, so the lowest point on screen is the one with the largest y.
    double lowest = -1e9;
    for (const QPointF& p : mp)
        lowest = std::max(lowest, p.y());
    EXPECT_DOUBLE_EQ(lowest, 294.0);

    // Silence: the centre line, no division by the zero peak.
    const QVector<float> zeros(5000, 0.0f);
    for (const QPointF& p : QALWaveformPainter::points(rect, zeros.constData(), zeros.size()))
        ASSERT_DOUBLE_EQ(p.y(), 152.0);
}

TEST(Waveform, PictureReachesTheRightEdge)
{
    // One second of signal at the size whose plot runs from x = 40 to x = 784, which is where the
    // pixel counts below look.
    const QALChartPicture pic = QALWaveformChart::picture(inputOf(testSignal(96000, 1.0)), QSize(800, 324));
    const QImage image = renderChartPicture(pic);
    savePng(image, QStringLiteral("waveform_tile_1s"));
    // Blue in the last two pixel columns before the right edge (784).
    EXPECT_GT(countPixels(image, QRect(782, 10, 2, 285), isBlue), 0);
    EXPECT_GT(countPixels(image, QRect(40, 10, 2, 285), isBlue), 0);
    const QStringList t = pic.textList();
    // The first text is the top level label. The expected number is computed from the peak of the
    // same signal, in decibels plus the 131.5 offset, so it need not be changed when the test
    // signal is.
    EXPECT_EQ(t.first(), QString::number(qRound64(20 * std::log10(QALWaveformPainter::peak(
                                                           inputOf(testSignal(96000, 1.0)).samples.constData(), 96000)) +
                                                  131.5)));
    EXPECT_TRUE(t.contains(QStringLiteral("1.0")));
    EXPECT_EQ(t.last(), QStringLiteral("s"));
}

// Slices and views that leave nothing sensible to scale. The 50 x 30 view at the end is smaller
// than the plot's own margins, 40 + 16 pixels across and 10 + 30 down, so no rectangle is left to
// draw in.
TEST(Waveform, DegenerateSlices)
{
    // Nothing read: the grid without levels and "no data", or nothing
    // extra while the slice is still being read.
    QALChartPicture none = QALWaveformChart::picture(inputOf({}), QSize(800, 800));
    EXPECT_TRUE(none.polylines.isEmpty());
    // Seven level lines and the eleven time lines of a one second axis; the grid does not depend
    // on having samples.
    EXPECT_EQ(none.lines.size(), 7 + 11);
    EXPECT_TRUE(none.textList().contains(QStringLiteral("暂无数据")));
    QALWaveformInput pending = inputOf({});
    // The same empty input, but marked as still being read: an unfinished read must not be
    // reported as missing data.
    pending.pending = true;
    EXPECT_FALSE(QALWaveformChart::picture(pending, QSize(800, 800)).textList().contains(QStringLiteral("暂无数据")));

    // One sample: only the message (second generation); drawn by the first.
    const QALChartPicture one = QALWaveformChart::picture(inputOf({0.5f}), QSize(800, 800));
    EXPECT_EQ(one.textList(), QStringList{QStringLiteral("采样点数过少，无法绘制波形")});
    EXPECT_TRUE(one.lines.isEmpty());
    // The first generation has no lower limit on the number of samples, so the single sample still
    // makes one polyline.
    EXPECT_EQ(QALWaveformChart::picture(inputOf({0.5f}, true), QSize(800, 800)).polylines.size(), 1);

    // Silence: centre line and minus-infinity labels.
    const QALChartPicture quiet = QALWaveformChart::picture(inputOf(QVector<float>(9600, 0.0f)), QSize(800, 800));
    ASSERT_EQ(quiet.polylines.size(), 1);
    // The texts are in drawing order: seven level labels come first and the time marks start at
    // index 7. The widget tests below rely on that order.
    EXPECT_EQ(quiet.textList().mid(0, 7).join(' '), QStringLiteral("-∞ -∞ -∞ -∞ -∞ -∞ -∞"));
    savePng(renderChartPicture(quiet), QStringLiteral("waveform_silence"));

    // Too small a view: nothing, no crash.
    EXPECT_TRUE(QALWaveformChart::picture(inputOf({1.0f, 2.0f}), QSize(50, 30)).lines.isEmpty());
}

// Gives each test a folder with F.wav, 2.5 s of signal at 96000 samples per second, for the
// records to load.
class WaveformRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sample cache is a single shared instance and outlives a test, so it is emptied
        // first; otherwise a slice kept from an earlier test could answer for this one's file.
        QALChartCache<QVector<float>>::instance().clear();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // wave file.
        ASSERT_TRUE(testsupport::writeFile(dir.file("F.wav"), floatWav(testSignal(96000, 2.5), 96000)));
    }
    testsupport::TempDir dir;
};

TEST_F(WaveformRecord, WidgetReadsOffThreadAndFollowsTheMode)
{
    QALDataImageV1 record(QStringLiteral("F"), dir.path(), dir.path(), QALDataFileType::video);
    record.scenarioMode.set(QALScenarioSceneModeType::power);
    QALWaveFormAtlas widget(record);
    // The widget's picture is compared with the exported image pixel for pixel further down, so it
    // needs the size the export uses.
    widget.resize(800, 800);
    // Samples are read on another thread. Until this returns, the picture may still be the one
    // without a curve.
    widget.waitForLoaded();
    ASSERT_EQ(widget.picture().polylines.size(), 1);
    EXPECT_TRUE(widget.picture().textList().contains(QStringLiteral("1.0")));
    const QImage exported = qalRenderWaveformChart(record);
    // Export and widget reach their pictures separately, one from the record alone and one from
    // its loaded state; equal images show that both use the same slice and axes.
    EXPECT_EQ(exported, renderChartPicture(widget.picture()));
    savePng(exported, QStringLiteral("waveform_800"));

    QALWaveformChart::waveDurationMode().set(1); // one mains period of 50 Hz
    widget.waitForLoaded();
    // Skips the seven level labels. One period of 50 Hz is 0.02 s, which has three time marks.
    EXPECT_EQ(widget.picture().textList().mid(7, 3).join(' '), QStringLiteral("0.00 0.01 0.02"));
    // The spectrogram's mode is a separate one.
    EXPECT_EQ(QALSpectrogramPainter::spectrogramDurationMode().get(), 0);
    widget.resize(700, 324);
    savePng(widget.grab().toImage(), QStringLiteral("waveform_tile_1T"));

    record.playProgressValue.set(0.8);
    widget.waitForLoaded();
    // One period holds 0.02 * 96000 = 1920 samples. The plot is 700 - 40 - 16 = 644 pixels wide,
    // so two points per column give 1288, and moving the play position must not change that count.
    EXPECT_EQ(widget.picture().polylines[0].points.size(), 1920 > 2 * 644 ? 2 * 644 : 1920);
    // The mode is static and would otherwise carry over into tests that expect 0 at their start.
    QALWaveformChart::waveDurationMode().set(0);
}

TEST_F(WaveformRecord, FirstGenerationReadsOneSecond)
{
    // The first-generation record takes its sound from wav/single.wav instead of F.wav. The file
    // lasts 2 s, so an axis ending at 1.0 shows that only one second of it is used.
    ASSERT_TRUE(testsupport::writeFile(dir.file("wav/single.wav"), floatWav(testSignal(96000, 2.0), 96000)));
    QALDataImageV0 record(QStringLiteral("M1"), dir.path(), dir.path(), QALDeviceType::firstGeneration,
                          QALDataFileType::image);
    QALWaveFormAtlasV0 widget(record);
    widget.resize(800, 800);
    widget.waitForLoaded();
    ASSERT_EQ(widget.picture().polylines.size(), 1);
    EXPECT_EQ(widget.picture().textList().mid(7, 11).join(' '),
              QStringLiteral("0.0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1.0"));
    // The screen draws what the export draws, first-generation axes included.
    const QImage exported = qalRenderWaveformChart(record);
    EXPECT_EQ(exported, renderChartPicture(widget.picture()));
    savePng(exported, QStringLiteral("waveform_v0_800"));

    // A folder that does not exist: loading has to come to an end all the same, and the widget
    // then says there is no data instead of staying in its pending state.
    QALDataImageV0 missing(QStringLiteral("M2"), dir.file("nowhere"), dir.file("nowhere"),
                           QALDeviceType::firstGeneration, QALDataFileType::image);
    QALWaveFormAtlasV0 empty(missing);
    empty.resize(800, 400);
    empty.waitForLoaded();
    EXPECT_TRUE(empty.picture().polylines.isEmpty());
    EXPECT_TRUE(empty.picture().textList().contains(QStringLiteral("暂无数据")));
}

namespace {

// Picks entry `value` of the duration menu once it is open.
void chooseFromOpenMenu(int value, bool* found)
{
    // Call this before the click that opens the menu. The click does not return until the menu has
    // closed, so the choice has to be queued and run from the menu's own event loop. The pointer
    // must stay valid until the timer has fired.
    QTimer::singleShot(0, [value, found] {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup)
            return;
        for (QALDurationMenuItem* item : popup->findChildren<QALDurationMenuItem*>()) {
            if (item->value() == value) {
                *found = true;
                QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
                return;
            }
        }
        // Without a matching entry the menu is closed by hand, as the click that opened it would
        // otherwise never return.
        popup->close();
    });
}

} // namespace

TEST_F(WaveformRecord, RightClickMenuSetsTheModeInThePowerSceneOnly)
{
    QALDataImageV1 record(QStringLiteral("F"), dir.path(), dir.path(), QALDataFileType::image);
    QALWaveFormAtlas widget(record);
    widget.resize(700, 324);
    widget.show();

    // Not the power scene: no menu, the mode stays.
    bool found = false;
    chooseFromOpenMenu(3, &found); // closes a menu that should not be there
    QTest::mouseClick(&widget, Qt::RightButton, {}, QPoint(100, 100));
    // No menu means no nested event loop, so the queued choice may still be waiting. It has to run
    // now, or it could act on the menu opened in the second half of the test.
    QCoreApplication::processEvents();
    EXPECT_FALSE(found);
    EXPECT_EQ(QALWaveformChart::waveDurationMode().get(), 0);

    record.scenarioMode.set(QALScenarioSceneModeType::power);
    chooseFromOpenMenu(3, &found);
    QTest::mouseClick(&widget, Qt::RightButton, {}, QPoint(100, 100));
    // Checked without processing events first: by the time the click returns, the menu has been
    // open, used and closed.
    EXPECT_TRUE(found);
    // The menu entry's value is stored as the mode itself; mode 3 stands for the five periods
    // checked below.
    EXPECT_EQ(QALWaveformChart::waveDurationMode().get(), 3);
    EXPECT_EQ(QALSpectrogramPainter::spectrogramDurationMode().get(), 0);
    widget.waitForLoaded();
    // Five periods of 50 Hz.
    EXPECT_EQ(widget.picture().textList().mid(7, 5).join(' '), QStringLiteral("0.00 0.03 0.05 0.08 0.10"));
    QALWaveformChart::waveDurationMode().set(0);
}

// The charts' debug lines say why a card shows no curve yet.
TEST_F(WaveformRecord, ChartWidgetsLogWhyNoCurveIsDrawn)
{
    LogCapture log;
    QALDataImageV1 spectra(QStringLiteral("F"), dir.path(), dir.path(), QALDataFileType::image);
    QALFFTWidget fft(spectra);
    fft.resize(700, 324);
    // Asked for at once, without waiting, so there is no spectrum yet. The widget is never shown,
    // so painting adds no log lines and the counts of one below belong to this call.
    EXPECT_TRUE(fft.picture().polylines.isEmpty());
    EXPECT_EQ(log.count(QStringLiteral("FFT图谱重绘制")), 1);
    EXPECT_EQ(log.count(QStringLiteral("计算FFT中")), 1);

    // Pairs the content of a wave file with the log line it must lead to. No samples at all reads
    // as still computing, while a single one is reported as too few, with the slice's duration and
    // the count.
    const std::pair<QVector<float>, const char*> cases[] = {
        {{}, "计算waveform中"},
        {{0.5F}, "采样点数过少: duration=0:00:00.020000, 点数=1"},
    };
    for (const auto& [samples, line] : cases) {
        // A folder of its own for each case, because F.wav in the fixture's folder holds the long
        // signal.
        testsupport::TempDir one;
        ASSERT_TRUE(testsupport::writeFile(one.file("F.wav"), floatWav(samples, 96000)));
        QALDataImageV1 record(QStringLiteral("F"), one.path(), one.path(), QALDataFileType::video);
        record.scenarioMode.set(QALScenarioSceneModeType::power);
        // Set before the widget exists, so its first load is already one period long: the 20 ms in
        // the expected line.
        QALWaveformChart::waveDurationMode().set(1);
        QALWaveFormAtlas widget(record);
        widget.resize(800, 400);
        widget.waitForLoaded();
        (void)widget.picture();
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line << "\n" << log.lines().join('\n').toStdString();
        QALWaveformChart::waveDurationMode().set(0);
    }
}
