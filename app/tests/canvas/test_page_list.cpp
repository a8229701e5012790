// The page list in its zoom area over real controllers: lazy pages, the
// page kinds reaching the factory, rebuilds, the scroll controller's pitch.

#include "../cfg/log_capture.h"
#include "canvas_fixture.h"

#include "data/qal_report_scroll_controller.h"
#include "pages/workpage/report/page/qal_report_page_factory.h"
#include "pages/workpage/report/page/qal_report_page_list_widget.h"
#include "pages/workpage/report/qal_report_page.h"
#include "pages/workpage/report/style/qal_report_footer.h"
#include "pages/workpage/report/style/qal_report_style.h"
#include "pages/workpage/widget/qal_bottom_scroller_bar.h"
#include "pages/workpage/widget/qal_zoom_widget.h"
#include "testsupport/qt_try.h"
#include "testsupport/qt_wait.h"

#include <QCoreApplication>
#include <QFile>
#include <QGraphicsProxyWidget>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace {

using S = QALScenarioSceneModeType;

// Opens a report page on the controllers that CanvasTest provides. A test adds its records and
// refreshes the controller first, then calls open() and settle() before it looks at the list.
class PageListTest : public CanvasTest {
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        // The builders are static, so one set by an earlier test would still be called here.
        QALReportPageFactory::resetBuilders();
    }
    void TearDown() override
    {
        // The page goes first, while the controllers it works with still exist. Some builders also
        // hold references to locals of the test body, which are gone by now, so no page may be
        // built from here on.
        page.reset();
        QALReportPageFactory::resetBuilders();
        CanvasTest::TearDown();
    }
    // The flag picks the page class alone; a test of the first generation has to set the analysis
    // type itself before it calls this.
    void open(bool firstGeneration = false, QSize size = QSize(900, 700))
    {
        page = firstGeneration ? std::make_unique<QALReportPageV0>() : std::make_unique<QALReportPage>();
        page->resize(size);
        page->show();
        QApplication::processEvents();
    }
    QALReportPageListWiget* list() const { return page->pageList(); }
    // Lets the list rebuild and the released pages go.
    static void settle()
    {
        QApplication::processEvents();
        // processEvents() leaves deferred deletes waiting when no event loop runs, so they are
        // sent by hand. Without this, released pages would still be found in the scene.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::unique_ptr<QALReportPage> page;
};

TEST_F(PageListTest, CoverAloneWithoutSelection)
{
    open();
    EXPECT_EQ(list()->plan().pageCount(), 1);
    EXPECT_EQ(list()->builtPages(), QList<int>{0});
    auto* placeholder = list()->builtPage(0)->page();
    EXPECT_EQ(qobject_cast<QALPlaceholderPage*>(placeholder)->title(), "Cover");
    EXPECT_EQ(list()->builtPage(0)->footer()->pageNumberText(), "1");
}

