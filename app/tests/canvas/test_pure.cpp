// The canvas' pure rules: the page plan, the zoom area's geometry and
// scroll bar, the sliding bar's thumb.

#include "pages/workpage/report/page/qal_report_page_plan.h"
#include "pages/workpage/report/qal_report_vertical_sliding_bar.h"
#include "pages/workpage/widget/qal_zoom_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using K = QALReportPageKind;
using S = QALScenarioSceneModeType;
using D = QALDisplayType;
namespace G = QALZoomGeometry;
namespace B = QALSlidingBarGeometry;

// Flattens a plan into one string so that a table row checks page order, kind and number together.
// A page number of 0 prints no digit, which is why the cover and contents pages appear as bare
// words, while an acoustics page numbered 1 becomes "acoustics1".
QString kinds(const QALReportPagePlan& plan)
{
    QStringList out;
    for (const auto& p : plan.pages()) {
        // Indexed by the enumerator's integer value, so the order here must match
        // QALReportPageKind. A kind added or moved there has to be added or moved here too, or the
        // lookup yields a wrong name or reads past the array.
        static const char* const names[] = {"cover", "contents", "acoustics", "infrared", "valve", "acousticsV0"};
        out << QString(names[int(p.kind)]) + (p.pageNum ? QString::number(p.pageNum) : QString());
    }
    return out.join(' ');
}

TEST(PagePlan, Table)
{
    struct Case {
        const char* name;
        // Number of contents pages handed to the plan. With 0 the plan shrinks to the cover, even
        // when items are passed.
        int contents;
        QList<QALReportPageItem> items;
        bool v0;
        QString expected;
    };
    // Each item gives display type, scene mode, record number and key. Page numbers come from the
    // item, not from a running count: base 1, gas 1, gas 2 print as acoustics1 acoustics1
    // acoustics2. An item number of 0 is raised to 1.
    const QList<Case> cases{
        {"no selection", 0, {}, false, "cover"},
        {"stale items without contents", 0, {{D::none, S::base, 1, "a"}}, false, "cover"},
        {"one base record", 1, {{D::none, S::base, 1, "a"}}, false, "cover contents acoustics1"},
        {"power with infrared and valve",
         1,
         {{D::none, S::power, 1, "p"}, {D::infrared, S::power, 1, "p"}, {D::valve, S::power, 1, "p"}},
         false,
         "cover contents acoustics1 infrared1 valve1"},
        {"valve scene", 1, {{D::none, S::valve, 1, "v"}}, false, "cover contents valve1"},
        // An infrared item of a valve-scene record stays an infrared page.
        {"valve scene with infrared",
         1,
         {{D::none, S::valve, 1, "v"}, {D::infrared, S::valve, 1, "v"}},
         false,
         "cover contents valve1 infrared1"},
        {"per-scene numbers",
         2,
         {{D::none, S::base, 1, "b"}, {D::none, S::gas, 1, "g1"}, {D::none, S::gas, 2, "g2"}},
         false,
         "cover contents contents acoustics1 acoustics1 acoustics2"},
        {"absent key keeps number 1", 1, {{D::none, S::base, 0, "x"}}, false, "cover contents acoustics1"},
        {"first generation", 1, {{D::none, S::gas, 1, "a"}, {D::none, S::gas, 2, "b"}}, true,
         "cover contents acousticsV01 acousticsV02"},
    };
    for (const Case& c : cases) {
        const QALReportPagePlan plan(c.contents, c.items, c.v0);
        EXPECT_EQ(kinds(plan), c.expected) << c.name;
        // Cover plus contents pages plus one page per item: 2 contents pages and 3 items make 6.
        // Without contents the count is 1, since leftover items must not add pages.
        EXPECT_EQ(plan.pageCount(), c.contents == 0 ? 1 : c.contents + int(c.items.size()) + 1) << c.name;
        for (int i = 0; i < plan.pageCount(); ++i)
            EXPECT_EQ(plan.page(i).index, i) << c.name;
    }
    // The pages are cover, two contents, acoustics, infrared, at indexes 0 to 4. Both sub-indexes
    // count from zero within their own group, so page 2 is contents 1 and page 4 is view 1.
    const QALReportPagePlan plan(2, {{D::none, S::base, 1, "b"}, {D::infrared, S::base, 1, "b"}}, false);
    EXPECT_EQ(plan.page(2).contentsIndex, 1);
    EXPECT_EQ(plan.page(4).viewIndex, 1);
    EXPECT_EQ(plan.page(4).key, "b");
}

