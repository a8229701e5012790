/*
 * Checks where the infrared marks (spots, areas, global extremes) land on the form and what they
 * paint, mostly as exact pixel numbers. A test builds a spot, an area or a whole record, gives it
 * to a painter or widget with the form size, frame size and temperature range, and reads back
 * boxes, offsets or pixels. The form shows the frame turned a quarter, so its 576 px width spans
 * 288 frame units and its 768 px height spans 384. Spot widgets share a static position cache,
 * which the spot widget tests empty first.
 */
#include "ir_form_fixture.h"

#include "cfg/qal_config.h"
#include "devices/imager/painter/qal_image_infrared_form_widget.h"
#include "devices/imager/painter/qal_infrared_overlay.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <limits>

using irpages::UnitGuard;

namespace {

// 576 x 768 form over a 384 x 288 frame: 2 px per frame unit.
constexpr double w = 576, h = 768, W = 384, H = 288;

} // namespace

TEST(IrOverlay, LimitTempShow)
{
    // SpotLabelEdgesAndTemperatureField expects °C without setting a unit, so the kelvin set below
    // must not outlast this test.
    UnitGuard guard;
    QALConfig::temperatureUnit().set(QALScenarioIRTempUnitType::c);
    EXPECT_EQ(limitTempShow(701.0, -20, 700), ">700.0°C");
    EXPECT_EQ(limitTempShow(-25.0, -20, 700), "<-20.0°C");
    EXPECT_EQ(limitTempShow(36.54, -20, 700), "36.5°C");
    EXPECT_EQ(limitTempShow(std::numeric_limits<double>::quiet_NaN(), -20, 700), "");
    EXPECT_EQ(limitTempShow(-std::numeric_limits<double>::infinity(), -20, 700), "");
    QALConfig::temperatureUnit().set(QALScenarioIRTempUnitType::k);
    EXPECT_EQ(limitTempShow(25.0, -20, 700), "298.1K");
}

// The name box is centred on the rectangle with its top 36 px above it, and slides sideways only
// as far as the form's edge demands. The first rectangle is centred at x = 10, which would start
// the box at -14, so it starts at 0; the one from 200 to 220 px keeps 210 - 24 = 186. With too
// little room above, the box goes 8 px below the bottom edge: a top at 52 px does this, one at 53
// px does not.
TEST(IrOverlay, AreaNameBoxFollowsTheRectangle)
{
    struct Case {
        // Left and right run from 0 to 288, top and bottom from 0 to 384, as the frame lies once
        // turned.
        QALInfraredRect rect; // frame units
        QALUvcPointAlignment alignment;
        double nameLeft, nameTop;
    };
    // 20 px wide (10 units): the 48 px name box is pushed inside the form.
    const Case cases[] = {
        {{0, 40, 10, 60}, QALUvcPointAlignment::topLeft, 0, 80 - 36},
        {{100, 40, 110, 60}, QALUvcPointAlignment::topCenter, 200 - 14, 80 - 36},
        {{278, 40, 288, 60}, QALUvcPointAlignment::topRight, 576 - 48, 80 - 36},
        {{100, 26, 110, 60}, QALUvcPointAlignment::bottomCenter, 186, 120 + 8},  // top at 52 px
        {{100, 26.5, 110, 60}, QALUvcPointAlignment::topCenter, 186, 53 - 36}, // top at 53 px
    };
    for (const auto& c : cases) {
        QALDataInfraredArea area(c.rect);
        const QALAreaWidget el(area, w, h, W, H, -20, 700, true);
        EXPECT_EQ(el.alignment(), c.alignment) << c.rect.left << "," << c.rect.top;
        EXPECT_DOUBLE_EQ(el.nameBox().left(), c.nameLeft) << c.rect.left;
        EXPECT_DOUBLE_EQ(el.nameBox().top(), c.nameTop) << c.rect.top;
        EXPECT_EQ(el.displayRect(), QRectF(QPointF(c.rect.left * 2, c.rect.top * 2), QPointF(c.rect.right * 2, c.rect.bottom * 2)));
    }
}

