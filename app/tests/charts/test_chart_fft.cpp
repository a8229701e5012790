/*
 * Checks the spectrum line chart step by step: the axis chosen for a sample rate, the tick text,
 * the conversion of magnitudes to points, the assembled picture, and then the widgets and exports
 * that use them. The early tests pass a plain QALFFTInput (magnitudes and card type), so they need
 * no record. The later ones set values on a record and read widget.picture() straight afterwards,
 * with no event loop run in between. The PNG files are there to be looked at; passing depends on
 * points, texts and pixel counts.
 */
#include "chart_fixture.h"

#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "charts/qal_chart_export.h"
#include "pages/workpage/report/card/atlas/qal_atlas_fft.h"

#include <gtest/gtest.h>

using namespace charts_test;
using Card = QALAcquisitionCardSamplesType;

TEST(FFTChart, AxisPerCardMode)
{
    struct Row {
        int rate, half, max, interval;
    };
    // The axis end is not simply half the rate. 208000 has a half rate of 104000 but ends at
    // 100000, in ten intervals of 10000. 44100 gets the 96000 axis although its half rate is
    // 22050.
    for (const Row& r : {Row{96000, 48000, 48000, 6000}, Row{192000, 96000, 96000, 12000},
                         Row{208000, 104000, 100000, 10000}, Row{44100, 22050, 96000, 12000}}) {
        const QALFFTAxis a = QALFFTChart::axisFor(r.rate);
        EXPECT_EQ(a.halfRate, r.half) << r.rate;
        EXPECT_EQ(a.axisMax, r.max) << r.rate;
        EXPECT_EQ(a.interval, r.interval) << r.rate;
    }
}

TEST(FFTChart, TickLabels)
{
    struct Row {
        int hz;
        const char* text;
    };
    // The decimal appears where the value needs it: 6000 gives 6k, 1500 gives 1.5k, and 12340
    // (12.34 thousand) is shortened to 12.3k. 999 and 1000 lie on the two sides of the switch to
    // k.
    for (const Row& r : {Row{0, "0"}, Row{999, "999"}, Row{1000, "1k"}, Row{1500, "1.5k"}, Row{6000, "6k"},
                         Row{48000, "48k"}, Row{100000, "100k"}, Row{12340, "12.3k"}})
        EXPECT_EQ(QALFFTChart::tickLabel(r.hz), QString::fromLatin1(r.text)) << r.hz;
}

TEST(FFTChart, PointsSpacedByRateOverBlockLength)
{
    // 96 kHz, blocks of 1024: 513 bins, the last at exactly half the rate.
    QALFFTInput in{QVector<double>(513, 1.0), Card::k96000};
    // Bins are 96000 / 1024 = 93.75 Hz apart, so bin 512 lands on 48000. The level is 20
    // log10(magnitude) + 131.5, which makes magnitude 1 read 131.5.
    QVector<QPointF> pts = QALFFTChart::points(in);
    ASSERT_EQ(pts.size(), 513);
    EXPECT_DOUBLE_EQ(pts[1].x(), 93.75);
    EXPECT_DOUBLE_EQ(pts.last().x(), 48000.0);
    EXPECT_DOUBLE_EQ(pts[0].y(), 131.5);

    in = {QVector<double>(1025, 1.0), Card::k192000};
    pts = QALFFTChart::points(in);
    ASSERT_EQ(pts.size(), 1025);
    EXPECT_DOUBLE_EQ(pts.last().x(), 96000.0);

    // 208 kHz keeps 1000 bins 100 Hz apart: all inside the 100 kHz axis.
    in = {QVector<double>(1000, 1.0), Card::k208000};
    pts = QALFFTChart::points(in);
    ASSERT_EQ(pts.size(), 1000);
    EXPECT_DOUBLE_EQ(pts[1].x(), 100.0);
    EXPECT_DOUBLE_EQ(pts.last().x(), 99900.0);

    // A longer list than the card gives never runs past the axis.
    in = {QVector<double>(1041, 1.0), Card::k208000};
    // At 100 Hz a bin, the last of 1041 bins would lie at 104000, beyond the end of the axis.
    EXPECT_LE(QALFFTChart::points(in).last().x(), 100000.0);
}

TEST(FFTChart, LevelsFloorAtMinus28_5)
{
    // 1e-8 is exactly on the floor: 20 x -8 + 131.5 = -28.5. 1e-9 would come to -48.5, and 0 and
    // -3 have no usable logarithm, so these are held at the floor too. The bins stay in the list,
    // which keeps the later ones at their frequencies.
    QALFFTInput in{{1e-8, 0.0, 1.0, 1e-9, -3.0, 10.0}, Card::k96000};
    const QVector<QPointF> pts = QALFFTChart::points(in);
    ASSERT_EQ(pts.size(), 6);
    EXPECT_DOUBLE_EQ(pts[0].y(), -28.5);
    EXPECT_DOUBLE_EQ(pts[1].y(), -28.5);
    EXPECT_DOUBLE_EQ(pts[2].y(), 131.5);
    EXPECT_DOUBLE_EQ(pts[3].y(), -28.5);
    EXPECT_DOUBLE_EQ(pts[4].y(), -28.5);
    EXPECT_DOUBLE_EQ(pts[5].y(), 151.5);

    const QALFFTLevelAxis axis = QALFFTChart::levelAxis(pts);
    EXPECT_LE(axis.min, -28.5);
    EXPECT_GE(axis.max, 151.5);
    EXPECT_DOUBLE_EQ(axis.step, 50.0);
}

