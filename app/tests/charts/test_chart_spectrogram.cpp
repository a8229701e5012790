/*
 * Checks the spectrogram from its scales to the finished widget: time steps and labels, frequency
 * labels, colours, the band image, the picture, and the duration menu. QALSpectrogramPainter turns
 * spectra into an image with one column per spectrum and one row per bin, then places it between
 * the axes. The second generation widget loads in the background, so its tests call
 * waitForLoaded() after a change of mode or scene before they read the picture. Computed images
 * are kept in a shared cache and the duration mode is a shared setting, so the fixture clears the
 * first and the test that changes the second puts it back.
 */
#include "chart_fixture.h"

#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/qal_data_tools.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "charts/qal_chart_export.h"
#include "charts/qal_coordinate_painter.h"
#include "pages/workpage/report/card/atlas/qal_atlas_spectrogram_v0.h"
#include "pages/workpage/report/card/atlas/qal_chart_duration_menu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace charts_test;
using Card = QALAcquisitionCardSamplesType;

TEST(Spectrogram, TimeStep)
{
    struct Row {
        double t, step;
    };
    // The lengths 1, 2, 4, 10 and 20 come to exactly ten steps and still belong to the finer step.
    // Just past such a limit the step grows, as 1.01 moves from 0.1 to 0.2, which keeps the number
    // of labels small.
    for (const Row& r : {Row{0.02, 0.1}, Row{1.0, 0.1}, Row{1.01, 0.2}, Row{2.0, 0.2}, Row{4.0, 0.4}, Row{4.5, 1.0},
                         Row{10.0, 1.0}, Row{20.0, 2.0}, Row{20.5, 5.0}})
        EXPECT_DOUBLE_EQ(QALSpectrogramPainter::getTimeStep(r.t), r.step) << r.t;
}

TEST(Spectrogram, DurationModes)
{
    // Mode 0 is a fixed second; modes 1 to 5 are 1, 2, 5, 10 and 20 mains periods. Rounding to
    // whole milliseconds comes last: at 60 Hz twenty periods are 333, while twenty times the
    // rounded 17 would be 340.
    const int at50[] = {1000, 20, 40, 100, 200, 400};
    const int at60[] = {1000, 17, 33, 83, 167, 333};
    for (int mode = 0; mode <= 5; ++mode) {
        EXPECT_EQ(QALSpectrogramPainter::getSpectrogramDuration(mode, 50).count(), at50[mode]) << mode;
        EXPECT_EQ(QALSpectrogramPainter::getSpectrogramDuration(mode, 60).count(), at60[mode]) << mode;
    }
    // A frequency of 0 falls back to the 50 Hz period, which avoids a division by zero, and an
    // unknown mode falls back to the full second.
    EXPECT_DOUBLE_EQ(QALSpectrogramPainter::getPeriodMs(0), 20.0);
    EXPECT_EQ(QALSpectrogramPainter::getSpectrogramDuration(9, 50).count(), 1000);
}

TEST(Spectrogram, TimeLabels)
{
    struct Row {
        int ms;
        bool v0;
        const char* labels;
    };
    // Labels divide the length evenly and are rounded afterwards. 333 ms in four parts gives
    // 0.08325, 0.1665 and 0.24975, shown as 0.08, 0.17 and 0.25. The first generation row keeps
    // ten parts and one decimal below a second, so 0.989 reads 1.0.
    for (const Row& r :
         {Row{1000, false, "0.0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1.0"}, Row{20, false, "0.00 0.01 0.02"},
          Row{17, false, "0.00 0.01 0.02"}, Row{40, false, "0.00 0.01 0.02 0.03 0.04"},
          Row{333, false, "0.00 0.08 0.17 0.25 0.33"}, Row{2000, false, "0.0 0.2 0.4 0.6 0.8 1.0 1.2 1.4 1.6 1.8 2.0"},
          Row{989, true, "0.0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1.0"}}) {
        EXPECT_EQ(texts(QALSpectrogramPainter::timeLabels(r.ms, r.v0)).join(' '), QString::fromLatin1(r.labels))
            << r.ms;
    }
    EXPECT_EQ(QALSpectrogramPainter::durationMs(93), 989);
    EXPECT_EQ(QALSpectrogramPainter::durationMs(0), 0);
}