TEST(ZoomGeometry, PointsLinesAndQuads)
{
    const G::Quad box = G::quadOf(QRectF(0, 0, 100, 50));
    struct Inside {
        QVector3D p;
        bool inside;
        QVector3D nearest;
    };
    // Edges and corners count as inside, and an inside point is its own nearest point. Outside
    // points are pulled to the border on each axis, so (120, 60) ends at the corner (100, 50).
    for (const Inside& c : QList<Inside>{{{50, 25, 0}, true, {50, 25, 0}},
                                         {{0, 0, 0}, true, {0, 0, 0}},
                                         {{100, 50, 0}, true, {100, 50, 0}},
                                         {{-10, 25, 0}, false, {0, 25, 0}},
                                         {{120, 60, 0}, false, {100, 50, 0}},
                                         {{50, -5, 0}, false, {50, 0, 0}}}) {
        EXPECT_EQ(G::pointIsInside(c.p, box), c.inside) << c.p.x() << "," << c.p.y();
        EXPECT_EQ(G::getNearestPointInside(c.p, box), c.nearest) << c.p.x() << "," << c.p.y();
    }
    // A line whose ends coincide has no direction to project on, so the answer is that single
    // point. The next two cases show that the line is bounded: x 5 projects to 5, but x -5 stops
    // at the start, 0.
    EXPECT_EQ(G::getNearestPointOnLine({5, 5, 0}, {1, 1, 0}, {1, 1, 0}), QVector3D(1, 1, 0));
    EXPECT_EQ(G::getNearestPointOnLine({5, 5, 0}, {0, 0, 0}, {10, 0, 0}), QVector3D(5, 0, 0));
    EXPECT_EQ(G::getNearestPointOnLine({-5, 5, 0}, {0, 0, 0}, {10, 0, 0}), QVector3D(0, 0, 0));
    const G::Quad tilted{QVector3D(5, 0, 0), QVector3D(10, 5, 0), QVector3D(5, 10, 0), QVector3D(0, 5, 0)};
    EXPECT_EQ(G::getAxisAlignedBoundingBox(tilted), G::quadOf(QRectF(0, 0, 10, 10)));
    // A NaN in one corner has to reach the box instead of being lost in the min and max
    // comparisons. It is tested with isnan because NaN never equals itself.
    G::Quad withNan = tilted;
    withNan[2].setX(std::nanf(""));
    EXPECT_TRUE(std::isnan(G::getAxisAlignedBoundingBox(withNan)[1].x()));
    EXPECT_EQ(G::getAxisAlignedBoundingBoxWithRotation(QRectF(0, 0, 30, 20)), G::quadOf(QRectF(0, 0, 30, 20)));
    // Rounding to nine decimals also flattens the point: z goes from 7 to 0.
    EXPECT_EQ(G::round9(QVector3D(0.1234567891234f, -2, 7)), QVector3D(0.123456789f, -2, 0));
}

TEST(ZoomGeometry, ViewportAgainstBounds)
{
    QMatrix4x4 m;
    m.scale(2, 2, 2);
    // Written straight into the x translation cell, so it stays -100. Calling translate after
    // scale would have doubled it to -200.
    m(0, 3) = -100;
    EXPECT_EQ(G::getMatrixTranslation(m), QVector3D(-100, 0, 0));
    EXPECT_EQ(G::getMatrixScale(m), 2.0);
    // A 200 px viewport over content scaled by 2 and moved 100 px left sees
    // scene x 50..150.
    const G::Quad seen = G::transformViewport(m, QRectF(0, 0, 200, 100));
    // The viewport is mapped back through the matrix: (0 + 100) / 2 = 50 on the left, (200 + 100)
    // / 2 = 150 on the right, and 100 / 2 = 50 at the bottom.
    EXPECT_EQ(seen[0], QVector3D(50, 0, 0));
    EXPECT_EQ(seen[2], QVector3D(150, 50, 0));
    const G::Quad bounds = G::quadOf(QRectF(0, 0, 120, 50));
    // The view reaches x 150 while the bounds end at 120, so the overshoot of 30 is reported as
    // -30. A view from 10 to 110 lies within the bounds and gives zero.
    EXPECT_EQ(G::exceedsBy(bounds, seen), QVector3D(-30, 0, 0));
    EXPECT_EQ(G::exceedsBy(bounds, G::quadOf(QRectF(10, 0, 100, 50))), QVector3D(0, 0, 0));
    // A zero x scale leaves the matrix without an inverse. The expected corner is still finite,
    // with x at 0 and y kept at 10.
    QMatrix4x4 singular;
    singular(0, 0) = 0;
    EXPECT_EQ(G::transformViewport(singular, QRectF(0, 0, 10, 10))[2], QVector3D(0, 10, 0));
}

