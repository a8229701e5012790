/*
 * Drives the infrared form with pointer and key input and checks what becomes of the record's
 * spots, areas, cursor mode and captures. Input is given in form pixels while marks are kept in
 * frame units, so at the fixture's size an expected coordinate is half the pointer's. Cursor mode
 * 1 places a spot and mode 2 draws an area; a placed mark or a full list brings the mode back to
 * 0. The change callback and the choice of a label side arrive later through the event loop, so
 * the tests wait for them.
 */
#include "ir_form_fixture.h"

#include "devices/imager/painter/qal_image_infrared_form_widget.h"
#include "devices/imager/painter/qal_infrared_overlay.h"

#include <gtest/gtest.h>

#include <QTest>

#include "testsupport/qt_try.h"
#include "testsupport/qt_wait.h"

using namespace irpages;

namespace {

// 576 px wide over a 384 x 288 frame: 768 px high, 2 px per frame unit.
struct Form : IrRecord {
    // Stands before the form because members are built in order and the form's callback counts
    // here; the record, held by the base, outlives the form in the same way.
    int changes = 0;
    QALImageInfraredFormWidget form{QString(), record.get(), [this] { ++changes; }};
    Form() { form.resize(576, 768); }

    // Takes frame units, not form pixels. The extremes are looked up over the corners cut to whole
    // numbers, and the new area is read back as the last of the list.
    std::shared_ptr<QALDataInfraredArea> addArea(QALInfraredRect r)
    {
        ir().addNewArea(r, ir().findRectTemperature(int(r.left), int(r.top), int(r.right), int(r.bottom)));
        return ir().areaList().back();
    }
};

} // namespace

TEST(IrForm, AddsASpotAtTheReleaseInFrameUnits)
{
    Form f;
    f.ir().cursorMode.set(1);
    // At 2 px per unit, (201, 300) becomes (100.5, 150): the spot keeps the half unit, while its
    // temperature is looked up at the whole cell (100, 150).
    click(&f.form, {201, 300});
    ASSERT_EQ(f.ir().spList().size(), 1u);
    const auto sp = f.ir().spList().front();
    EXPECT_DOUBLE_EQ(sp->x, 100.5);
    EXPECT_DOUBLE_EQ(sp->y, 150.0);
    EXPECT_EQ(sp->name(), "Sp1");
    EXPECT_TRUE(sp->isSelected());
    EXPECT_EQ(sp->temperature(), QString::number(f.ir().findTemperature(100, 150), 'f', 1));
    EXPECT_EQ(sp->emissivity(), "0.95");
    EXPECT_EQ(f.ir().cursorMode(), 0);
    EXPECT_EQ(f.changes, 0) << "the capture waits 100 ms";
    EXPECT_TRUE(testsupport::waitFor([&] { return f.changes == 1; })) << f.changes << " captures";
}

TEST(IrForm, SpotLimitToastsAndLeavesTheMode)
{
    Form f;
    // Fills the list to its limit of ten, at x 10 to 190 and y 50; the click below lands at frame
    // (200, 200), well away from them.
    for (int i = 0; i < 10; ++i)
        f.ir().addNewPoint(10 + i * 20, 50, 30, 0.95);
    f.ir().cursorMode.set(1);
    click(&f.form, {400, 400});
    EXPECT_EQ(f.ir().spList().size(), 10u);
    EXPECT_EQ(f.toasts, QStringList{"测温点数量已达上限"});
    EXPECT_EQ(f.ir().cursorMode(), 0);
}

TEST(IrForm, NoTemperatureKeepsTheSpotMode)
{
    // Without a temperature frame a click places nothing and, unlike at the spot limit, leaves the
    // mode on, so the user can try again.
    Form f;
    f.ir().unloadTemperatureFrame();
    f.ir().cursorMode.set(1);
    click(&f.form, {100, 100});
    EXPECT_TRUE(f.ir().spList().empty());
    EXPECT_EQ(f.ir().cursorMode(), 1);
    hover(&f.form, {100, 100});
    EXPECT_EQ(f.form.readoutText(), "");
    testsupport::stillAfter(std::chrono::milliseconds(150)); // past the capture's 100 ms delay
    EXPECT_EQ(f.changes, 0) << "nothing changed, nothing captured";
}

