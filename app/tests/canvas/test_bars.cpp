// The sliding bar and the tool bar's flows.

#include "canvas_fixture.h"

#include "pages/workpage/report/qal_report_tool_bar.h"
#include "pages/workpage/report/qal_report_vertical_sliding_bar.h"
#include "utils/button/qal_icon_button.h"
#include "utils/dialogs/qal_file_dialogs.h"
#include "widget/qal_setting_item_slider_widget.h"
#include "testsupport/qt_try.h"
#include "testsupport/qt_wait.h"

#include <QTest>

#include <stdexcept>

namespace {

using S = QALScenarioSceneModeType;

// sendEvent delivers at once without the event queue, so the state can be checked on the next
// line. `buttons` is what is held after the event: a release or a plain hover has to pass
// NoButton.
void send(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons = Qt::LeftButton)
{
    QMouseEvent e(type, pos, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

using SlidingBarTest = CanvasTest;

TEST_F(SlidingBarTest, TapsDoubleTapsDragAndHover)
{
    QALReportVerticalSlidingBar bar;
    // The fixed parts are added to 1000 so that the track itself is exactly 1000 px high.
    bar.resize(20, QALReportVerticalSlidingBar::kTopBlock + QALReportVerticalSlidingBar::kGap + 1000);
    bar.show();
    // Cover only at 100 % in a 1000 px track.
    ASSERT_EQ(v1->reportPageNum(), 1);
    // The track height squared over 2079, about 481 px, which leaves about 519 px for the thumb to
    // travel.
    EXPECT_NEAR(bar.thumbRect().height(), 1000000.0 / 2079, 1e-6);
    EXPECT_EQ(bar.thumbRect().width(), 10);
    // Five pixels above the track's end is below the thumb even at 0.95, where the thumb ends near
    // 974. Two pixels from the top is above it at 0.02, where it starts near 10.
    const double below = bar.trackRect().bottom() - 5;
    const double above = bar.trackRect().top() + 2;

    send(&bar, QEvent::MouseButtonPress, {10, below});
    send(&bar, QEvent::MouseButtonRelease, {10, below}, Qt::NoButton);
    EXPECT_NEAR(v1->reportScrollProgress.get(), 0.05, 1e-12);
    // A double click: press, release, double click, release gives 0.1 in all.
    send(&bar, QEvent::MouseButtonPress, {10, below});
    send(&bar, QEvent::MouseButtonRelease, {10, below}, Qt::NoButton);
    send(&bar, QEvent::MouseButtonDblClick, {10, below});
    send(&bar, QEvent::MouseButtonRelease, {10, below}, Qt::NoButton);
    EXPECT_NEAR(v1->reportScrollProgress.get(), 0.15, 1e-12);

    // Starts less than one step of 0.05 from the end, so the result shows that the progress stops
    // at 0. There is no release: the press alone makes the step.
    v1->reportScrollProgress.set(0.02);
    send(&bar, QEvent::MouseButtonPress, {10, above});
    EXPECT_EQ(v1->reportScrollProgress.get(), 0.0);
    // The press reaches 1.0 and the double click would go past it, which checks the upper limit.
    v1->reportScrollProgress.set(0.95);
    send(&bar, QEvent::MouseButtonPress, {10, below});
    send(&bar, QEvent::MouseButtonDblClick, {10, below});
    EXPECT_EQ(v1->reportScrollProgress.get(), 1.0);

    // Drag: the thumb follows the pointer one to one.
    v1->reportScrollProgress.set(0.5);
    // Taken before the drag, as the expected values are measured from the starting position. Ten
    // pixels of about 519 move the progress from 0.5 to about 0.519.
    const QRectF thumb = bar.thumbRect();
    const double free = bar.trackRect().height() - thumb.height();
    send(&bar, QEvent::MouseMove, thumb.center(), Qt::NoButton);
    EXPECT_TRUE(bar.isThumbHovered());
    send(&bar, QEvent::MouseButtonPress, thumb.center());
    send(&bar, QEvent::MouseMove, thumb.center() + QPointF(0, 10));
    send(&bar, QEvent::MouseButtonRelease, thumb.center() + QPointF(0, 10), Qt::NoButton);
    EXPECT_NEAR(v1->reportScrollProgress.get(), 0.5 + 10 / free, 1e-9);
    EXPECT_NEAR(bar.thumbRect().top(), thumb.top() + 10, 1e-6);
    // The thumb now starts about 270 px down the track, so this point lies outside it and the
    // hover has to end.
    send(&bar, QEvent::MouseMove, {10, above}, Qt::NoButton);
    EXPECT_FALSE(bar.isThumbHovered());

    // At 50 % the cover fills a tall track: a drag changes nothing.
    QALConfig::setZoom(50);
    bar.resize(20, 1200);
    EXPECT_EQ(bar.thumbRect().height(), bar.trackRect().height());
    // With no free travel a pointer distance cannot be turned into progress, so the value must
    // stay exactly as it was.
    const double p = v1->reportScrollProgress.get();
    send(&bar, QEvent::MouseButtonPress, bar.thumbRect().center());
    send(&bar, QEvent::MouseMove, bar.thumbRect().center() + QPointF(0, 40));
    send(&bar, QEvent::MouseButtonRelease, bar.thumbRect().center(), Qt::NoButton);
    EXPECT_EQ(v1->reportScrollProgress.get(), p);
    // A track shorter than the 50 px minimum keeps the thumb inside it.
    bar.resize(20, QALReportVerticalSlidingBar::kTopBlock + QALReportVerticalSlidingBar::kGap + 30);
    EXPECT_EQ(bar.thumbRect().height(), 30);
}

TEST_F(SlidingBarTest, FirstGenerationTwinDrivesItsOwnController)
{
    QALReportVerticalSlidingBarV0 bar;
    bar.resize(20, 1050);
    // The press is near the lower end, below the thumb. The check on v1 shows that the two bars do
    // not share their progress.
    send(&bar, QEvent::MouseButtonPress, {10, 1040});
    EXPECT_NEAR(v0->reportScrollProgress.get(), 0.05, 1e-12);
    EXPECT_EQ(v1->reportScrollProgress.get(), 0.0);
}

// File dialogs that answer from the test.
struct FakeDialogs : IQALFileDialogs {
    // What saveFile returns; left empty it acts as a cancelled dialog. The lists record each call,
    // so a test can check what the user would have been offered.
    QString answer;
    QStringList proposed;
    QStringList titles;
    QStringList openFiles(QWidget*, const QStringList&, bool, const QString&) override { return {}; }
    QString existingDirectory(QWidget*) override { return {}; }
    QString saveFile(QWidget*, const QString& title, const QString& name, const QString&) override
    {
        titles << title;
        proposed << name;
        return answer;
    }
    // Agrees every time, so a file that already exists does not stop an export.
    bool confirmOverwrite(QWidget*, const QString&) override { return true; }
};

class ToolBarTest : public CanvasTest {
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        dialogs = std::make_shared<FakeDialogs>();
        QALServices::put<IQALFileDialogs>(dialogs);
    }
    void TearDown() override
    {
        // The content function is static and outlives the test, while the lambdas set by tests may
        // refer to their locals. It has to be cleared before the next test.
        QALReportToolBar::setExportContent({});
        CanvasTest::TearDown();
    }
    std::shared_ptr<FakeDialogs> dialogs;
};

TEST_F(ToolBarTest, ExportAsksForThePathAndOpensTheDialog)
{
    QList<QALExportDialogRequest> requests;
    std::function<void()> closeDialog;
    // Stands in for the export dialog: it records the request and keeps the close function, so the
    // test decides when the export ends.
    QALReportToolBar::setExportContent([&](const QALExportDialogRequest& r, std::function<void()> close) {
        requests << r;
        closeDialog = close;
        auto* content = new QWidget;
        content->resize(750, 436);
        return content;
    });
    QALReportToolBar bar;
    // Cancelled: empty path, no dialog.
    dialogs->answer.clear();
    bar.pdfButton()->click();
    EXPECT_EQ(dialogs->proposed.last(), "report.pdf");
    EXPECT_TRUE(requests.isEmpty());

    // Another extension is replaced; the title names the file.
    QALConfig::reportTitle().set("Plant A");
    // The chosen "out.txt" has to arrive as "out.pdf", while the proposed name comes from the
    // report title.
    dialogs->answer = dir.file("out.txt");
    bar.pdfButton()->click();
    EXPECT_EQ(dialogs->proposed.last(), "Plant A.pdf");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].title, "导出PDF");
    EXPECT_EQ(requests[0].path, dir.file("out.pdf"));
    EXPECT_EQ(QALOverlay::groupSize(QALToastUtil::largeGroupKey), 1);
    // The dialog has no control: the end of the export closes it.
    for (QWidget* w : QALOverlay::groupContents(QALToastUtil::largeGroupKey))
        for (QALIconButton* button : w->findChildren<QALIconButton*>())
            EXPECT_FALSE(button->isVisibleTo(w)) << button->objectName().toStdString();
    closeDialog();
    TRY_ASSERT_EQ(QALOverlay::groupSize(QALToastUtil::largeGroupKey), 0);