TEST(ZoomGeometry, ScrollBarTable)
{
    struct Case {
        double zoom;
        double translation;
        G::ScrollBarData expected;
    };
    const double w = 900;
    // Zoomed in, the length is 900 / zoom and the position is -translation / zoom: zoom 1.5 with
    // translation -450 gives 600 and 300. At 1.005 and below both are 0, so there is no thumb to
    // draw.
    for (const Case& c : QList<Case>{{1.0, 0, {0, 0}},
                                     {1.005, 0, {0, 0}},
                                     {0.5, 0, {0, 0}},
                                     {1.5, 0, {0, 600}},
                                     {1.5, -450, {300, 600}},
                                     {1.5, -225, {150, 600}},
                                     {2.0, -900, {450, 450}}}) {
        const G::ScrollBarData d = G::scrollBarData(w, w, c.zoom, c.translation);
        EXPECT_NEAR(d.position, c.expected.position, 1e-9) << c.zoom << " " << c.translation;
        EXPECT_NEAR(d.length, c.expected.length, 1e-9) << c.zoom << " " << c.translation;
    }
    // Taps: beside the thumb the near edge comes under the pointer.
    const G::ScrollBarData bar{300, 600};
    // The thumb covers 300 to 900. A tap at 100 lies 200 before it, so the content moves by 1.5 *
    // 200 to -150, which puts the thumb's start at 100. A tap at 950 is 50 past the end and gives
    // -525. A tap on the thumb leaves the translation alone.
    EXPECT_DOUBLE_EQ(G::tapTarget(bar, 100, 1.5, -450), -450 + 1.5 * 200);
    EXPECT_DOUBLE_EQ(G::tapTarget(bar, 950, 1.5, -450), -450 - 1.5 * 50);
    EXPECT_DOUBLE_EQ(G::tapTarget(bar, 500, 1.5, -450), -450);
    EXPECT_EQ(G::tapAnimationMs(), 247);
    EXPECT_EQ(G::glideDurationMs(10), 0);
    // Both logarithms are negative, so the quotient is positive and the result is 291.
    EXPECT_EQ(G::glideDurationMs(1000), int(std::lround(1000 * std::log(0.01) / std::log(1.35e-7))));
    EXPECT_LT(G::glideDistance(1000), 0);
}

TEST(SlidingBarGeometry, ThumbAndProgress)
{
    struct Case {
        double h, zoom;
        int pages;
        double thumb;
    };
    // The thumb is the track's share of the report height, 2079 per page at zoom 100. It never
    // drops below 50 unless the track itself is shorter, and never exceeds the track: 200 pages
    // would give about 2.4 and become 50, while a track of 30 gives 30. Zero or negative heights
    // give 0.
    for (const Case& c : QList<Case>{{1000, 100, 1, 1000000.0 / 2079},
                                     {1000, 100, 200, 50},
                                     {1100, 50, 1, 1100},
                                     {30, 100, 200, 30},
                                     {0, 100, 3, 0},
                                     {-5, 100, 3, 0}}) {
        EXPECT_NEAR(B::thumbLength(c.h, c.zoom, c.pages), c.thumb, 1e-9) << c.h << " " << c.pages;
    }
    // A cover-only report at 50 % fills the track: a drag changes nothing.
    EXPECT_EQ(B::dragProgress(1100, 1100, 0.3, 40), 0.3);
    // The thumb can travel 600 - 100 = 500, so a drag of 10 adds 0.02. Progress is clamped to 0..1
    // for drags and steps alike.
    EXPECT_NEAR(B::dragProgress(600, 100, 0.5, 10), 0.52, 1e-12);
    EXPECT_EQ(B::dragProgress(600, 100, 0.99, 50), 1.0);
    EXPECT_EQ(B::stepProgress(0.02, -0.05), 0.0);
    EXPECT_EQ(B::stepProgress(B::stepProgress(0.95, 0.05), 0.05), 1.0);
    EXPECT_DOUBLE_EQ(B::thumbTop(600, 100, 0.5), 250);
}

} // namespace