// The second generation's time axis is one rule for the spectrogram and the
// waveform grid, down to the lengths that have no slice.
TEST(Spectrogram, TimeAxisIsOneRuleForBothCharts)
{
    struct Row {
        double t;
        const char* labels;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Lengths that are zero, negative or not finite give a single label at position 0. Up to 0.02
    // s there are two parts, above that four, and from 1 s on the count comes from the time step.
    // For 1.1 s the step of 0.2 fits five whole times, so the labels are 0.22 apart and 0.66 reads
    // 0.7. Different positions may share a text, as 0.00525 and 0.0105 both read 0.01.
    for (const Row& r : {Row{0.0, "0.00"}, Row{-0.5, "0.00"}, Row{nan, "0.00"}, Row{inf, "0.00"},
                         Row{0.001, "0.00 0.00 0.00"}, Row{0.02, "0.00 0.01 0.02"}, Row{0.021, "0.00 0.01 0.01 0.02 0.02"},
                         Row{0.999, "0.00 0.25 0.50 0.75 1.00"}, Row{1.0, "0.0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1.0"},
                         Row{1.1, "0.0 0.2 0.4 0.7 0.9 1.1"}, Row{25.0, "0.0 5.0 10.0 15.0 20.0 25.0"}}) {
        SCOPED_TRACE(r.t);
        const QVector<QALChartLabel> axis = QALSpectrogramPainter::timeAxisLabels(r.t);
        EXPECT_EQ(texts(axis).join(' '), QString::fromLatin1(r.labels));
        EXPECT_DOUBLE_EQ(axis.first().position, 0.0);
        EXPECT_DOUBLE_EQ(axis.last().position, axis.size() > 1 ? 1.0 : 0.0);
        EXPECT_EQ(CoordinatePainter::timeMarks(r.t, false), axis);
        // NaN and infinity have no whole number of milliseconds, so lround would give no defined
        // result for them. They are left out of this comparison.
        if (std::isfinite(r.t) && std::abs(r.t) < 100.0) {
            EXPECT_EQ(QALSpectrogramPainter::timeLabels(int(std::lround(r.t * 1000.0)), false),
                      QALSpectrogramPainter::timeAxisLabels(std::lround(r.t * 1000.0) / 1000.0));
        }
    }
    // A length from a damaged file makes no more labels than an axis shows.
    EXPECT_EQ(QALSpectrogramPainter::timeAxisLabels(1e300).size(), 1000);
    // The largest int is about 2147483 seconds, which at a step of 5 would ask for more than
    // 400000 labels.
    EXPECT_EQ(QALSpectrogramPainter::timeLabels(std::numeric_limits<int>::max(), false).size(), 1000);
}

TEST(Spectrogram, FrequencyLabelsFollowTheBinScale)
{
    EXPECT_EQ(texts(QALSpectrogramPainter::frequencyLabels(Card::k96000)).join(' '),
              QStringLiteral("6k 12k 18k 24k 30k 36k 42k 48k"));
    EXPECT_EQ(texts(QALSpectrogramPainter::frequencyLabels(Card::k192000)).join(' '),
              QStringLiteral("12k 24k 36k 48k 60k 72k 84k 96k"));
    // 208 kHz: 1000 bins of 100 Hz, the top edge is 100 kHz.
    const QVector<QALChartLabel> l208 = QALSpectrogramPainter::frequencyLabels(Card::k208000);
    EXPECT_EQ(texts(l208).join(' '), QStringLiteral("12k 24k 36k 48k 60k 72k 84k 96k"));
    // Positions run from 0 at the top edge to 1 at the bottom, so 48k on a 48 kHz axis is at 0.
    // Here 96k lies 4 kHz under the 100 kHz edge, at 0.04.
    EXPECT_DOUBLE_EQ(l208.last().position, 1.0 - 96.0 / 100.0);
    EXPECT_DOUBLE_EQ(QALSpectrogramPainter::frequencyLabels(Card::k96000).last().position, 0.0);
}

TEST(Spectrogram, MagmaColours)
{
    // The gradient has 256 entries, and level x 255 is the position among them. Levels below 0 and
    // NaN take the first entry.
    EXPECT_EQ(getColorFromGradient(0.0), qRgb(0x00, 0x00, 0x04));
    EXPECT_EQ(getColorFromGradient(-1.0), qRgb(0x00, 0x00, 0x04));
    EXPECT_EQ(getColorFromGradient(std::nan("")), qRgb(0x00, 0x00, 0x04));
    EXPECT_EQ(getColorFromGradient(1.0), qRgb(0xFC, 0xFD, 0xBF));
    EXPECT_EQ(getColorFromGradient(64 / 255.0), qRgb(0x51, 0x12, 0x7C));
    EXPECT_EQ(getColorFromGradient(128 / 255.0), qRgb(0xB7, 0x37, 0x79));
    EXPECT_EQ(getColorFromGradient(192 / 255.0), qRgb(0xFC, 0x89, 0x61));
    // Level 0.5: halfway between entries 127 and 128.
    const QRgb mid = getColorFromGradient(0.5), lo = getColorFromGradient(127 / 255.0);
    const QRgb hi = getColorFromGradient(128 / 255.0);
    // The mean of two whole channel values can end in .5, and rounding then moves the result by
    // half a step. The tolerance is just above that.
    EXPECT_NEAR(qRed(mid), (qRed(lo) + qRed(hi)) / 2.0, 0.51);
    EXPECT_NEAR(qGreen(mid), (qGreen(lo) + qGreen(hi)) / 2.0, 0.51);
    EXPECT_NEAR(qBlue(mid), (qBlue(lo) + qBlue(hi)) / 2.0, 0.51);

    EXPECT_DOUBLE_EQ(QALSpectrogramPainter::level(1.0), 0.5);
    EXPECT_DOUBLE_EQ(QALSpectrogramPainter::level(1e12), 1.0);
    EXPECT_DOUBLE_EQ(QALSpectrogramPainter::level(1e-12), 0.0);
    // Zero has no logarithm, but it must still give the lowest level.
    EXPECT_DOUBLE_EQ(QALSpectrogramPainter::level(0.0), 0.0);
}

TEST(Spectrogram, BandImageBinZeroAtTheBottom)
{
    // Two columns of three bins: magnitudes spanning the whole colour range.
    const QALSpectrogramData d = QALSpectrogramPainter::bandImage({{1e12, 1.0, 0.0}, {0.0, 1e-3, 1e20}});
    ASSERT_EQ(d.bands.size(), QSize(2, 3));
    // QImage counts rows from the top, so bin b of a column with three bins is in row 2 - b.
    EXPECT_EQ(d.bands.pixel(0, 2), qRgb(0xFC, 0xFD, 0xBF)); // bin 0 of column 0, bottom row
    EXPECT_EQ(d.bands.pixel(0, 0), qRgb(0x00, 0x00, 0x04)); // bin 2, top row
    EXPECT_EQ(d.bands.pixel(1, 0), qRgb(0xFC, 0xFD, 0xBF));
    const QRgb mid = d.bands.pixel(0, 1), exact = getColorFromGradient(0.5);
    EXPECT_NEAR(qRed(mid), qRed(exact), 1);
    EXPECT_NEAR(qGreen(mid), qGreen(exact), 1);
    EXPECT_NEAR(qBlue(mid), qBlue(exact), 1);
    // The fast colour lookup agrees with the formula over the whole range.
    for (double m = 1e-13; m < 1e13; m *= 1.37) {
        const QRgb fast = QALSpectrogramPainter::bandImage({{m}}).bands.pixel(0, 0);
        const QRgb slow = getColorFromGradient(QALSpectrogramPainter::level(m));
        ASSERT_NEAR(qRed(fast), qRed(slow), 1) << m;
        ASSERT_NEAR(qGreen(fast), qGreen(slow), 1) << m;
        ASSERT_NEAR(qBlue(fast), qBlue(slow), 1) << m;
    }
    EXPECT_TRUE(QALSpectrogramPainter::bandImage({}).bands.isNull());
    // One spectrum without bins gives a null image, the same as no spectra at all.
    EXPECT_TRUE(QALSpectrogramPainter::bandImage({{}}).bands.isNull());
}

TEST(Spectrogram, PictureCornersAndEmptyData)
{
    QALSpectrogramInput in;
    in.data = QALSpectrogramPainter::bandImage({{1e12, 1e-12}, {1e-12, 1e12}});
    const QALChartPicture pic = QALSpectrogramPainter(in).picture(QSize(800, 800));
    // The margins take 56 pixels of the width and 40 of the height, so the image covers x from 40
    // to 784 and y from 10 to 770. The pixels read below lie about 5 inside its corners, well
    // within one band each.
    EXPECT_EQ(pic.imageRect, QRectF(40, 10, 744, 760));
    const QImage image = renderChartPicture(pic);
    // Bottom-left: bin 0 of spectrum 0; top-right: bin 1 of spectrum 1.
    EXPECT_EQ(image.pixel(45, 765), qRgb(0xFC, 0xFD, 0xBF));
    EXPECT_EQ(image.pixel(45, 15), qRgb(0x00, 0x00, 0x04));
    EXPECT_EQ(image.pixel(780, 15), qRgb(0xFC, 0xFD, 0xBF));
    EXPECT_EQ(image.pixel(780, 765), qRgb(0x00, 0x00, 0x04));
    // Time label 0.0 at x = 32, the unit at W' + 50.
    const QStringList t = pic.textList();
    EXPECT_TRUE(t.contains(QStringLiteral("48k")));
    EXPECT_EQ(pic.texts.first().topLeft, QPointF(32, 773));
    EXPECT_EQ(pic.texts[11].text, QStringLiteral("s"));
    // W' + 50, moved left as far as it takes to stay inside the canvas.
    EXPECT_LE(pic.texts[11].topLeft.x(), 794);
    EXPECT_GT(pic.texts[11].topLeft.x(), 780);
    // The unit must not touch the last time label. That label starts near 32 + 744 = 776, and 20
    // pixels are allowed for its text.
    EXPECT_LT(pic.texts[10].topLeft.x() + 20, pic.texts[11].topLeft.x());
    EXPECT_EQ(pic.texts[11].topLeft.y(), 773);

    QALSpectrogramInput empty;
    const QALChartPicture none = QALSpectrogramPainter(empty).picture(QSize(800, 800));
    EXPECT_TRUE(none.image.isNull());
    EXPECT_TRUE(none.textList().contains(QStringLiteral("暂无数据")));
    empty.pending = true;
    // While a load is still running the picture leaves out the no-data text, so the user is not
    // told that data is missing before the answer is known.
    EXPECT_FALSE(QALSpectrogramPainter(empty).picture(QSize(800, 800)).textList().contains(QStringLiteral("暂无数据")));
    empty.firstGeneration = true;
    empty.durationMs = 0;
    // A first generation chart with a length of 0 still shows the full one second axis, where the
    // second generation rule gives a single 0.00.
    EXPECT_EQ(QALSpectrogramPainter(empty).picture(QSize(800, 800)).textList().mid(0, 11).join(' '),
              QStringLiteral("0.0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1.0"));
    // 30 pixels are less than the margins alone, so nothing is laid out, labels included.
    EXPECT_TRUE(QALSpectrogramPainter(empty).picture(QSize(30, 30)).texts.isEmpty());
}

class SpectrogramRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cache is one instance for the whole process. Emptying it keeps images computed by an
        // earlier test from standing in for work this one should do.
        QALChartCache<QALSpectrogramData>::instance().clear();
        // The file name matches the record name F used below, which is how the record finds its
        // audio. 2.5 seconds leave enough sound for a one second window at any of the tested
        // settings.
        ASSERT_TRUE(testsupport::writeFile(dir.file("F.wav"), floatWav(testSignal(96000, 2.5), 96000)));
    }
    testsupport::TempDir dir;
};