    QALReportToolBarV0 first;
    // A name without an extension gets ".docx" added. The title set above still applies, so the
    // proposal is "Plant A.docx".
    dialogs->answer = dir.file("word");
    first.wordButton()->click();
    EXPECT_EQ(dialogs->proposed.last(), "Plant A.docx");
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].path, dir.file("word.docx"));
    EXPECT_EQ(requests[1].title, "生成DOC");
    EXPECT_TRUE(requests[1].firstGeneration);
    closeDialog();
    TRY_ASSERT_EQ(QALOverlay::groupSize(QALToastUtil::largeGroupKey), 0);
}

TEST_F(ToolBarTest, ExportErrorsAreShownForPdfAndWordAlike)
{
    // The return type is written out because a body that only throws would be deduced as void. The
    // click handlers have to turn the exception into a toast instead of letting it out.
    QALReportToolBar::setExportContent([](const QALExportDialogRequest&, std::function<void()>) -> QWidget* {
        throw std::runtime_error("no capture");
    });
    dialogs->answer = dir.file("a.pdf");
    QALReportToolBar::_pdfButtonClick();
    dialogs->answer = dir.file("a.docx");
    QALReportToolBar::_docButtonClick();
    const QStringList toasts = toastTexts();
    ASSERT_EQ(toasts.size(), 2);
    EXPECT_TRUE(toasts[0].endsWith("no capture"));
    EXPECT_TRUE(toasts[1].endsWith("no capture"));
    // Both toasts end with the same reason, so the difference must lie in the text before it.
    EXPECT_NE(toasts[0], toasts[1]);
}

