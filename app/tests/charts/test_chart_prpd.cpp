/*
 * Checks the chart that places ten mains cycles of values over one another by phase.
 * QALPRPDPainter takes the values, a linear peak and the mains frequency: the peak sets the level
 * axis, while the values give each dot its column and its height relative to the frame maximum.
 * The tests first fix the labels and axis lines, then the dot positions, the thinning of small
 * dots and the frames that count as no data. The last test feeds records of both generations
 * through the widgets and the export.
 */
#include "chart_fixture.h"

#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "charts/qal_chart_export.h"
#include "pages/workpage/report/card/atlas/qal_atlas_prpd.h"

#include <gtest/gtest.h>

using namespace charts_test;
using Freq = QALScenarioScenePowerFrequencyType;

namespace {

// The level of a linear peak, as the chart computes it.
double peakFor(double db) { return std::pow(10.0, (db - 131.5) / 20.0); }

// Depends on the order in which the painter adds its texts: phase labels from 0° to 360° in steps
// of 30° make thirteen, so the levels start at index 13. A text added earlier in the picture would
// shift this slice.
QStringList levelLabels(const QALChartPicture& pic)
{
    // The six level labels follow the thirteen phase labels.
    QStringList all = pic.textList();
    return all.mid(13, 6);
}

} // namespace

TEST(PRPDChart, AxisTopAndLevelLabels)
{
    struct Row {
        double a, top;
        const char* labels;
    };
    // The rows fit a top of 10 x (floor(a / 10) + 2): 47.3 gives 60, 50.0 already gives 70, and
    // -28.5 gives 10 x (-3 + 2) = -10. The labels split the top into five equal steps, so 70 is
    // labelled every 14, and a negative top counts downwards from 0. The value list is empty here,
    // which shows that the peak alone sets the axis.
    for (const Row& r : {Row{47.3, 60, "0 12 24 36 48 60"}, Row{50.0, 70, "0 14 28 42 56 70"},
                         Row{59.9, 70, "0 14 28 42 56 70"}, Row{-28.5, -10, "0 -2 -4 -6 -8 -10"},
                         Row{-3.0, 10, "0 2 4 6 8 10"}}) {
        EXPECT_DOUBLE_EQ(QALPRPDPainter::axisTop(r.a), r.top) << r.a;
        const QALChartPicture pic = QALPRPDPainter({{}, peakFor(r.a), Freq::f50}).picture(QSize(800, 324));
        EXPECT_EQ(levelLabels(pic).join(' '), QString::fromLatin1(r.labels)) << r.a;
    }
    // A peak at or below 1e-8 (and 0) reads -28.5 dB.
    const QALChartPicture pic = QALPRPDPainter({{}, 0.0, Freq::f50}).picture(QSize(800, 324));
    EXPECT_EQ(levelLabels(pic).join(' '), QStringLiteral("0 -2 -4 -6 -8 -10"));
}

TEST(PRPDChart, PhaseLabelsAndAxes)
{
    const QALChartPicture pic = QALPRPDPainter({{}, 1.0, Freq::f50}).picture(QSize(800, 324));
    ASSERT_GE(pic.texts.size(), 13);
    EXPECT_EQ(pic.texts[0].text, QStringLiteral("0°"));
    EXPECT_EQ(pic.texts[12].text, QStringLiteral("360°"));
    // At W - 26, or as far left as it takes to fit.
    EXPECT_LE(pic.texts[12].topLeft.x(), 800 - 26.0);
    EXPECT_GT(pic.texts[12].topLeft.x(), 800 - 50.0);
    // Phase columns span W - 56 = 744 pixels from x = 40, and a label starts 10 pixels left of its
    // column. Label 11 is therefore at 30 + 11 x 62 = 712.
    EXPECT_DOUBLE_EQ(pic.texts[11].topLeft.x(), 30 + 11 * (800 - 56) / 12.0);
    EXPECT_DOUBLE_EQ(pic.texts[12].topLeft.y(), 324 - 28.0);
    ASSERT_EQ(pic.lines.size(), 2);
    EXPECT_EQ(pic.lines[0].line, QLineF(40, 295, 784, 295));
    EXPECT_EQ(pic.lines[1].line, QLineF(38, 295, 38, 5));
}

