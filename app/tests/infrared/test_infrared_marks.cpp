/*
 * Exercises the marks of an infrared part in memory: their numbering and limits, picking,
 * deletion, cursor zones, the values they offer as sources and the edits they report. Part hooks
 * the toast and owner callbacks, so the tests can read back messages and count change reports.
 * Adding a mark also selects it, and deleteSelected works on the current selection, so the order
 * of calls decides which mark goes. Deletion reaches into the table rows too, where texts refer to
 * marks by name.
 */
#include "devices/imager/data/ir/qal_data_infrared_image_v1.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// An infrared part with a recording toast and a counting owner.
struct Part {
    QALDataInfraredImageV1 ir;
    QStringList toasts;
    int modified = 0;

    Part()
    {
        // Both callbacks capture this, so a Part has to stay where it was built; a copy would
        // still report into the first one's members.
        ir.toast = [this](const QString& t) { toasts << t; };
        ir.setOwner(nullptr, [this] { ++modified; });
    }

    // Names come in list order, which is the order of adding and not of the numbers.
    QStringList spotNames() const
    {
        QStringList out;
        for (const auto& s : ir.spList())
            out << s->name();
        return out;
    }
    QStringList areaNames() const
    {
        QStringList out;
        for (const auto& a : ir.areaList())
            out << a->name();
        return out;
    }
};

// Only found and the two temperatures are set; the positions of both points keep their defaults.
RectTemperature temps(double lo, double hi)
{
    RectTemperature r;
    r.found = true;
    r.minPoint.temperature = lo;
    r.maxPoint.temperature = hi;
    return r;
}

} // namespace

TEST(InfraredMarks, NewMarksTakeTheSmallestFreeNumberUpToTen)
{
    Part p;
    for (int i = 0; i < 3; ++i)
        p.ir.addNewPoint(10.0 * i, 5.0, 36.54, 0.951);
    const auto& sp1 = p.ir.spList()[0];
    // The texts are rounded to fixed decimals: 36.54 shows one, 0.951 shows two.
    EXPECT_EQ(sp1->temperature(), QStringLiteral("36.5"));
    EXPECT_EQ(sp1->emissivity(), QStringLiteral("0.95"));
    EXPECT_DOUBLE_EQ(p.ir.spList()[1]->x, 10.0) << "the position is kept as given";

    // Deleting Sp2 frees its number for the next spot.
    p.ir.selectPoint(p.ir.spList()[1]);
    // Without the selectPoint call before it, this would remove Sp3, which was added last and so
    // was still selected.
    ASSERT_TRUE(p.ir.deleteSelected());
    p.ir.addNewPoint(1, 1, 20, 0.9);
    // The new spot reuses number 2 but goes to the end of the list.
    EXPECT_EQ(p.spotNames(), (QStringList{"Sp1", "Sp3", "Sp2"}));
    EXPECT_TRUE(p.ir.spList().back()->isSelected()) << "a new spot is selected";
    EXPECT_FALSE(p.ir.spList()[0]->isSelected());

    // Numbers 1 to 3 are taken, so the seven spots added here become Sp4 to Sp10.
    while (p.ir.spList().size() < 10)
        p.ir.addNewPoint(1, 1, 20, 0.9);
    EXPECT_EQ(p.spotNames().last(), QStringLiteral("Sp10"));
    EXPECT_TRUE(p.toasts.isEmpty());
    p.ir.addNewPoint(1, 1, 20, 0.9);
    EXPECT_EQ(p.ir.spList().size(), 10u);
    EXPECT_EQ(p.toasts, QStringList{QStringLiteral("测温点数量已达上限")});

    // Areas have a number series and a limit of their own: they start at Ar1 although ten spots
    // exist, and the eleventh call only raises a toast.
    for (int i = 0; i < 11; ++i)
        p.ir.addNewArea({0, 0, 5, 5}, temps(1, 2));
    EXPECT_EQ(p.ir.areaList().size(), 10u);
    EXPECT_EQ(p.areaNames().first(), QStringLiteral("Ar1"));
    EXPECT_EQ(p.areaNames().last(), QStringLiteral("Ar10"));
    EXPECT_EQ(p.toasts.last(), QStringLiteral("测温区域数量已达上限"));
    EXPECT_TRUE(p.ir.areaList().back()->isSelected());
    for (const auto& s : p.ir.spList())
        EXPECT_FALSE(s->isSelected()) << "selecting an area unselects the spots";
}