TEST(FFTChart, PictureHasTicksAndTheBlueLine)
{
    QVector<double> spectrum(513);
    for (int i = 0; i < 513; ++i)
        spectrum[i] = 1e-3 * (1.0 + 0.5 * std::sin(i * 0.05)) / (1.0 + i * 0.01);
    const QALChartPicture pic = QALFFTChart::picture({spectrum, Card::k96000}, {QSize(800, 800)});
    for (const char* t : {"0", "6k", "12k", "18k", "24k", "30k", "36k", "42k", "48k"})
        EXPECT_TRUE(pic.textList().contains(QString::fromLatin1(t))) << t;
    ASSERT_EQ(pic.polylines.size(), 1);
    EXPECT_EQ(pic.polylines[0].color, QColor(0x00, 0x7A, 0xFF));
    EXPECT_DOUBLE_EQ(pic.polylines[0].width, 2.0);
    // The last bin lies on the 48k grid line (the eighth vertical line).
    EXPECT_DOUBLE_EQ(pic.polylines[0].points.last().x(), pic.lines[7].line.x1());
    const QImage image = renderChartPicture(pic);
    savePng(image, QStringLiteral("fft_96k_800"));
    EXPECT_GT(countPixels(image, image.rect(), isBlue), 500);
    // The line stays inside the plot: nothing blue right of the last point.
    const int lastX = int(std::ceil(pic.polylines[0].points.last().x())) + 2;
    // The margin of 2 covers half of the 2 pixel pen and its smoothed edge.
    EXPECT_EQ(countPixels(image, QRect(lastX, 0, 800 - lastX, 800), isBlue), 0);
}

TEST(FFTChart, EmptyDrawsAxesAndNoData)
{
    // A spectrum whose one value is NaN counts as no data, just like an empty list.
    for (const QVector<double>& s : {QVector<double>{}, QVector<double>{std::nan("")}}) {
        const QALChartPicture pic = QALFFTChart::picture({s, Card::k96000}, {QSize(800, 800)});
        EXPECT_TRUE(pic.polylines.isEmpty());
        EXPECT_TRUE(pic.textList().contains(QStringLiteral("暂无数据")));
        EXPECT_TRUE(pic.textList().contains(QStringLiteral("48k")));
        EXPECT_FALSE(pic.lines.isEmpty());
        const QImage image = renderChartPicture(pic);
        EXPECT_EQ(countPixels(image, image.rect(), isBlue), 0);
    }
    // Too small to hold a plot: an empty picture, no crash.
    EXPECT_TRUE(QALFFTChart::picture({{1.0, 2.0}, Card::k96000}, {QSize(20, 10)}).polylines.isEmpty());
}

TEST(FFTChart, WidgetDrawsFirstSpectrumAndFollowsTheRecord)
{
    testsupport::TempDir dir;
    QALDataImageV1 record(QStringLiteral("F"), dir.path(), dir.path(), QALDataFileType::image);
    QALFFTWidget widget(record);
    widget.resize(700, 324);
    EXPECT_TRUE(widget.picture().polylines.isEmpty());

    record.fftDataList.set({QVector<double>(513, 1.0), QVector<double>(513, 100.0)});
    ASSERT_EQ(widget.picture().polylines.size(), 1);
    EXPECT_EQ(widget.picture().polylines[0].points.size(), 513);
    // Only the first spectrum: a flat line at 131.5 dB.
    const auto& pts = widget.picture().polylines[0].points;
    // The second spectrum would lie at 171.5 dB. Both ends being level shows that the two lists
    // are not mixed.
    EXPECT_DOUBLE_EQ(pts.first().y(), pts.last().y());
    EXPECT_EQ(QALFFTChart::input(record).spectrum.first(), 1.0);

    record.cardMode.set(Card::k192000);
    EXPECT_TRUE(widget.picture().textList().contains(QStringLiteral("96k")));
    savePng(widget.grab().toImage(), QStringLiteral("fft_widget_tile"));
}

TEST(FFTChart, FirstGenerationExport)
{
    testsupport::TempDir dir;
    QALDataImageV0 record(QStringLiteral("M1"), dir.path(), dir.path(), QALDeviceType::firstGeneration,
                          QALDataFileType::image);
    QImage empty = qalRenderFFTChart(record);
    EXPECT_EQ(empty.size(), QSize(800, 800));
    EXPECT_EQ(countPixels(empty, empty.rect(), isBlue), 0);

    QVector<double> s(513);
    for (int i = 0; i < 513; ++i)
        s[i] = 1e-2 / (1 + i);
    record.fftDataList.set({s});
    QALFFTWidgetV0 widget(record);
    widget.resize(800, 800);
    const QImage fromExport = qalRenderFFTChart(record);
    EXPECT_GT(countPixels(fromExport, fromExport.rect(), isBlue), 500);
    // Points are in canvas pixels, so they can be compared because the widget was resized to the
    // same 800 x 800.
    EXPECT_EQ(widget.picture().polylines[0].points, QALFFTChart::picture(QALFFTChart::input(record), {QSize(800, 800)}).polylines[0].points);
    savePng(fromExport, QStringLiteral("fft_v0_800"));
}