TEST_F(SpectrogramRecord, WidgetComputesOffThreadAndFollowsTheMode)
{
    QALDataImageV1 record(QStringLiteral("F"), dir.path(), dir.path(), QALDataFileType::image);
    record.playProgressValue.set(0.3);
    QALSpectrogramWidget widget(record);
    widget.resize(800, 800);
    widget.waitForLoaded();
    // The one-second window is the record's own: nothing until it has its spectra.
    EXPECT_TRUE(widget.picture().image.isNull());
    const QALAudioSliceRequest window = QALSpectrogramPainter::sliceRequest(record);
    EXPECT_TRUE(QALSpectrogramPainter::usesRecordSpectra(window));
    // Transforms exactly the window the widget asks for, so the result can be compared pixel by
    // pixel with compute(), which starts from the file.
    record.fftDataList.set(convertFFTwithData(Card::k96000, qalReadAudioSlice(window)));
    const QALChartPicture& pic = widget.picture();
    ASSERT_FALSE(pic.image.isNull());
    // One second at 96 kHz: 93 blocks of 1024 samples, 513 bins; the same
    // picture as reading and transforming the window here.
    EXPECT_EQ(pic.image.size(), QSize(93, 513));
    EXPECT_EQ(pic.image, QALSpectrogramPainter::compute(window).bands);
    savePng(widget.grab().toImage(), QStringLiteral("spectrogram_widget_800"));
    // The export draws the same picture (from the store, not read again).
    const QImage exported = qalRenderSpectrogramChart(record);
    savePng(exported, QStringLiteral("spectrogram_800"));
    EXPECT_EQ(exported, renderChartPicture(widget.picture()));

    // Outside the power scene the mode does not apply.
    QALSpectrogramPainter::spectrogramDurationMode().set(1);
    widget.waitForLoaded();
    EXPECT_EQ(widget.picture().image.width(), 93);

    // The power scene brings the mode set above into effect. The window is then no longer the full
    // second, and the image is computed from the audio file.
    record.scenarioMode.set(QALScenarioSceneModeType::power);
    widget.waitForLoaded();
    // 20 ms: 1920 samples, one block.
    EXPECT_EQ(widget.picture().image.size(), QSize(1, 513));
    EXPECT_EQ(widget.picture().textList().mid(0, 3).join(' '), QStringLiteral("0.00 0.01 0.02"));

    record.powerACFrequency.set(QALScenarioScenePowerFrequencyType::f60);
    QALSpectrogramPainter::spectrogramDurationMode().set(5);
    widget.waitForLoaded();
    // Twenty periods at 60 Hz are 333 ms or 31968 samples, which hold 31 whole blocks. At 50 Hz it
    // would be 400 ms and 37 blocks, so the width also proves that the new frequency was used.
    EXPECT_EQ(widget.picture().image.width(), 333 * 96 / 1024);
    widget.resize(700, 324);
    savePng(widget.grab().toImage(), QStringLiteral("spectrogram_tile_20T"));
    // The mode does not belong to the record or the widget and outlives both, so it is set back to
    // the full second for whatever reads it next.
    QALSpectrogramPainter::spectrogramDurationMode().set(0);
}