TEST(IrForm, DrawsAnAreaOnlyTowardsTheLowerRight)
{
    Form f;
    f.ir().cursorMode.set(2);
    // Up and to the left: refused, the mode stays.
    press(&f.form, {200, 300});
    drag(&f.form, {100, 100});
    release(&f.form, {100, 100});
    EXPECT_TRUE(f.ir().areaList().empty());
    EXPECT_EQ(f.ir().cursorMode(), 2);

    // A one-pixel rectangle, clamped to the form, is enough.
    press(&f.form, {100, 100});
    drag(&f.form, {101, 101});
    release(&f.form, {101, 101});
    ASSERT_EQ(f.ir().areaList().size(), 1u);
    EXPECT_EQ(f.ir().areaList().front()->name(), "Ar1");
    EXPECT_EQ(f.ir().cursorMode(), 0);
    EXPECT_TRUE(f.form.drawingRect().isNull());

    f.ir().cursorMode.set(2);
    press(&f.form, {500, 700});
    drag(&f.form, {900, 900}); // past the form's corner
    // The rectangle being drawn is in form pixels and stops at the form's corner, though the
    // pointer went on to (900, 900).
    EXPECT_EQ(f.form.drawingRect(), QRectF(QPointF(500, 700), QPointF(576, 768)));
    release(&f.form, {900, 900});
    ASSERT_EQ(f.ir().areaList().size(), 2u);
    // Halved to frame units: 500 to 250, 700 to 350, and the clamped corner to 288 x 384. An area
    // may end on the frame's full size, whereas a dragged spot stops one short of it.
    EXPECT_EQ(f.ir().areaList().back()->rect, (QALInfraredRect{250, 350, 288, 384}));
}

TEST(IrForm, AreaLimitToastsResetsModeAndRectangle)
{
    Form f;
    // Ten areas side by side between y 10 and 20; the drag below starts at frame (50, 50), outside
    // them all.
    for (int i = 0; i < 10; ++i)
        f.addArea({10.0 * i, 10, 10.0 * i + 5, 20});
    f.ir().cursorMode.set(2);
    press(&f.form, {100, 100});
    drag(&f.form, {200, 200});
    release(&f.form, {200, 200});
    EXPECT_EQ(f.ir().areaList().size(), 10u);
    EXPECT_EQ(f.toasts, QStringList{"测温区域数量已达上限"});
    EXPECT_EQ(f.ir().cursorMode(), 0);
    EXPECT_TRUE(f.form.drawingRect().isNull());
}

TEST(IrForm, SelectsSpotsByTheirFrameBoxAndKeepsSelectionOnEmptySpace)
{
    Form f;
    f.ir().addNewPoint(100, 150, 30, 0.95);
    const auto sp = f.ir().spList().front();
    // Cleared first, so that the selection seen below can only come from a click.
    sp->isSelected.set(false);
    // Both clicks are 16 units from the spot at 100: 116 no longer hits it, 84 still does.
    click(&f.form, {232, 300}); // frame 116: outside the box
    EXPECT_FALSE(sp->isSelected());
    click(&f.form, {168, 300}); // frame 84: inside
    EXPECT_TRUE(sp->isSelected());
    click(&f.form, {500, 700}); // empty space
    EXPECT_TRUE(sp->isSelected());
    key(&f.form, Qt::Key_A);
    EXPECT_EQ(f.ir().spList().size(), 1u);
    // Delete works on the selected spot, so this also relies on the click on empty space having
    // kept the selection; another key removes nothing.
    key(&f.form, Qt::Key_Delete);
    EXPECT_TRUE(f.ir().spList().empty());
}