// The 48 x 18 box is centred on the cross, whose middle is 2 px right of and below dx, dy, and
// leaves a gap of 12 px. Above the cross its top is therefore 302 - 12 - 18 = 272. At the left
// edge centring would give 7 - 24 = -17, so the box starts at dx instead. The middle point's box
// goes below although 42 - 30 = 12 would still lie inside the form.
TEST(IrOverlay, GlobalTemperatureBoxStaysInsideTheForm)
{
    QALDataInfraredArea global;
    const QALAreaPainter painter(global, QRectF(0, 0, w, h), QRectF(), true, true, -20, 700);
    TemperaturePoint left{0, 0, 30, 5, 300};
    TemperaturePoint right{0, 0, 30, w - 5, 300};
    TemperaturePoint mid{0, 0, 30, 300, 40};
    EXPECT_DOUBLE_EQ(painter.temperatureBox(left).left(), 5);
    EXPECT_DOUBLE_EQ(painter.temperatureBox(right).right(), w);
    EXPECT_EQ(painter.temperatureBox(mid), QRectF(302 - 24, 42 + 12, 48, 18)) << "below the cross near the top";
    EXPECT_DOUBLE_EQ(painter.temperatureBox(left).top(), 302 - 30);
}

// The first coordinate is mirrored along the 288 side and becomes dx: (288 - 88) * 2 = 400. The
// second runs straight down the form: 100 * 2 = 200.
TEST(IrOverlay, CalLocationTurnsTheFrame)
{
    TemperaturePoint p{88, 100};
    calLocation(p, w, h, W, H);
    EXPECT_DOUBLE_EQ(p.dx, 400);
    EXPECT_DOUBLE_EQ(p.dy, 200);
}

// Offsets are the widget's top left corner. A centred label starts 61 px left of the spot, so at x
// = 60 or 516 it no longer fits and is aligned to the side, 44 = 60 - 16 and 410 = 516 - 106.
// Automatic placement puts it 80 px above the spot, or 18 px above when the spot is as high as y =
// 68. A chosen side is used only where it has room; left at x = 100 and bottom at y = 700 fall
// back to automatic.
TEST(IrOverlay, SpotLabelPlacement)
{
    struct Case {
        double X, Y; // form pixels
        QALSpUserPosition chosen;
        QALUvcPointAlignment alignment;
        QALSpUserPosition used;
        QPointF offset;
    };
    const Case cases[] = {
        {300, 68, QALSpUserPosition::auto_, QALUvcPointAlignment::bottomCenter, QALSpUserPosition::auto_, {239, 50}},
        {300, 70, QALSpUserPosition::auto_, QALUvcPointAlignment::topCenter, QALSpUserPosition::auto_, {239, -10}},
        {60, 300, QALSpUserPosition::auto_, QALUvcPointAlignment::topLeft, QALSpUserPosition::auto_, {44, 220}},
        {516, 300, QALSpUserPosition::auto_, QALUvcPointAlignment::topRight, QALSpUserPosition::auto_, {410, 220}},
        {100, 300, QALSpUserPosition::left, QALUvcPointAlignment::topCenter, QALSpUserPosition::auto_, {39, 220}},
        {300, 300, QALSpUserPosition::left, QALUvcPointAlignment::topCenter, QALSpUserPosition::left, {170, 267}},
        {300, 300, QALSpUserPosition::right, QALUvcPointAlignment::topCenter, QALSpUserPosition::right, {300, 267}},
        {300, 300, QALSpUserPosition::bottom, QALUvcPointAlignment::topCenter, QALSpUserPosition::bottom, {239, 282}},
        {300, 700, QALSpUserPosition::bottom, QALUvcPointAlignment::topCenter, QALSpUserPosition::auto_, {239, 620}},
    };
    // Placements kept from earlier tests could otherwise answer for these spots.
    QALPointWidget::clearCache();
    for (const auto& c : cases) {
        QALDataInfraredSp sp(c.X / 2, c.Y / 2);
        sp.userPosition.set(c.chosen);
        const QALPointWidget el(sp, w, h, W, H, -20, 700, true);
        EXPECT_EQ(el.alignment(), c.alignment) << c.X << "," << c.Y;
        EXPECT_EQ(el.position(), c.used) << c.X << "," << c.Y;
        EXPECT_EQ(el.offset(), c.offset) << c.X << "," << c.Y;
        EXPECT_EQ(sp.userPosition(), c.chosen) << "layout never writes the record";
    }
}