TEST(PRPDChart, DotsSitInTheirPhaseColumnAndTheMaximumIsDrawn)
{
    // Both frequencies work out to 12000 points a second: 240 x 50 and 200 x 60. A quarter cycle
    // is j = 60 or j = 50, and both give x = 40 + 186 = 226.
    for (Freq f : {Freq::f50, Freq::f60}) {
        const int P = QALPRPDPainter::pointsPerCycle(f);
        EXPECT_EQ(P, f == Freq::f50 ? 240 : 200);
        QVector<double> v(10 * P, 0.0);
        const int j = P / 4; // 90 degrees
        // The two values share a phase but lie in different cycles, so they must share an x. The
        // maximum comes first in the list, and the checks below rely on it being dots[0].
        v[3 * P + j] = 0.5;   // the frame maximum
        v[5 * P + j] = 0.25;
        const QSize size(800, 324);
        // The level comes from the peak passed in, not from the values: 0.5 taken as a peak would
        // read about 125.5 dB, yet the highest dot is placed for 47.3 dB.
        QALChartPicture pic = QALPRPDPainter({v, peakFor(47.3), f}).picture(size);
        // Zeros sit on the base line, one in ten of them drawn; keep the two
        // values above it.
        pic.dots.erase(std::remove_if(pic.dots.begin(), pic.dots.end(),
                                      [](const QPointF& d) { return d.y() > 324 - 30 - 3; }),
                       pic.dots.end());
        ASSERT_EQ(pic.dots.size(), 2) << P;
        const double x = 40.0 + j * (800 - 56.0) / P;
        for (const QPointF& d : pic.dots)
            EXPECT_DOUBLE_EQ(d.x(), x);
        // Maximum: d = H, y = H - 30 - H x a / T.
        EXPECT_NEAR(pic.dots[0].y(), 324 - 30 - 324 * 47.3 / 60.0, 1e-9);
        EXPECT_FALSE(pic.textList().contains(QStringLiteral("暂无数据")));

        const QImage image = renderChartPicture(pic);
        EXPECT_TRUE(isBlue(image.pixel(int(x), int(pic.dots[0].y()))));
        EXPECT_TRUE(isBlue(image.pixel(int(x), int(pic.dots[1].y()))));
        // Nothing blue above the base line outside that column.
        EXPECT_EQ(countPixels(image, QRect(0, 0, int(x) - 4, 324 - 36), isBlue), 0);
        // With x = 226 the two areas end at column 221 and start at 231, leaving room for the
        // width of the dots. The area may run past the right edge because countPixels clips it to
        // the image.
        EXPECT_EQ(countPixels(image, QRect(int(x) + 5, 0, 800, 324 - 36), isBlue), 0);
    }
}

TEST(PRPDChart, SmallDotsThinnedOneInTenAndTheSameEveryTime)
{
    const int P = 240;
    QVector<double> v(10 * P, 1.0);
    v[0] = 1000.0; // others are at 1/1000 of the maximum: well under 3 px
    const QALPRPDInput in{v, peakFor(60), Freq::f50};
    // Painting the same input twice must drop the same dots, otherwise the widget and the export
    // of one record would differ. keepSmallDot decides from the index of the value.
    const QALChartPicture a = QALPRPDPainter(in).picture(QSize(800, 324));
    const QALChartPicture b = QALPRPDPainter(in).picture(QSize(800, 324));
    EXPECT_EQ(a.dots, b.dots);
    // About one in ten of 2399 small dots, plus the maximum.
    EXPECT_GT(a.dots.size(), 180);
    EXPECT_LT(a.dots.size(), 300);
    int kept = 0;
    for (int i = 0; i < 32767; ++i)
        kept += QALPRPDPainter::keepSmallDot(i) ? 1 : 0;
    // One in ten of 32767 indexes is about 3277. The tolerance allows for an uneven choice, but
    // not for another rate.
    EXPECT_NEAR(kept, 3277, 200);
}