TEST(IrForm, DragsASpotAndClampsItToTheFrame)
{
    Form f;
    f.ir().addNewPoint(100, 150, 30, 0.95);
    const auto sp = f.ir().spList().front();
    // A move of (20, 10) px is (10, 5) units, from (100, 150) to (110, 155), and the temperature
    // is looked up anew there.
    dragFromTo(&f.form, {200, 300}, {220, 310});
    EXPECT_DOUBLE_EQ(sp->x, 110);
    EXPECT_DOUBLE_EQ(sp->y, 155);
    EXPECT_EQ(sp->temperature(), QString::number(f.ir().findTemperature(110, 155), 'f', 1));
    // Starts where the first drag left the spot, or the press would miss it. The target, frame x
    // 1000, is clamped to 287, the last of 288 columns.
    dragFromTo(&f.form, {220, 310}, {2000, 310});
    EXPECT_DOUBLE_EQ(sp->x, 287);
}

TEST(IrForm, ResizesAndMovesAnAreaByItsZone)
{
    struct Case {
        const char* name;
        QPointF from, to;
        QALInfraredRect expected;
    };
    // Area (50, 50)-(100, 100) in frame units: (100, 100)-(200, 200) on the form.
    const Case cases[] = {
        {"left edge out", {100, 150}, {80, 150}, {40, 50, 100, 100}},
        {"right edge past left", {200, 150}, {60, 150}, {50, 50, 100, 100}},
        {"top edge down", {150, 100}, {150, 160}, {50, 80, 100, 100}},
        {"top edge past bottom", {150, 100}, {150, 210}, {50, 50, 100, 100}},
        {"bottom edge up", {150, 200}, {150, 120}, {50, 50, 100, 60}},
        {"top-left corner", {100, 100}, {90, 80}, {45, 40, 100, 100}},
        {"bottom-right corner", {200, 200}, {220, 230}, {50, 50, 110, 115}},
        {"inner move", {150, 150}, {170, 130}, {60, 40, 110, 90}},
        {"inner past the left side", {150, 150}, {0, 150}, {50, 50, 100, 100}},
        {"inner past the bottom", {150, 150}, {150, 800}, {50, 50, 100, 100}},
    };
    // An edge pulled past its opposite, or a move that would leave the frame, changes nothing: the
    // area is not clamped as a spot is. Moving by -150 px would put the left side at 50 - 75 =
    // -25, so it stays at 50. Each case has a form of its own, so that every drag starts from the
    // same area.
    for (const auto& c : cases) {
        Form f;
        const auto area = f.addArea({50, 50, 100, 100});
        dragFromTo(&f.form, c.from, c.to);
        EXPECT_EQ(area->rect, c.expected) << c.name;
        // The area's maximum must belong to its final rectangle, so it is compared with a fresh
        // search there.
        const auto found = f.ir().findRectTemperature(int(c.expected.left), int(c.expected.top),
                                                      int(c.expected.right), int(c.expected.bottom));
        EXPECT_EQ(area->maxPoint.temperature, found.maxPoint.temperature) << c.name;
    }
}

TEST(IrForm, CursorFollowsTheZoneOfTheSelection)
{
    Form f;
    f.addArea({50, 50, 100, 100});
    // On the form the area spans 100 to 200 px: this point is on its left edge, the next in its
    // middle, the last outside it.
    hover(&f.form, {100, 150});
    EXPECT_EQ(f.form.cursor().shape(), Qt::SizeHorCursor);
    hover(&f.form, {150, 150});
    EXPECT_EQ(f.form.cursor().shape(), Qt::SizeAllCursor);
    hover(&f.form, {400, 400});
    EXPECT_EQ(f.form.cursor().shape(), Qt::ArrowCursor);
}

TEST(IrForm, ReadoutAndZeroFrame)
{
    Form f;
    // The view is the frame turned a quarter turn: view x 201 / 2 gives 100, counted back from the
    // last row, 287, and view y 300 / 2 gives the column.
    hover(&f.form, {201, 300});
    EXPECT_EQ(f.form.readoutText(), QString::number(pixel(187, 150), 'f', 1) + "°C") << "row 287 - 100, column 150";
    hover(&f.form, {576, 768}); // one past the frame
    EXPECT_EQ(f.form.readoutText(), "");

    // The camera's height lies across the form, so it divides x; at zero the conversion must give
    // 0 and not an infinite value.
    f.record->uvcCameraHeight.set(0);
    EXPECT_EQ(f.form.convertInfraredCorX(100), 0.0);
    f.ir().cursorMode.set(2);
    // With a valid frame this drag would make an area from 5 to 25 units; with none it adds
    // nothing, and a capture still gives a picture.
    press(&f.form, {10, 10});
    drag(&f.form, {50, 50});
    release(&f.form, {50, 50});
    EXPECT_TRUE(f.ir().areaList().empty());
    EXPECT_FALSE(f.form.capture().isNull());
}