// A spot's temperature is drawn whole in its label, and a one-digit name
// beside it ("Sp1" was cut to "S..."); a longer name gives way to the value.
TEST(IrOverlay, SpotLabelNamesAreNotCut)
{
    QALPointWidget::clearCache();
    QFont font;
    // The widths below mean something only while this size matches the font the labels are drawn
    // in.
    font.setPixelSize(12);
    const QFontMetricsF metrics(font);
    for (const char* name : {"Sp1", "Sp9", "Sp10"}) {
        for (const char* temperature : {"36.5", "-19.5", "650.5"}) {
            QALDataInfraredSp sp(150, 150);
            sp.name.set(QString::fromLatin1(name));
            sp.temperature.set(QString::fromLatin1(temperature));
            const QALPointWidget el(sp, w, h, W, H, -20, 700, true);
            const auto [nameColumn, temperatureColumn] = el.textColumns();
            if (sp.name().size() == 3) {
                EXPECT_GE(nameColumn.width(), metrics.horizontalAdvance(sp.name())) << name << " " << temperature;
            }
            EXPECT_GE(temperatureColumn.width(), metrics.horizontalAdvance(el.temperatureText())) << name << " " << temperature;
            // The two columns meet without gap or overlap, so width given to the temperature is
            // taken from the name.
            EXPECT_DOUBLE_EQ(temperatureColumn.left(), nameColumn.right());
            EXPECT_TRUE(el.labelBox().contains(temperatureColumn.united(nameColumn))) << name;
        }
    }
}

// At exactly 61 px from either side the label is already aligned to that side. The label rectangle
// reaches 16 px beyond the visible box, hence the 16 added and subtracted. A record without a
// temperature shows no bare unit, and the last flag set to false hides a temperature that is
// there.
TEST(IrOverlay, SpotLabelEdgesAndTemperatureField)
{
    QALPointWidget::clearCache();
    QALDataInfraredSp left(61 / 2.0, 300), right((w - 61) / 2, 300);
    left.temperature.set("36.5");
    right.temperature.set("");
    const QALPointWidget l(left, w, h, W, H, -20, 700, true), r(right, w, h, W, H, -20, 700, true);
    EXPECT_DOUBLE_EQ(l.labelRect().left() + 16, 61) << "the label box starts at the spot";
    EXPECT_NEAR(r.labelRect().right() - 16, w - 61, 2) << "the label box ends at the spot";
    EXPECT_EQ(l.temperatureText(), "36.5°C");
    EXPECT_EQ(r.temperatureText(), "");
    EXPECT_EQ(QALPointWidget(left, w, h, W, H, -20, 700, false).temperatureText(), "");
}

// Arrows are offered only on a selected spot, keyed by the side they would move the label to. With
// automatic placement no side is taken, so four remain; choosing top removes that one. The widget
// is built anew after each change to the record.
TEST(IrOverlay, ArrowsOfASelectedSpotLeaveOutTheChosenSide)
{
    QALPointWidget::clearCache();
    QALDataInfraredSp sp(150, 150);
    EXPECT_TRUE(QALPointWidget(sp, w, h, W, H, -20, 700, true).arrowRects().isEmpty());
    sp.isSelected.set(true);
    EXPECT_EQ(QALPointWidget(sp, w, h, W, H, -20, 700, true).arrowRects().size(), 4);
    sp.userPosition.set(QALSpUserPosition::top);
    const auto arrows = QALPointWidget(sp, w, h, W, H, -20, 700, true).arrowRects();
    EXPECT_EQ(arrows.size(), 3);
    EXPECT_FALSE(arrows.contains(QALSpUserPosition::top));
}

// The count is exact, so entries left by other tests would break it. Each step of x is a new
// position and adds one entry, which outlives the temporary widget that made it.
TEST(IrOverlay, PositionCacheIsBounded)
{
    QALPointWidget::clearCache();
    QALDataInfraredSp sp(10, 10);
    for (int i = 0; i < 150; ++i) {
        sp.x = i;
        QALPointWidget(sp, w, h, W, H, -20, 700, true);
    }
    EXPECT_EQ(QALPointWidget::cacheSize(), 150) << "fresh entries stay";
}