TEST(PRPDChart, EmptyShortOrSilentFramesDrawAxesOnly)
{
    // Ten cycles of 240 need 2400 values, so 2399 is one too few. The other frames are long enough
    // but hold nothing above zero. The peak is 0.1 in each case, so a valid peak does not make up
    // for missing values.
    const QVector<QVector<double>> cases = {{}, QVector<double>(2399, 0.5), QVector<double>(2400, 0.0),
                                            QVector<double>(2400, std::nan(""))};
    for (const QVector<double>& v : cases) {
        const QALChartPicture pic = QALPRPDPainter({v, 0.1, Freq::f50}).picture(QSize(800, 800));
        EXPECT_TRUE(pic.dots.isEmpty()) << v.size();
        EXPECT_EQ(pic.lines.size(), 2);
        EXPECT_TRUE(pic.textList().contains(QStringLiteral("暂无数据"))) << v.size();
        EXPECT_TRUE(pic.textList().contains(QStringLiteral("360°")));
    }
    // The 60 Hz chart reads 2000 values; 2000 is enough there.
    QVector<double> v(2000, 0.0);
    v[7] = 1.0;
    const QALChartPicture pic = QALPRPDPainter({v, 0.1, Freq::f60}).picture(QSize(800, 800));
    EXPECT_FALSE(pic.textList().contains(QStringLiteral("暂无数据")));
    EXPECT_EQ(std::count_if(pic.dots.begin(), pic.dots.end(), [](const QPointF& d) { return d.y() < 800 - 33; }), 1);
}

TEST(PRPDChart, WidgetFollowsTheResultAndExportAgrees)
{
    testsupport::TempDir dir;
    QALDataImageV1 record(QStringLiteral("F"), dir.path(), dir.path(), QALDataFileType::video);
    record.scenarioMode.set(QALScenarioSceneModeType::power);
    QALPRPDWidget widget(record);
    widget.resize(800, 800);
    EXPECT_TRUE(widget.picture().dots.isEmpty());

    QVector<double> v(2400);
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 240; ++j) {
            const double phase = 2 * M_PI * j / 240.0;
            const double envelope = std::max(0.0, std::sin(phase)) + 0.6 * std::max(0.0, -std::sin(phase));
            // Gives a tall hump around 90° and a lower one, at 0.6 of its height, around 270°. The
            // factor runs from 0.3 to 1, so the cycles differ and no value is negative.
            v[i * 240 + j] = envelope * (0.3 + 0.7 * std::abs(std::sin(i * 7.1 + j * 0.37)));
        }
    record.prpdData.set(QALPRPDDataType(v, 0, 0, 0, peakFor(52.4)));
    EXPECT_FALSE(widget.picture().dots.isEmpty());
    const QImage shown = widget.grab().toImage();
    const QImage exported = qalRenderPRPDChart(record);
    // Dot positions depend on the canvas size, so the painter is given the size the widget was
    // resized to.
    EXPECT_EQ(widget.picture().dots, QALPRPDPainter(QALPRPDPainter::input(record)).picture(QSize(800, 800)).dots);
    savePng(exported, QStringLiteral("prpd_800"));
    savePng(shown, QStringLiteral("prpd_widget"));

    QALDataImageV0 v0(QStringLiteral("M1"), dir.path(), dir.path(), QALDeviceType::firstGeneration,
                      QALDataFileType::image);
    v0.powerACFrequency.set(Freq::f60);
    // 2000 values are exactly ten cycles of 200. The data was built for 240 columns, so value 200
    // now starts the second cycle and the humps smear; the checks ask just for dots and an image
    // size.
    v0.prpdData.set(QALPRPDDataType(v.mid(0, 2000), 0, 0, 0, peakFor(47.3)));
    QALPRPDWidgetV0 w0(v0);
    w0.resize(700, 324);
    EXPECT_FALSE(w0.picture().dots.isEmpty());
    savePng(w0.grab().toImage(), QStringLiteral("prpd_v0_tile"));
    EXPECT_EQ(qalRenderPRPDChart(v0).size(), QSize(800, 800));
}