TEST_F(PageListTest, DetailPagesReachTheirBuildersWithRecordAndNumber)
{
    QList<QALReportPageContext> seen;
    for (auto kind : {QALReportPageKind::acoustics, QALReportPageKind::infrared, QALReportPageKind::valve})
        QALReportPageFactory::setBuilder(kind, [&seen](const QALReportPageContext& c) {
            // The context is a reference that need not outlive the call, so a copy is kept.
            seen.append(c);
            return new QWidget;
        });
    // The six detail pages expected below: one each for B, G1 and G2, and three for P, which has a
    // valve result and an infrared file along with its acoustic page.
    auto base = addV1("B", S::base);
    auto gas1 = addV1("G1", S::gas);
    auto gas2 = addV1("G2", S::gas);
    auto power = addV1("P", S::power);
    power->valveTestResult = {1.0};
    QDir().mkpath(power->dataDir);
    QFile ir(power->dataDir + "/P_ir.jpg");
    ASSERT_TRUE(ir.open(QIODevice::WriteOnly));
    // The file stays empty: its name and the camera flag are enough to give the record an infrared
    // page.
    ir.close();
    power->uvcCameraConnected.set(true);
    v1->refresh();
    // Tall enough to build every page at 50 %.
    QALConfig::setZoom(50);
    open(false, QSize(900, 4000));
    settle();
    const int pages = list()->plan().pageCount();
    ASSERT_EQ(pages, v1->reportPageNum());
    const int contents = int(v1->contentsPages.get().size());
    // The cover, the contents pages, then the six detail pages.
    ASSERT_EQ(pages, 1 + contents + 6);
    // Scroll to the end so every detail page has been built once.
    for (int i = 0; i < pages; ++i) {
        v1->reportScrollController->jumpTo(v1->pageOffset(i, QALConfig::getZoom()));
        settle();
    }
    QStringList kinds;
    QSet<int> indexes;
    QSet<int> gasNumbers;
    for (const auto& c : seen) {
        // A page released and built again on the way calls its builder a second time, so the first
        // context of each index counts and later ones are skipped.
        if (indexes.contains(c.spec.index))
            continue;
        indexes.insert(c.spec.index);
        ASSERT_TRUE(c.record);
        // The two gas records are checked by their set of numbers alone, so the test does not fix
        // which of them comes first.
        if (c.record->scenarioMode.get() == S::gas) {
            gasNumbers.insert(c.spec.pageNum);
            continue;
        }
        kinds << QALDataList::keyOf(*c.record) + ":" + QString::number(int(c.spec.kind)) + ":" +
                     QString::number(c.spec.pageNum);
    }
    // Contexts arrive in the order of building, so they are sorted before the comparison. The
    // expected list is written in sorted order, which holds as long as the enum values, compared
    // as text, rise from acoustics to infrared to valve.
    std::sort(kinds.begin(), kinds.end());
    const QString a = QString::number(int(QALReportPageKind::acoustics));
    const QString i = QString::number(int(QALReportPageKind::infrared));
    const QString v = QString::number(int(QALReportPageKind::valve));
    // Numbers run per scene; the power record's three pages share one.
    EXPECT_EQ(kinds.join(' '), QStringList({"B:" + a + ":1", "P:" + a + ":1", "P:" + i + ":1", "P:" + v + ":1"}).join(' '));
    EXPECT_EQ(gasNumbers, QSet<int>({1, 2}));
}

TEST_F(PageListTest, PagesAreBuiltNearTheViewportOnlyAndReleased)
{
    // Padding to two digits, R00 to R29, makes the order of the keys as text the same as their
    // order as numbers.
    for (int i = 0; i < 30; ++i)
        addV1(QString("R%1").arg(i, 2, 10, QChar('0')), S::base);
    v1->refresh();
    open();
    settle();
    const int pages = list()->plan().pageCount();
    ASSERT_GT(pages, 30);
    EXPECT_LE(list()->builtPages().size(), 3);
    // The scroll controller counts in 2079 px pages at the zoom, whatever
    // width the pages are fitted to.
    v1->reportScrollController->jumpTo(v1->pageOffset(3, 100));
    settle();
    const QList<int> built = list()->builtPages();
    EXPECT_TRUE(built.contains(3));
    EXPECT_FALSE(built.contains(0));
    EXPECT_LE(built.size(), 4);
    const QPointF top = list()->mapToScene(QPoint(0, 0));
    // The scene is laid out in unscaled page units: page 3 starts at 3 * 2079 = 6237, although the
    // view draws it smaller to fit its width.
    EXPECT_NEAR(top.y(), 3 * 2079, 3);
    EXPECT_EQ(list()->builtPage(3)->footer()->pageNumberText(), "4");
    // Every page out of view is gone.
    int proxies = 0;
    // Counts top-level proxies, since a popup inside an embedded page gets a proxy of its own with
    // the page's proxy as parent. The sum must equal the built pages, or a released page has
    // stayed in the scene.
    for (QGraphicsItem* item : list()->scene()->items())
        proxies += qgraphicsitem_cast<QGraphicsProxyWidget*>(item) && !item->parentItem() ? 1 : 0;
    EXPECT_EQ(proxies, built.size());
    // The progress follows the scroll.
    EXPECT_NEAR(v1->reportScrollProgress.get(),
                v1->pageOffset(3, 100) / v1->reportScrollController->maxScrollExtent(), 1e-3);
}

