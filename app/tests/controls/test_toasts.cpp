/*
 * Opens toasts, dialogs and loading overlays through their utility calls, finds the widgets by
 * object name inside the overlay group, and then clicks, hovers or closes them. Results are read
 * from the group's size, the future, callback counters and pixels. After a close the tests run
 * flush() or a timed wait before they count, because they do not rely on the removal being
 * complete when the closing call returns.
 */
#include "controls_fixture.h"

#include "utils/button/qal_elevated_button.h"
#include "utils/button/qal_icon_button.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/widget/qal_text.h"
#include "testsupport/qt_try.h"
#include "testsupport/qt_wait.h"

#include <QGraphicsOpacityEffect>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

using Toasts = ControlsTest;

namespace {

// Takes the last dialog in the group's list and searches it by object name; the result is null
// when no dialog is open or none of its children has that name.
QWidget* dialogButton(const char* name)
{
    const auto dialogs = QALOverlay::groupContents(QALToastUtil::smallConfirmGroupKey);
    return dialogs.isEmpty() ? nullptr : dialogs.last()->findChild<QWidget*>(name);
}

} // namespace

TEST_F(Toasts, ConfirmDialogCompletesOnceWithItsOutcome)
{
    // The outcome is 1 for yes, 0 for no and -1 for a dialog that went away unanswered. In the
    // last row the dialog is removed after yes was clicked, and the -1 of that removal must not
    // replace or follow the 1.
    struct Case {
        const char* name;
        std::function<void()> act;
        int expected;
    } cases[] = {
        {"yes", [] { click(dialogButton("yes")); }, 1},
        {"no", [] { click(dialogButton("no")); }, 0},
        {"close icon", [] { click(dialogButton("close")); }, -1},
        {"group removal", [] { QALOverlay::removeGroup(QALToastUtil::smallConfirmGroupKey); }, -1},
        {"yes, then the group removed",
         [] {
             click(dialogButton("yes"));
             QALOverlay::removeGroup(QALToastUtil::smallConfirmGroupKey);
         },
         1},
    };
    for (const Case& c : cases) {
        // A list instead of a last value, so that a second report shows: answering yes and then
        // removing the group would give {1, -1} if both were passed on.
        QList<int> seen;
        QFuture<int> f = QALToastUtil::showConfirmDialog("是否删除", [&seen](int v) { seen << v; });
        ASSERT_EQ(QALOverlay::groupSize(QALToastUtil::smallConfirmGroupKey), 1) << c.name;
        EXPECT_FALSE(f.isFinished());
        c.act();
        flush();
        EXPECT_TRUE(f.isFinished()) << c.name;
        EXPECT_EQ(f.result(), c.expected) << c.name;
        EXPECT_EQ(seen, QList<int>{c.expected}) << c.name;
        EXPECT_EQ(QALOverlay::groupSize(QALToastUtil::smallConfirmGroupKey), 0) << c.name;
    }
}

TEST_F(Toasts, SmallQuestionClosesOnlyWhenItsCallbackSaysSo)
{
    int noCalls = 0, closed = 0;
    // The callback receives the closer and drops it, so neither button may close the dialog. Both
    // buttons share it, which is why two clicks make a count of 2.
    QALToastUtil::ButtonFn keep = [&](QALToastUtil::CloseFn) { ++noCalls; };
    QALToastUtil::smallConfirmCancelWidget(keep, new QALText("内容"), keep, [&] { ++closed; });
    click(dialogButton("no"));
    click(dialogButton("yes"));
    flush();
    EXPECT_EQ(noCalls, 2);
    EXPECT_EQ(QALOverlay::groupSize(QALToastUtil::smallConfirmGroupKey), 1);
    EXPECT_EQ(closed, 0);

    // A second question opens beside the first in the same group.
    QALToastUtil::smallConfirmCancelWidget({}, new QALText("第二个"), {}, {});
    EXPECT_EQ(QALOverlay::groupSize(QALToastUtil::smallConfirmGroupKey), 2);
    QALOverlay::removeGroup(QALToastUtil::smallConfirmGroupKey);
    flush();
    // Removing the group takes both dialogs, but only the first was given a counting close
    // callback, so the count is 1.
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(QALOverlay::groupSize(QALToastUtil::smallConfirmGroupKey), 0);
}