// The same area is painted twice and compared at two pixels. Both extremes lie outside the
// outline, which spans 100 to 200 px, so the pixel at the maximum cross cannot be coloured by the
// outline.
TEST(IrOverlay, ShowTemperaturesFalseDrawsOnlyTheOutline)
{
    QALDataInfraredArea area({50, 50, 100, 100});
    area.maxPoint = {100, 80, 30};
    area.minPoint = {120, 60, 20};
    // The lists above fill only position and temperature; the painter needs dx and dy, here 376
    // and 160 for the maximum.
    calLocation(area.maxPoint, w, h, W, H);
    calLocation(area.minPoint, w, h, W, H);
    auto render = [&](bool show) {
        QImage img(576, 768, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::black);
        QPainter p(&img);
        QALAreaWidget(area, w, h, W, H, -20, 700, show).paint(p);
        return img;
    };
    const QImage off = render(false), on = render(true);
    const QPoint maxCross = QPointF(area.maxPoint.dx + 2, area.maxPoint.dy + 2).toPoint();
    EXPECT_EQ(off.pixelColor(maxCross), QColor(Qt::black));
    EXPECT_EQ(on.pixelColor(maxCross).red(), qal_ir_style::maxColor().red());
    EXPECT_EQ(off.pixelColor(100, 150), QColor(Qt::white)) << "outline on the left edge";
}

// The first rectangle has negative width and height, the second no width. The left edge of both
// would pass through x = 10, y = 20, so that one pixel answers for the two.
TEST(IrOverlay, MoveAreaPainterDrawsNothingWhileEmpty)
{
    QImage img(50, 50, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter p(&img);
    QALMoveAreaPainter(QRectF(QPointF(30, 30), QPointF(10, 10))).paint(p);
    QALMoveAreaPainter(QRectF(10, 10, 0, 20)).paint(p);
    p.end();
    EXPECT_EQ(img.pixelColor(10, 20), QColor(Qt::black));
}

// Labels keep their pixel size at any size of the picture, the export's small
// capture as the screen: each lies inside the picture and none covers
// another, also for marks at the edges and extremes of equal value (an
// area holding the frame's coldest pixel shows the global minimum's value).
TEST(IrOverlay, LabelsStayInsideThePictureAndApartAtEverySize)
{
    irpages::IrRecord r;
    auto addArea = [&](QALInfraredRect rect) {
        r.ir().addNewArea(rect, r.ir().findRectTemperature(int(rect.left), int(rect.top), int(rect.right),
                                                             int(rect.bottom)));
    };
    addArea({0, 150, 12, 180});  // at the left edge
    addArea({260, 0, 288, 30});  // top right, around the coldest pixel
    addArea({120, 360, 150, 384}); // at the foot
    r.ir().addNewPoint(4, 376, 40, 0.95); // a spot beside the hottest pixel
    r.ir().showGlobalMaxMin.set(true);
    const auto& areas = r.ir().areaList();
    ASSERT_EQ(areas.size(), 3u);
    r.ir().calculateMaxMinArea();
    // Makes sure the case of equal extremes really occurs: the second area and the whole frame
    // must share their minimum, or the overlap check below would miss it.
    ASSERT_EQ(areas[1]->minPoint.temperature, r.ir().globalArea->minPoint.temperature);

    QALImageInfraredFormWidget form(QString(), r.record.get(), {});
    for (const int width : {327, 576, 790}) {
        SCOPED_TRACE(width);
        form.resize(width, form.heightForWidth(width));
        const QRectF picture(0, 0, form.formWidth(), form.formHeight());
        const QVector<QRectF> labels = form.labelRects();
        // Twelve labels are required before the pairs are compared, since a label that was left
        // out would otherwise pass as one that covers nothing.
        ASSERT_EQ(labels.size(), 1 + 3 * 3 + 2) << "spot, names and extremes of 3 areas, global extremes";
        for (int i = 0; i < labels.size(); ++i) {
            EXPECT_TRUE(picture.contains(labels[i])) << i << " at " << labels[i].x() << "," << labels[i].y();
            // Each pair is compared once. Labels that merely touch along an edge do not count as
            // intersecting.
            for (int j = 0; j < i; ++j)
                EXPECT_FALSE(labels[i].intersects(labels[j])) << i << " covers " << j;
        }
    }
}