TEST_F(SpectrogramRecord, MissingAudioShowsNoData)
{
    QALDataImageV1 record(QStringLiteral("missing"), dir.path(), dir.path(), QALDataFileType::image);
    QALSpectrogramWidget widget(record);
    widget.resize(800, 400);
    // Waiting must also end when there is no file to read. The picture then changes from pending
    // to the no-data text.
    widget.waitForLoaded();
    EXPECT_TRUE(widget.picture().image.isNull());
    EXPECT_TRUE(widget.picture().textList().contains(QStringLiteral("暂无数据")));
}

TEST_F(SpectrogramRecord, FirstGenerationUsesTheRecordSpectra)
{
    QALDataImageV0 record(QStringLiteral("M1"), dir.path(), dir.path(), QALDeviceType::firstGeneration,
                          QALDataFileType::image);
    QALSpectrogramWidgetV0 widget(record);
    widget.resize(800, 800);
    EXPECT_TRUE(widget.picture().textList().contains(QStringLiteral("暂无数据")));
    // No audio file named M1 exists in the folder, so the image can come from nowhere but these
    // spectra. Setting them updates the picture without a wait.
    record.fftDataList.set(convertFFTwithData(Card::k96000, testSignal(96000, 1.0)));
    ASSERT_EQ(widget.picture().image.size(), QSize(93, 513));
    // 93 spectra: 989 ms, eleven labels 0.0 to 1.0; the unit at W' + 44.
    EXPECT_EQ(widget.picture().textList().mid(0, 11).join(' '), QStringLiteral("0.0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1.0"));
    EXPECT_LE(widget.picture().texts[11].topLeft.x(), 744 + 44);
    savePng(qalRenderSpectrogramChart(record), QStringLiteral("spectrogram_v0_800"));
}

TEST(DurationMenu, EntriesInOrderWithTheCurrentMarked)
{
    const QList<QALDurationMenuItem*> items = qalBuildDurationMenuItems(2, 20);
    ASSERT_EQ(items.size(), 6);
    for (int i = 0; i < 6; ++i) {
        // The entry values are the mode numbers 0 to 5, in the order getSpectrogramDuration()
        // takes them.
        EXPECT_EQ(items[i]->value(), i);
        EXPECT_EQ(items[i]->isCurrent(), i == 2);
        EXPECT_EQ(items[i]->sizeHint().height(), 48);
    }
    // No layout has given the item a size, so it takes its own size hint before it is drawn.
    items[2]->resize(items[2]->sizeHint());
    savePng(items[2]->grab().toImage(), QStringLiteral("duration_menu_item_current"));
    // The items are returned without an owner that would delete them, so the caller does it.
    qDeleteAll(items);
}
