/*
 * Checks how peaks and zoom turn into what is drawn over the picture: zoom steps, the peaks
 * reported or shown, their label boxes, the focus ring and its mask. The tests fill a bare record
 * or pass plain numbers, then call the model or widget code directly. Peaks sit on a 64 by 48 grid
 * whose row runs across the picture and whose col runs down it. Their order matters, since they
 * are examined from the front up to a limit.
 */
#include "devices/imager/painter/qal_acoustic_overlay_model.h"
#include "devices/imager/painter/qal_focus_box_widget.h"
#include "devices/imager/painter/qal_max_spl_widget.h"
#include "devices/imager/painter/qal_zoom_label_widget.h"

#include "page_fixture.h"

#include <gtest/gtest.h>

using namespace qal_overlay;

TEST(OverlayModel, DisplayScaleBands)
{
    // The scale starts again at 1 when the zoom reaches 2 and 4: 3.9 is halved to 1.95, while 6 is
    // divided by 4 to give 1.5.
    const std::pair<double, double> cases[] = {{1, 1}, {1.9, 1.9}, {2, 1}, {3, 1.5}, {3.9, 1.95}, {4, 1}, {6, 1.5}};
    for (auto [z, s] : cases)
        EXPECT_DOUBLE_EQ(displayScale(z), s) << z;
}

TEST(OverlayModel, ZoomStepsStayInBandAndNeverGoBackwards)
{
    struct Case {
        double z;
        bool in;
        double want;
    };
    // Steps are tenths that stop at a band's ends, such as 1.9 going in and 2.0 going out. 1.95 is
    // already past the last step in, so it must stay rather than fall back to 1.9.
    const Case cases[] = {{1.0, true, 1.1},   {1.9, true, 1.9},  {1.8, true, 1.9},  {2.0, false, 2.0},
                          {2.5, false, 2.4},  {1.95, true, 1.95}, {4.05, false, 4.0}, {6.0, true, 6.0},
                          {1.0, false, 1.0},  {3.85, true, 3.9}, {3.95, true, 3.95}};
    for (const Case& c : cases)
        EXPECT_NEAR(zoomStep(c.z, c.in), c.want, 1e-9) << c.z << (c.in ? " in" : " out");
    double z = 1.0;
    for (int i = 0; i < 20; ++i)
        z = zoomStep(z, true);
    EXPECT_DOUBLE_EQ(z, 1.9); // no drift from repeated tenths
}

TEST(OverlayModel, LabelPlacementAboveNearBottomAndClamped)
{
    const QSizeF size(80, 30);
    // Column 40 goes below its point, 41 above it.
    EXPECT_EQ(labelRect(640, 480, 32, 40, size).topLeft(), QPointF(320 - 36, 400 + 20));
    // A cell is 10 by 10 here, so the point is at (320, 410) and the box starts 36 left of it and
    // 60 above.
    EXPECT_EQ(labelRect(640, 480, 32, 41, size).topLeft(), QPointF(320 - 36, 410 - 60));
    // Row 0 would start left of the layer; bottom rows would leave it.
    EXPECT_EQ(labelRect(640, 480, 0, 10, size).left(), 0);
    // Row 63 puts the box at 594 to 674, so it is moved left until its right edge is 640.
    EXPECT_EQ(labelRect(640, 480, 63, 10, size).right(), 640);
    EXPECT_LE(labelRect(640, 480, 10, 40, QSizeF(80, 100)).bottom(), 480);
}

TEST(OverlayModel, PointLimit)
{
    // The flags are focus mode and outside shown; only both together add one point to three, and
    // unlimited stays at 1 even then.
    EXPECT_EQ(pointLimit(QALScenarioMultiPointType::unlimit, true, true), 1);
    EXPECT_EQ(pointLimit(QALScenarioMultiPointType::three, false, true), 3);
    EXPECT_EQ(pointLimit(QALScenarioMultiPointType::three, true, true), 4);
    EXPECT_EQ(pointLimit(QALScenarioMultiPointType::five, true, false), 5);
}