TEST_F(ToolBarTest, ZoomControlFollowsTheSettings)
{
    QALReportToolBar bar;
    QALZoomSliderWidget* zoom = bar.zoomControl();
    // One tap from 195 reaches 200, and the second tap must not go beyond it.
    QALConfig::setZoom(195);
    zoom->tap(1);
    EXPECT_EQ(QALConfig::getZoom(), 200);
    zoom->tap(1);
    EXPECT_EQ(QALConfig::getZoom(), 200);
    // The control keeps the exact 150.7 but its label shows 150%: the fraction is cut off, as
    // rounding would give 151%.
    QALConfig::setZoom(150.7);
    EXPECT_EQ(zoom->value(), 150.7);
    EXPECT_NE(zoom->findChild<QALText*>(), nullptr);
    bool labelled = false;
    for (QALText* t : zoom->findChildren<QALText*>())
        labelled = labelled || t->text() == "150%";
    EXPECT_TRUE(labelled);
}

TEST_F(ToolBarTest, SaveClosesTheOverlayAndNamesFailures)
{
    bool done = false;
    // Nothing modified: the overlay closes at once.
    QALReportToolBar::_saveButtonClick(false, [&] { done = true; });
    // Saving reports its end through the callback, so the test waits for it before looking at the
    // overlay.
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(QALOverlay::groupSize(QALToastUtil::loadingGroupKey), 0);
    EXPECT_TRUE(toastTexts().isEmpty());

    // First generation: one record's folder is gone.
    auto ok = addV0("ok", S::base);
    auto bad = addV0("bad", S::base);
    // Only this record gets a folder, so saving the other one has to fail.
    QDir().mkpath(ok->dataDir);
    v0->refresh();
    ok->isModified = true;
    bad->isModified = true;
    // Reset, or the wait below would end at once on the first save's result.
    done = false;
    QALReportToolBar::_saveButtonClick(true, [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(QALOverlay::groupSize(QALToastUtil::loadingGroupKey), 0);
    const QStringList toasts = toastTexts();
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts[0].contains("bad"));
    EXPECT_FALSE(toasts[0].contains("ok"));
    // One record's failure must not keep another from being saved, so the good one is no longer
    // marked as modified.
    EXPECT_FALSE(ok->isModified);
}

} // namespace