// A jump glides over the pages between its start and its target: it builds
// none of them (each would bring its players and charts), only the pages
// where it lands, which are shown, not blank, once it has landed.
TEST_F(PageListTest, AJumpBuildsOnlyThePagesWhereItLands)
{
    QList<std::shared_ptr<QALDataImageV1>> records;
    for (int i = 0; i < 30; ++i)
        records << addV1(QString("R%1").arg(i, 2, 10, QChar('0')), S::base);
    v1->refresh();
    QList<int> builtIndexes;
    // Adds one entry for each build, so a page built twice counts twice. The values are page
    // numbers within the scene, not indexes in the plan; the test looks at how many there are.
    QALReportPageFactory::setBuilder(QALReportPageKind::acoustics, [&](const QALReportPageContext& c) -> QWidget* {
        builtIndexes << c.spec.pageNum;
        return new QWidget;
    });
    open();
    settle();
    // The pages built at the top on opening are not part of the jump.
    builtIndexes.clear();
    const auto items = v1->getViewDataList();
    const QALBaseData* target = items.last().data.get();
    // Index 0 is the cover and the contents pages follow, so the last of n records, with one page
    // each, sits at contents + n. With 30 records and 2 contents pages that is 32.
    const int targetPage = int(items.size()) + int(v1->contentsPages.get().size());
    v1->jumpToRecord(target);
    // The flag has to be up as soon as the call returns; otherwise the wait below would pass
    // before the jump had begun.
    EXPECT_TRUE(v1->isJumpingToData.get());
    TRY_ASSERT_TRUE(!v1->isJumpingToData.get());
    settle();
    EXPECT_LE(builtIndexes.size(), 3) << "pages built on the way: " << builtIndexes.size();
    ASSERT_NE(list()->builtPage(targetPage), nullptr);
    EXPECT_FALSE(list()->builtPage(targetPage)->isBlank());
    EXPECT_NEAR(list()->mapToScene(QPoint(0, 0)).y(), targetPage * 2079.0, 3);
}

TEST_F(PageListTest, SelectionChangesRebuildFromOneSnapshot)
{
    auto a = addV1("A", S::base);
    auto b = addV1("B", S::base);
    v1->refresh();
    open();
    settle();
    EXPECT_EQ(list()->plan().pageCount(), v1->reportPageNum());
    const int before = list()->plan().pageCount();
    // No refresh() follows: the change of the flag alone must reach both the controller's count
    // and the list's plan.
    b->isSelected.set(false);
    settle();
    EXPECT_EQ(list()->plan().pageCount(), before - 1);
    EXPECT_EQ(list()->plan().pageCount(), v1->reportPageNum());
    a->isSelected.set(false);
    settle();
    // With nothing selected the cover stands alone, so the contents pages go along with the last
    // record.
    EXPECT_EQ(list()->plan().pageCount(), 1);
}

TEST_F(PageListTest, InfraredFlagAndFilesDecideTheInfraredPage)
{
    auto r = addV1("R", S::base);
    QDir().mkpath(r->dataDir);
    QFile ir(r->dataDir + "/R_ir.mp4");
    ASSERT_TRUE(ir.open(QIODevice::WriteOnly));
    ir.close();
    r->uvcCameraConnected.set(true);
    v1->refresh();
    open();
    settle();
    // There is one record, so the plan's last page is the last page of that record: infrared if it
    // has one, acoustic if not. The plan is read afresh at every call.
    auto last = [&] { return list()->plan().page(list()->plan().pageCount() - 1).kind; };
    EXPECT_EQ(last(), QALReportPageKind::infrared);
    r->uvcCameraConnected.set(false);
    settle();
    EXPECT_EQ(last(), QALReportPageKind::acoustics);
    r->uvcCameraConnected.set(true);
    settle();
    EXPECT_EQ(last(), QALReportPageKind::infrared);
    // The files are looked for again at the next rebuild.
    ASSERT_TRUE(QFile::remove(r->dataDir + "/R_ir.mp4"));
    // The plan is read straight afterwards with no settle(), so rebuild() must have renewed it by
    // the time it returns.
    list()->rebuild();
    EXPECT_EQ(last(), QALReportPageKind::acoustics);
}

TEST_F(PageListTest, ANewerListKeepsTheScrollControllerWhenTheOldOneGoes)
{
    open();
    // Moving the page out keeps it alive through the next open(), so two lists share one scroll
    // controller. The older one then goes last and must detach itself without taking the newer
    // one's place away.
    auto older = std::move(page);
    open();
    older.reset();
    EXPECT_TRUE(v1->reportScrollController->hasClients());
}

TEST_F(PageListTest, FirstGenerationGivesOneAcousticPagePerRecord)
{
    // The type is set before the records are added and the page is opened, and open(true) then
    // makes the page class that matches it.
    QALConfig::analysisType().set(QALAnalysisType::v0);
    addV0("x", S::gas);
    addV0("y", S::gas);
    v0->refresh();
    QALConfig::setZoom(50);
    open(true, QSize(900, 4000));
    settle();
    const auto& plan = list()->plan();
    ASSERT_EQ(plan.pageCount(), v0->reportPageNum());
    EXPECT_EQ(plan.page(plan.pageCount() - 1).kind, QALReportPageKind::acousticsV0);
    // Both records are gas, so their numbers run on within the scene and the second one's page has
    // number 2.
    EXPECT_EQ(plan.page(plan.pageCount() - 1).pageNum, 2);
}