TEST_F(Toasts, SmallQuestionLooksAsSpecified)
{
    QALToastUtil::showConfirmDialog(QString("很长的提示内容 ").repeated(30));
    QWidget* frame = QALOverlay::groupContents(QALToastUtil::smallConfirmGroupKey).value(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->size(), QSize(342, 200));
    // Works out to (469, 260), relative to the overlay entry that is the frame's parent.
    EXPECT_EQ(frame->pos(), QPoint((1280 - 342) / 2, (720 - 200) / 2));
    auto* yes = frame->findChild<QALElevatedButton*>("yes");
    auto* no = frame->findChild<QALElevatedButton*>("no");
    ASSERT_TRUE(yes && no);
    EXPECT_EQ(yes->height(), 28);
    // "否" left of "是", 16 px apart, 16 px from the right and bottom edges.
    const QRect y = QRect(yes->mapTo(frame, QPoint()), yes->size());
    const QRect n = QRect(no->mapTo(frame, QPoint()), no->size());
    // QRect::right() is the last column inside the rectangle, hence the extra 1: from column 99 to
    // a left edge at 116 the gap is 116 - 99 - 1 = 16. The same holds for the distances to the
    // frame's edges below.
    EXPECT_EQ(y.left() - n.right() - 1, 16);
    EXPECT_EQ(frame->width() - y.right() - 1, 16);
    EXPECT_EQ(frame->height() - y.bottom() - 1, 16);
    EXPECT_EQ(yes->currentFace().rgb(), QColor(0x33, 0x33, 0x33).rgb());
    hover(no, true);
    EXPECT_EQ(no->currentFace().rgb(), QColor(0x36, 0x41, 0x4A).rgb());
    EXPECT_EQ(no->currentBorder().rgb(), QColor(0x36, 0x41, 0x4A).rgb());
    auto* content = frame->findChild<QALText*>("content");
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->displayedLines().size(), 4);
    EXPECT_TRUE(content->isElided());
    // The backdrop dims the window.
    QWidget* entry = frame->parentWidget();
    // 0x66 is 102 of 255, or 40 % black, which leaves 60 % of 255 = 153 = 0x99. The point (5, 5)
    // lies well outside the centred frame.
    EXPECT_EQ(pixel(entry, QPoint(5, 5)).rgb(), QColor(0x99, 0x99, 0x99).rgb()); // 0x66 black over white
}

TEST_F(Toasts, ModalBackdropKeepsClicksFromTheWindowBeneath)
{
    auto* central = new QPushButton("beneath", &window);
    central->setGeometry(0, 0, 200, 100);
    central->show();
    int clicked = 0;
    QObject::connect(central, &QPushButton::clicked, [&] { ++clicked; });
    QALToastUtil::showConfirmDialog("是否删除");
    // Asks the window which widget is on top at that point, as a real click would find it; a click
    // sent straight to the button would bypass the backdrop.
    QWidget* target = window.childAt(QPoint(50, 50));
    ASSERT_NE(target, central);
    click(target, target->mapFrom(&window, QPoint(50, 50)));
    EXPECT_EQ(clicked, 0);
    EXPECT_EQ(QALOverlay::groupSize(QALToastUtil::smallConfirmGroupKey), 1); // not closed by the backdrop
    QALOverlay::removeGroup(QALToastUtil::smallConfirmGroupKey);
    flush();
    // The counter-check: with the overlay gone the same button does count a click, so the zero
    // above came from the backdrop.
    click(central);
    EXPECT_EQ(clicked, 1);
}

TEST_F(Toasts, ProcessLoadingShowsThePercentWithOneDecimal)
{
    EXPECT_EQ(QALToastUtil::processText("导入中", 0), "导入中 0.0%");
    // The fraction becomes 45.67 percent and is rounded, not cut, to 45.7.
    EXPECT_EQ(QALToastUtil::processText("导入中", 0.4567), "导入中 45.7%");
    EXPECT_EQ(QALToastUtil::processText("导入中", 1), "导入中 100.0%");

    // Declared outside the block because the overlay gets a pointer to it: the value has to
    // outlive the overlay, and setting it afterwards must not touch the deleted title.
    Observable<double> progress(0.0);
    {
        QALOverlayCloser close = QALToastUtil::showProcessLoading("导入中", &progress);
        auto* title = window.findChild<QALText*>("QALLoadingTitle");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), "导入中 0.0%");
        progress.set(0.4567);
        EXPECT_EQ(title->text(), "导入中 45.7%");
        EXPECT_TRUE(close.isOpen());
    } // the closer's scope ends: the overlay goes
    flush();
    EXPECT_EQ(window.findChild<QALText*>("QALLoadingTitle"), nullptr);
    progress.set(0.9); // nobody is left watching
}

TEST_F(Toasts, LoadingCloserIsIdempotentAndScoped)
{
    // Lives outside the block so that it survives the closer it is copied from. In the percent
    // test no copy was taken, and there the end of the scope closed the overlay.
    QALToastUtil::Closer kept;
    {
        QALOverlayCloser close = QALToastUtil::showLoading();
        kept = close; // a stored copy keeps the overlay
    }
    flush();
    EXPECT_EQ(QALOverlay::groupSize(QALToastUtil::loadingGroupKey), 1);
    kept();
    // The second call finds the overlay already closed and must do nothing.
    kept();
    flush();
    EXPECT_EQ(QALOverlay::groupSize(QALToastUtil::loadingGroupKey), 0);

    try {
        QALOverlayCloser close = QALToastUtil::showLoading();
        // Unwinding the stack destroys the closer, so the overlay is closed on the way to the
        // handler without an explicit call.
        throw std::runtime_error("failed");
    } catch (const std::exception&) {
    }
    flush();
    EXPECT_EQ(QALOverlay::groupSize(QALToastUtil::loadingGroupKey), 0); // an error never leaves it blocked
}