TEST(OverlayModel, ReportedPeaksAreTheSelectableOnes)
{
    auto r = bareRecord();
    r->multiPoints.set(QALScenarioMultiPointType::three);
    r->threshold.set(80);
    // The peak after one below the threshold is not reported: neither the
    // selection box nor the cards could name it.
    setPeaks(*r, {peakAt(90), peakAt(70), peakAt(85)});
    // Examination stops at the first peak below the threshold, so 85 dB behind 70 dB is lost
    // although it is loud enough.
    EXPECT_EQ(reportedPeaks(*r).size(), 1);
    setPeaks(*r, {peakAt(90), peakAt(85), peakAt(84), peakAt(83)});
    EXPECT_EQ(reportedPeaks(*r).size(), 3);
    r->multiPoints.set(QALScenarioMultiPointType::one);
    setPeaks(*r, {peakAt(70), peakAt(90)});
    EXPECT_TRUE(reportedPeaks(*r).isEmpty());
    // A silent peak is at -28.5 dB.
    r->threshold.set(-28.5);
    setPeaks(*r, {fpoint2d{0.0f, 1, 1}});
    ASSERT_EQ(reportedPeaks(*r).size(), 1);
    // Zero has no finite logarithm, so the level has a floor; the peak above is reported because
    // meeting the threshold exactly is enough.
    EXPECT_DOUBLE_EQ(QALDataImageV1::peakLevel(0.0), -28.5);
}

// The focus circle of a record whose outside is hidden: only the first
// examined peak inside it (its edge included) shows; with the outside shown
// or without focus mode the circle filters nothing.
TEST(OverlayModel, ShownPeaksAndTheFocusCircle)
{
    // Grid (32, 24) is the picture's centre; (32, 32) lies 100 px below it,
    // (0, 0) in the corner 566 px away.
    const fpoint2d corner = peakAt(95, 0, 0), centre = peakAt(85, 32, 24), edge = peakAt(84, 32, 32);
    // The distances fit a 960 by 600 picture with cells of 15 by 12.5: the corner is hypot(480,
    // 300) away, and eight columns make 100.
    EXPECT_NEAR(QALDataImageV1::focusDistance(corner), 566.04, 0.01);
    EXPECT_DOUBLE_EQ(QALDataImageV1::focusDistance(edge), 100);
    struct Case {
        const char* name;
        QList<fpoint2d> peaks;
        bool focus, outsideShown;
        int radius, examined;
        QList<int> shown;
    };
    const Case cases[] = {
        {"no focus: the corner is labelled", {corner, centre, edge}, false, false, 100, 3, {0, 1, 2}},
        {"outside shown: nothing is filtered", {corner, centre, edge}, true, true, 100, 4, {0, 1, 2}},
        {"outside hidden: the first inside", {corner, centre, edge}, true, false, 100, 3, {1}},
        {"inside first: only it", {centre, edge, corner}, true, false, 100, 3, {0}},
        {"on the edge is inside", {corner, edge}, true, false, 100, 3, {1}},
        {"just outside the edge", {corner, edge}, true, false, 99, 3, {}},
        {"none inside: no label", {corner}, true, false, 100, 3, {}},
        {"the limit counts examined peaks", {corner, centre}, true, false, 100, 1, {}},
        {"radius 0 with outside shown", {corner, centre}, true, true, 0, 2, {0, 1}},
    };
    for (const Case& c : cases) {
        QALDataImageV1::PeakRule rule;
        rule.threshold = 80;
        rule.examined = c.examined;
        rule.focusMode = c.focus;
        rule.focusRadius = c.radius;
        rule.outsideShown = c.outsideShown;
        EXPECT_EQ(QALDataImageV1::shownPeakIndices(c.peaks, rule), c.shown) << c.name;
    }
}