TEST_F(PageListTest, ZoomAreaBarCentringAndWheel)
{
    open();
    QALZoomWiget* zoom = page->zoomArea();
    QALBottomScrollerBar* bar = zoom->scrollBar();
    // 100 %: the pages fill the width, no bar.
    EXPECT_NEAR(list()->mapFromScene(QPointF(1470, 0)).x(), zoom->width(), 2);
    EXPECT_FALSE(bar->isVisible());
    // 150 %: the bar shows with a thumb of two thirds of the width.
    QALConfig::setZoom(150);
    settle();
    EXPECT_TRUE(bar->isVisible());
    // The thumb's share of the bar is the visible share of the content, 100 / 150. In an area 900
    // px wide it is 600 px long.
    EXPECT_NEAR(bar->data().length, zoom->width() * 2.0 / 3.0, 1.0);
    EXPECT_EQ(bar->data().position, 0);
    // A drag moves the offset, and the new matrix is logged; a zoom change
    // brings it back to the left edge.
    {
        // The capture starts before the drag, so that the line written while the list settles is
        // caught.
        LogCapture log;
        list()->horizontalScrollBar()->setValue(list()->horizontalScrollBar()->maximum());
        settle();
        EXPECT_TRUE(log.contains(QStringLiteral("缩放组件发生刷")));
    }
    // At the far end the thumb touches the area's right edge: 300 + 600 = 900 in the same example.
    EXPECT_NEAR(bar->data().position + bar->data().length, zoom->width(), 1.0);
    QALConfig::setZoom(160);
    settle();
    EXPECT_EQ(list()->horizontalScrollBar()->value(), list()->horizontalScrollBar()->minimum());
    EXPECT_NEAR(list()->mapFromScene(QPointF(0, 0)).x(), 0, 1);
    // 50 %: centred on grey ground.
    QALConfig::setZoom(50);
    settle();
    const double left = list()->mapFromScene(QPointF(0, 0)).x();
    const double right = list()->mapFromScene(QPointF(1470, 0)).x();
    // At half size the page takes half the width and leaves a quarter on both sides: in 900 px it
    // runs from 225 to 675.
    EXPECT_NEAR(left, zoom->width() / 4.0, 2);
    EXPECT_NEAR(right, zoom->width() * 3.0 / 4.0, 2);
    const QImage shot = list()->viewport()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(5, 300), QColor(0xF5, 0xF5, 0xF5));
    EXPECT_EQ(shot.pixelColor(shot.width() - 5, 300), QColor(0xF5, 0xF5, 0xF5));
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, 300), QColor(Qt::white));

    // Ctrl + wheel steps by 5 within 50..200; a plain wheel zooms nothing.
    auto wheel = [&](int dy, Qt::KeyboardModifiers mods) {
        const QPointF pos(100, 100);
        QWheelEvent event(pos, list()->viewport()->mapToGlobal(pos.toPoint()), QPoint(), QPoint(0, dy),
                          Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list()->viewport(), &event);
        settle();
    };
    struct Step {
        double from;
        int dy;
        Qt::KeyboardModifiers mods;
        double to;
    };
    // The first two steps start at the limits, where 45 and 205 would be out of range, so the zoom
    // stays put. The last one has no Ctrl and must leave the zoom alone.
    for (const Step& s : QList<Step>{{50, -120, Qt::ControlModifier, 50},
                                     {200, 120, Qt::ControlModifier, 200},
                                     {100, 120, Qt::ControlModifier, 105},
                                     {100, -120, Qt::ControlModifier, 95},
                                     {100, -120, Qt::NoModifier, 100}}) {
        QALConfig::setZoom(s.from);
        wheel(s.dy, s.mods);
        EXPECT_EQ(QALConfig::getZoom(), s.to) << s.from << " " << s.dy;
    }
    // A sideways wheel does not pan the report.
    QALConfig::setZoom(150);
    settle();
    const QPointF pos(100, 100);
    QWheelEvent sideways(pos, list()->viewport()->mapToGlobal(pos.toPoint()), QPoint(), QPoint(-120, 0),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list()->viewport(), &sideways);
    // At 150 % there is room to pan, so an offset still at 0 means that the sideways wheel was
    // ignored.
    EXPECT_EQ(list()->horizontalScrollBar()->value(), 0);
}