TEST(IrForm, CapturesOffScreenIndependentOfHover)
{
    Form f;
    f.ir().addNewPoint(100, 150, 30, 0.95);
    f.ir().showGlobalMaxMin.set(true);
    ASSERT_FALSE(f.form.isVisible());
    const QImage a = f.form.capture();
    EXPECT_EQ(a.size(), QSize(576, 768));
    // The first picture was taken before the hover, so an equal second one shows that the read-out
    // stays out of captures.
    hover(&f.form, {300, 300});
    EXPECT_EQ(f.form.capture(), a);
}

TEST(IrForm, ArrowTapChoosesTheLabelSideAfterTheEvent)
{
    Form f;
    // The cache is shared by the point widgets, so it is emptied to keep layouts of earlier tests
    // out of this one.
    QALPointWidget::clearCache();
    f.ir().addNewPoint(150, 200, 30, 0.95); // form (300, 400), selected
    const auto sp = f.ir().spList().front();
    // A second widget laid out at the form's and the frame's sizes tells where the form has its
    // arrows.
    const auto arrows = QALPointWidget(*sp, 576, 768, 384, 288, -20, 700, true).arrowRects();
    ASSERT_TRUE(arrows.contains(QALSpUserPosition::left));
    click(&f.form, arrows.value(QALSpUserPosition::left).center());
    EXPECT_EQ(sp->userPosition(), QALSpUserPosition::auto_) << "set after the tap's own handling";
    TRY_ASSERT_EQ(sp->userPosition(), QALSpUserPosition::left);
    EXPECT_TRUE(sp->isSelected());
    EXPECT_DOUBLE_EQ(sp->x, 150) << "a tap on an arrow does not drag the spot";
}

// A side that has no room beside the spot (right, at the form's right edge)
// is not kept as a hidden choice: the spot goes back to auto, the record
// changes with it, and every arrow shows again. The same when the form is
// made narrower than the chosen side needs.
TEST(IrForm, AChosenSideWithoutRoomGoesBackToAuto)
{
    Form f;
    QALPointWidget::clearCache();
    f.ir().addNewPoint(270, 200, 30, 0.95); // form (540, 400), selected
    const auto sp = f.ir().spList().front();
    // Laid out anew at each call, since the spot's side and the form's size change during the
    // test.
    const auto arrows = [&] { return QALPointWidget(*sp, f.form.width(), f.form.formHeight(), 384, 288, -20, 700, true).arrowRects(); };
    ASSERT_TRUE(arrows().contains(QALSpUserPosition::right));
    f.record->isModified = false;
    click(&f.form, arrows().value(QALSpUserPosition::right).center());
    // Waits for the mark on the record, not for the side: that is auto before the click too, so
    // waiting for it would pass at once.
    TRY_ASSERT_TRUE(f.record->isModified);
    EXPECT_EQ(sp->userPosition(), QALSpUserPosition::auto_);
    EXPECT_EQ(arrows().size(), 4);
    TRY_ASSERT_TRUE(f.changes > 0); // the page capture follows

    // A left side fits at 576 px; the form on screen made narrower drops it.
    sp->userPosition.set(QALSpUserPosition::left);
    // Reset after the side is set, so that only the fall back to auto can mark the record.
    f.record->isModified = false;
    f.form.show();
    // At 100 px wide the spot at x 270 of 288 stands near 94 px, which is all the room a label on
    // its left could have.
    f.form.resize(100, f.form.heightForWidth(100));
    TRY_ASSERT_EQ(sp->userPosition(), QALSpUserPosition::auto_);
    EXPECT_TRUE(f.record->isModified);
}