TEST(OverlayModel, SelectedIndexClampedIntoReportedPeaks)
{
    auto r = bareRecord();
    r->multiPoints.set(QALScenarioMultiPointType::two);
    setPeaks(*r, {peakAt(90), peakAt(85), peakAt(84)});
    r->selectedPointIndex.set(5);
    clampSelectedPointIndex(*r);
    // The index counts from 1: the limit of two turns 5 into 2, and an empty peak list still
    // leaves 1.
    EXPECT_EQ(r->selectedPointIndex(), 2);
    setPeaks(*r, {});
    clampSelectedPointIndex(*r);
    EXPECT_EQ(r->selectedPointIndex(), 1);
    r->selectedPointIndex.set(0);
    clampSelectedPointIndex(*r);
    EXPECT_EQ(r->selectedPointIndex(), 1);
}

TEST(OverlayModel, LabelsNumberedWithLeakLines)
{
    auto r = bareRecord();
    r->multiPoints.set(QALScenarioMultiPointType::three);
    r->threshold.set(0);
    r->scenarioMode.set(QALScenarioSceneModeType::gas);
    setPeaks(*r, {peakAt(90, 10, 10), peakAt(85, 50, 45)});
    r->doaLeakageList.set({2.0}); // no rate for the second peak
    const QList<QALPeakLabel> labels = QALMaxSPLWidget::labels(*r, 800, 450);
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0].number, 1);
    EXPECT_EQ(labels[0].levelText, QStringLiteral("90.0 dB"));
    // Rates are matched to peaks by position; a peak past the end of the list shows dashes.
    EXPECT_FALSE(labels[0].leakText.startsWith(QStringLiteral("--")));
    EXPECT_TRUE(labels[1].leakText.startsWith(QStringLiteral("--")));
    EXPECT_NEAR(labels[1].box.top(), 450.0 / 48 * 45 - 60, 1e-9);
    for (const QALPeakLabel& l : labels)
        EXPECT_TRUE(QRectF(0, 0, 800, 450).contains(l.box));
}

TEST(OverlayModel, FocusRingAndMask)
{
    // The radius is given for a height of 600 and scales with the layer: 200 * 450 / 600 = 150.
    EXPECT_DOUBLE_EQ(focusRingRadius(200, 450), 150);
    EXPECT_DOUBLE_EQ(focusRingRadius(200, 600), 200);
    // The mask halves leave exactly the circle open.
    const QSizeF box(400, 300);
    const QPainterPath top = qalFocusTopBackPath(box, 100, 50), bottom = qalFocusBottomBackPath(box, 100, 50);
    EXPECT_FALSE(top.contains(QPointF(200, 140)));
    EXPECT_TRUE(top.contains(QPointF(10, 10)));
    // 45 off the centre (200, 150) both ways is about 63.6 away, past the radius of 50.
    EXPECT_TRUE(top.contains(QPointF(155, 105))); // corner of the square, outside the circle
    EXPECT_FALSE(bottom.contains(QPointF(200, 160)));
    EXPECT_TRUE(bottom.contains(QPointF(390, 290)));
}

TEST(OverlayModel, ZoomLabelTextAndButtons)
{
    auto r = bareRecord();
    QWidget host;
    host.resize(640, 360);
    // The label is a child of host but lives on the stack, so it must be declared after host: it
    // is then destroyed first, and host does not try to delete it.
    QALZoomLabelWidget label(r.get(), &host);
    EXPECT_TRUE(label.shownText().isEmpty()); // 1.0 shows the icon alone
    r->zoomVal.set(1.5);
    EXPECT_EQ(label.shownText(), QStringLiteral("1.5X"));
    // QRect::right() is left + width - 1, hence the extra 1.
    EXPECT_EQ(label.geometry().right(), 640 - 1 - QALZoomLabelWidget::kMargin);
    label.setHovered(true);
    EXPECT_FALSE(label.zoomInRect().isEmpty());
    label.zoom(true);
    EXPECT_DOUBLE_EQ(r->zoomVal(), 1.6);
}