TEST(InfraredMarks, PickingPrefersSpotsThenAreasWithHalfOpenEdges)
{
    Part p;
    p.ir.addNewArea({100, 100, 200, 150}, temps(1, 2));
    p.ir.addNewPoint(110, 110, 30, 0.9);
    const auto sp = p.ir.spList()[0];
    const auto area = p.ir.areaList()[0];

    // The spot at (110, 110) is hit from 16 before its centre up to, but not including, 16 after
    // it: 94 and 125.9 hit, 126 does not. So (126, 110) falls through to the area below. The area
    // includes its left edge 100 and excludes its right edge 200 and bottom edge 150. The spot
    // flag only counts when hit is true.
    struct Case {
        double x, y;
        bool hit;
        bool spot;
    } cases[] = {
        {110, 110, true, true},   {94, 94, true, true},    {125.9, 125.9, true, true},
        {126, 110, true, false},  {100, 149.9, true, false}, {200, 120, false, false},
        {150, 150, false, false}, {99.9, 140, false, false},
    };
    for (const auto& c : cases) {
        // Clears what the previous case selected, so that a miss can't pass or fail on an old
        // selection.
        p.ir.selectArea(nullptr);
        EXPECT_EQ(p.ir.checkSelected(c.x, c.y), c.hit) << c.x << "," << c.y;
        EXPECT_EQ(sp->isSelected(), c.hit && c.spot) << c.x << "," << c.y;
        EXPECT_EQ(area->isSelected(), c.hit && !c.spot) << c.x << "," << c.y;
    }
}

TEST(InfraredMarks, DeletingAMarkClearsOnlyTheTableTextsThatNameIt)
{
    Part p;
    // Ten spots give both Sp1 and Sp10, so matching a name by its beginning only would show up as
    // a wrongly cleared text.
    for (int i = 0; i < 10; ++i)
        p.ir.addNewPoint(i * 40.0, 0, 20, 0.9);
    p.ir.addNewArea({0, 0, 5, 5}, temps(1, 2));
    p.ir.addNewArea({0, 0, 5, 5}, temps(1, 2));
    const auto& rows = p.ir.itemList();
    rows[0]->targetTemperature.set("Sp1");
    rows[0]->temperature.set("Sp10");
    rows[1]->targetTemperature.set("Ar2 MAX");
    rows[1]->temperature.set("Ar2 MIN");
    // Bare MAX and MIN refer to the whole frame, so deleting a spot or area must leave them; 12.5
    // is a plain value that names no source.
    rows[2]->targetTemperature.set("MAX");
    rows[2]->temperature.set("12.5");
    rows[3]->targetTemperature.set("Ar1 MAX");
    rows[3]->temperature.set("MIN");

    p.ir.selectPoint(p.ir.spList()[0]);
    ASSERT_TRUE(p.ir.deleteSelected());
    EXPECT_EQ(rows[0]->targetTemperature(), QString());
    EXPECT_EQ(rows[0]->temperature(), QStringLiteral("Sp10"));

    // Index 1 is Ar2, and both of its texts go, whichever extreme they name.
    p.ir.selectArea(p.ir.areaList()[1]);
    ASSERT_TRUE(p.ir.deleteSelected());
    EXPECT_EQ(p.areaNames(), QStringList{"Ar1"});
    EXPECT_EQ(rows[1]->targetTemperature(), QString());
    EXPECT_EQ(rows[1]->temperature(), QString());
    EXPECT_EQ(rows[3]->targetTemperature(), QStringLiteral("Ar1 MAX"));

    EXPECT_FALSE(p.ir.deleteSelected()) << "nothing selected any more";

    // Only texts that are exactly MAX or MIN are cleared; "Ar1 MAX" merely ends that way and
    // stays.
    p.ir.deleteMaxMinTableItems();
    EXPECT_EQ(rows[2]->targetTemperature(), QString());
    EXPECT_EQ(rows[2]->temperature(), QStringLiteral("12.5"));
    EXPECT_EQ(rows[3]->temperature(), QString());
    EXPECT_EQ(rows[3]->targetTemperature(), QStringLiteral("Ar1 MAX"));
}