TEST_F(PageListTest, PlainWheelScrollsThePages)
{
    addV1("A", S::base);
    addV1("B", S::base);
    v1->refresh();
    open();
    settle();
    const QPointF pos(100, 100);
    QWheelEvent down(pos, list()->viewport()->mapToGlobal(pos.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list()->viewport(), &down);
    settle();
    // A negative dy moves down the report, and the cover with two records' pages is taller than
    // the 700 px window, so there is somewhere to go.
    EXPECT_GT(list()->verticalScrollBar()->value(), 0);
    EXPECT_GT(v1->reportScrollProgress.get(), 0.0);
    EXPECT_EQ(QALConfig::getZoom(), 100);
}

TEST_F(PageListTest, TrackTapGlidesTheThumbUnderThePointer)
{
    open();
    QALConfig::setZoom(150);
    settle();
    QALBottomScrollerBar* bar = page->zoomArea()->scrollBar();
    const double width = page->zoomArea()->width();
    // This is on the bare track: at 150 % the thumb covers the left two thirds, so in 900 px it
    // ends at 600 and the tap lands at 860.
    const double x = width - 40;
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(int(x), 10));
    EXPECT_TRUE(bar->isAnimating());
    TRY_ASSERT_TRUE(!bar->isAnimating());
    settle();
    // The thumb's right end, not its middle, comes to rest under the pointer: 260 + 600 = 860.
    EXPECT_NEAR(bar->data().position + bar->data().length, x, 2.0);
    // On the thumb nothing moves.
    const int value = page->pageList()->horizontalScrollBar()->value();
    // A point 5 px inside the thumb, passed directly to the handler.
    bar->onTapScroll(bar->data().position + 5);
    EXPECT_FALSE(bar->isAnimating());
    EXPECT_EQ(page->pageList()->horizontalScrollBar()->value(), value);
    // Dragging the thumb past the end keeps the content's right edge at the
    // area's right edge.
    const QPoint from(int(bar->data().position + 10), 10);
    QTest::mousePress(bar, Qt::LeftButton, {}, from);
    // 500 px is far more than the 40 px left to the right of the thumb, so the drag has to be held
    // at the end of the range.
    QMouseEvent move(QEvent::MouseMove, from + QPoint(500, 0), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, from + QPoint(500, 0), 200);
    settle();
    EXPECT_EQ(page->pageList()->horizontalScrollBar()->value(), page->pageList()->horizontalScrollBar()->maximum());
    EXPECT_NEAR(page->pageList()->mapFromScene(QPointF(1470, 0)).x(), width, 2);

    // A fast release glides on in the drag's direction.
    QScrollBar* h = page->pageList()->horizontalScrollBar();
    // Back to the left edge, so that the next drag and its glide have room to the right.
    h->setValue(0);
    settle();
    // The speed comes from the events' times (60 px in 20 ms), not from how
    // soon the loop delivers them.
    const QPoint start(10, 10);
    // Builds the events by hand to give them chosen timestamps. As Qt reports it, the left button
    // is no longer held in the release event, while it is in the press and the move.
    const auto send = [bar](QEvent::Type type, QPoint at, Qt::MouseButton button, ulong time) {
        QMouseEvent e(type, at, button, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        e.setTimestamp(time);
        QApplication::sendEvent(bar, &e);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, 100000);
    send(QEvent::MouseMove, start + QPoint(60, 0), Qt::NoButton, 100020);
    const int released = h->value();
    // A pixel on the bar stands for 1.5 pixels of content at 150 %, so 60 px of drag give an
    // offset of 90.
    EXPECT_NEAR(released, 60 * 1.5, 1);
    testsupport::stillAfter(std::chrono::milliseconds(150)); // a late delivery changes nothing
    // Stamped 5 ms after the move although at least 150 ms have really passed. A speed measured by
    // arrival would be far lower and might start no glide.
    send(QEvent::MouseButtonRelease, start + QPoint(60, 0), Qt::LeftButton, 100025);
    EXPECT_TRUE(bar->isAnimating());
    TRY_ASSERT_TRUE(!bar->isAnimating());
    // The glide must carry the content on past the point of release, yet stop within the range.
    EXPECT_GT(h->value(), released);
    EXPECT_LE(h->value(), h->maximum());
}

} // namespace