TEST_F(Toasts, TextToastGoesAfterItsDuration)
{
    QALToastUtil::showText("苹果", 30);
    auto toasts = QALOverlay::groupContents(QALToastUtil::toastGroupKey);
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0]->findChild<QALText*>()->text(), "apple");
    // The toast's entry must let the mouse through, so that the window beneath stays usable while
    // the text shows.
    EXPECT_TRUE(toasts[0]->parentWidget()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The toast ends by its 30 ms duration and not by a call made here, so the test has to wait
    // for the group to empty.
    TRY_ASSERT_EQ(QALOverlay::groupSize(QALToastUtil::toastGroupKey), 0);
}

TEST_F(Toasts, LargeCardEndsOnlyWithItsGroup)
{
    auto* page = new QWidget;
    QALToastUtil::largeWidget(page, "导出");
    QWidget* card = QALOverlay::groupContents(QALToastUtil::largeGroupKey).value(0);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->size(), QSize(750, 436));
    // The page starts at the card's top edge and has its full height, so the hidden header takes
    // up no room.
    EXPECT_EQ(page->geometry(), QRect(0, 0, 750, 436));
    auto* close = card->findChild<QALIconButton*>("close");
    ASSERT_NE(close, nullptr);
    // isVisibleTo() asks about the button relative to the card, so the answer does not depend on
    // whether the window itself is shown.
    EXPECT_FALSE(close->isVisibleTo(card)); // the header is hidden
    QALOverlay::removeGroup(QALToastUtil::largeGroupKey);
    flush();
    EXPECT_FALSE(QALOverlay::hasGroup(QALToastUtil::largeGroupKey));
}

TEST_F(Toasts, ModalBackdropKeepsDropsFromTheWindow)
{
    // Accepts every drag that reaches it and counts it, so an event slipping past the entry cannot
    // go unnoticed.
    struct DropTarget : QWidget {
        using QWidget::QWidget;
        int entered = 0;
        void dragEnterEvent(QDragEnterEvent* e) override
        {
            ++entered;
            e->acceptProposedAction();
        }
    };
    auto* target = new DropTarget(&window);
    target->setAcceptDrops(true);
    target->setGeometry(window.rect());
    target->show();
    QALToastUtil::showConfirmDialog("是否删除");
    QWidget* entry = QALOverlay::groupContents(QALToastUtil::smallConfirmGroupKey).value(0)->parentWidget();
    ASSERT_EQ(entry->parentWidget(), &window);
    entry->setParent(target); // the worst case: the drop area is the entry's own parent
    // setParent() hides a widget, so it has to be shown again.
    entry->show();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile("/tmp/a.qdat")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // QApplication offers a drag enter event to the parents in turn until a widget accepts it. The
    // entry therefore has to accept the event itself, with IgnoreAction as the answer: ignoring it
    // would pass it on to the target.
    QApplication::sendEvent(entry, &enter);
    EXPECT_EQ(target->entered, 0);
    EXPECT_EQ(enter.dropAction(), Qt::IgnoreAction);
}

TEST_F(Toasts, ClosingDuringTheShowAnimationStillRemovesTheEntry)
{
    // The fades have to run here, or there would be no show animation to interrupt.
    QALAnimations::setEnabled(true);
    int removed = 0;
    QALOverlayOptions o;
    o.showMs = 200;
    o.hideMs = 50;
    auto* content = new QWidget;
    QALOverlayHandle h = QALOverlay::show("fading", content, o, [&] { ++removed; });
    // Closed once the show fade has moved: the hide fade takes over from there.
    const QPointer<QWidget> entry = content->parentWidget();
    ASSERT_FALSE(entry.isNull());
    // Waits until the fade has moved, or has already ended and dropped its effect. The QPointer
    // turns null if the entry is deleted while events are processed.
    ASSERT_TRUE(testsupport::waitFor([&] {
        const auto* effect = entry ? qobject_cast<QGraphicsOpacityEffect*>(entry->graphicsEffect()) : nullptr;
        return !effect || effect->opacity() > 0;
    }));
    h.close();
    // Closing twice must still report one removal.
    h.close();
    TRY_ASSERT_EQ(removed, 1);
    EXPECT_FALSE(QALOverlay::hasGroup("fading"));
    // 250 ms is longer than the 200 ms show fade, so a late end of that fade would fall into this
    // wait and raise the count.
    testsupport::stillAfter(std::chrono::milliseconds(250)); // the stopped show fade reports nothing later
    EXPECT_EQ(removed, 1);
}