TEST(InfraredMarks, AreaCursorZones)
{
    const QALInfraredRect r{10, 20, 110, 80}; // L T R B
    // An edge is caught from 2 before it to just under 2 after it: around the left edge 10, x = 8
    // counts while 7.9 and 12 do not. Where two such bands cross, the corner wins; (8, 22) is
    // plain left because the top band around 20 ends before 22.
    struct Case {
        double x, y;
        QALAreaCursorType type;
    } cases[] = {
        {10, 50, QALAreaCursorType::left},        {8, 22, QALAreaCursorType::left},
        {13, 50, QALAreaCursorType::inner},       {110, 50, QALAreaCursorType::right},
        {60, 20, QALAreaCursorType::top},         {60, 80, QALAreaCursorType::bottom},
        {10, 20, QALAreaCursorType::topLeft},     {110, 80, QALAreaCursorType::bottomRight},
        {110, 20, QALAreaCursorType::topRight},   {10, 80, QALAreaCursorType::bottomLeft},
        {12, 50, QALAreaCursorType::inner},       {112, 50, QALAreaCursorType::basic},
        {60, 17.9, QALAreaCursorType::basic},     {200, 200, QALAreaCursorType::basic},
        {7.9, 50, QALAreaCursorType::basic},      {60, 82, QALAreaCursorType::basic},
    };
    // One area serves all the cases, so a new position must also replace the zone of the previous
    // one, back to basic included.
    QALDataInfraredArea area(r);
    for (const auto& c : cases) {
        area.calCursorType({c.x, c.y});
        EXPECT_EQ(area.cursorType(), c.type) << c.x << "," << c.y;
    }

    // The spot's zone has the same reach as picking: 50 - 16 = 34 is inside, 50 + 16 = 66 is
    // outside.
    QALDataInfraredSp sp(50, 50);
    sp.calCursorType({34, 65.9});
    EXPECT_EQ(sp.cursorType(), QALSpCursorType::inner);
    sp.calCursorType({66, 50});
    EXPECT_EQ(sp.cursorType(), QALSpCursorType::basic);
}

TEST(InfraredMarks, SourceMapListsSourcesInOrderAndSkipsSpotsWithoutANumber)
{
    Part p;
    p.ir.addNewPoint(0, 0, 36.5, 0.9);
    p.ir.addNewPoint(40, 0, 20, 0.9);
    p.ir.spList()[1]->temperature.set("warm"); // as a foreign file may have it
    p.ir.addNewArea({0, 0, 5, 5}, temps(18.25, 55.5));
    // These values are present from here on, but the first map must not list them while
    // showGlobalMaxMin is off.
    p.ir.globalArea->maxPoint.temperature = 70;
    p.ir.globalArea->minPoint.temperature = -5;

    using Map = QALDataInfraredImageV1::SourceMap;
    // Sp2 is missing because its text "warm" is no number; an area gives two entries, MAX before
    // MIN.
    EXPECT_EQ(p.ir.sourceMap(), (Map{{"Sp1", 36.5}, {"Ar1 MAX", 55.5}, {"Ar1 MIN", 18.25}}));
    p.ir.showGlobalMaxMin.set(true);
    EXPECT_EQ(p.ir.sourceMap(),
              (Map{{"MAX", 70}, {"MIN", -5}, {"Sp1", 36.5}, {"Ar1 MAX", 55.5}, {"Ar1 MIN", 18.25}}));
}

TEST(InfraredMarks, EditsMarkTheOwnerModifiedButSelectionDoesNot)
{
    Part p;
    p.ir.addNewPoint(0, 0, 20, 0.9);
    EXPECT_GT(p.modified, 0);

    // The edits run in this order on one part and build on each other: "delete" removes the area
    // that "area" has just added and left selected.
    struct Edit {
        const char* what;
        std::function<void(QALDataInfraredImageV1&)> edit;
        bool marks;
    } edits[] = {
        {"select", [](auto& ir) { ir.checkSelected(0, 0); }, false},
        {"cursor mode", [](auto& ir) { ir.cursorMode.set(2); }, false},
        {"cursor zone", [](auto& ir) { ir.spList()[0]->calCursorType({0, 0}); }, false},
        {"table text", [](auto& ir) { ir.itemList()[3]->mark.set("note"); }, true},
        {"flag", [](auto& ir) { ir.showGlobalMaxMin.set(true); }, true},
        {"area", [](auto& ir) { ir.addNewArea({0, 0, 2, 2}, {}); }, true},
        {"delete", [](auto& ir) { ir.deleteSelected(); }, true},
    };
    for (const auto& e : edits) {
        // Reset before each edit; only whether the owner was told is compared, so one edit may
        // report more than once.
        p.modified = 0;
        e.edit(p.ir);
        EXPECT_EQ(p.modified > 0, e.marks) << e.what;
    }

    QALDataInfraredItem loose; // a row without an owner marks nothing, and does not fail
    loose.mark.set("x");
}
