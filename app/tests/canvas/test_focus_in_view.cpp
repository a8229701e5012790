// The keyboard on the report canvas: a field that takes the focus, or that a
// key is typed into, is brought into view; Tab goes round its own page.

#include "canvas_fixture.h"

#include "data/qal_report_scroll_controller.h"
#include "pages/workpage/import/qal_datalist_list_view.h"
#include "pages/workpage/import/qal_datalist_preview_card.h"
#include "pages/workpage/report/page/qal_report_page_factory.h"
#include "pages/workpage/report/page/qal_report_page_list_widget.h"
#include "pages/workpage/report/qal_report_page.h"
#include "pages/workpage/report/style/qal_report_style.h"
#include "testsupport/loop_gap.h"
#include "testsupport/qt_geometry_print.h"
#include "testsupport/qt_wait.h"
#include "utils/widget/qal_select_scroll_box.h"

#include <QGraphicsProxyWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <utility>

namespace {

using S = QALScenarioSceneModeType;

// Fields far apart on a page: the window shows the page's top, not its
// bottom, at 100 %.
constexpr int kFields = 4;
constexpr int kFieldY[kFields] = {40, 100, 900, 1750};

class FocusInViewTest : public CanvasTest {
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        QALReportPageFactory::resetBuilders();
        QALReportPageFactory::setBuilder(QALReportPageKind::acoustics, [box = withSelectBox()](const QALReportPageContext& c) {
            auto* page = new QWidget;
            for (int i = 0; i < kFields; ++i) {
                auto* field = new QLineEdit(c.record ? QALDataList::keyOf(*c.record) : QString(), page);
                field->setObjectName(QStringLiteral("f%1").arg(i));
                field->setGeometry(200, kFieldY[i], 600, 40);
            }
            if (!box)
                return page;
            // Beside the second field, a list to choose from.
            auto* select = new QALSelectScrollBox(200, QStringLiteral("one"), {QStringLiteral("one"), QStringLiteral("two")},
                                               {}, true, true, 4, page);
            select->setObjectName(QStringLiteral("box"));
            select->move(820, kFieldY[1]);
            QWidget::setTabOrder(page->findChild<QLineEdit*>(QStringLiteral("f1")), select);
            QWidget::setTabOrder(select, page->findChild<QLineEdit*>(QStringLiteral("f2")));
            return page;
        });
        for (const char* key : {"A", "B", "C"})
            records << addV1(QString::fromLatin1(key), S::base);
        v1->refresh();
        QALConfig::setZoom(100);
        window = std::make_unique<QWidget>();
        auto* row = new QHBoxLayout(window.get());
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        if (withDataList()) {
            dataList = new QALDataListView;
            dataList->setFixedWidth(340);
            row->addWidget(dataList);
        }
        page = new QALReportPage;
        row->addWidget(page);
        window->resize(1280 + (dataList ? 340 : 0), 720);
        window->show();
        QApplication::setActiveWindow(window.get());
        QApplication::processEvents();
    }
    void TearDown() override
    {
        window.reset();
        QALReportPageFactory::resetBuilders();
        CanvasTest::TearDown();
    }

    QALReportPageListWiget* list() const { return page->pageList(); }
    static void settle()
    {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The page of the i-th record.
    int pageOf(int i) const { return 1 + int(v1->contentsPages.get().size()) + i; }
    QLineEdit* field(int pageIndex, int i) const
    {
        QALReportStyle* frame = list()->builtPage(pageIndex);
        return frame ? frame->findChild<QLineEdit*>(QStringLiteral("f%1").arg(i)) : nullptr;
    }
    QRect onView(QWidget* w) const
    {
        QGraphicsProxyWidget* proxy = w->window()->graphicsProxyWidget();
        const QRectF inTop(w->mapTo(w->window(), QPoint(0, 0)), w->size());
        return list()->mapFromScene(proxy->mapToScene(inTop)).boundingRect();
    }
    bool inView(QWidget* w) const { return list()->viewport()->rect().contains(onView(w)); }
    // The field that holds the keyboard on the canvas, if any.
    QWidget* editing() const
    {
        for (int index : list()->builtPages()) {
            QGraphicsProxyWidget* proxy = list()->proxyOf(index);
            if (proxy && proxy->hasFocus())
                return proxy->widget()->focusWidget();
        }
        return nullptr;
    }
    // A key as the window receives it from the system.
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(window->windowHandle(), k, m);
        settle();
    }
    void click(QWidget* w)
    {
        const QPoint at = onView(w).center();
        QTest::mousePress(list()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list()->viewport(), Qt::LeftButton, {}, at);
        settle();
    }
    void standOn(int pageIndex)
    {
        v1->reportScrollController->jumpTo(v1->pageOffset(pageIndex, 100));
        settle();
    }

    virtual bool withDataList() const { return false; }
    virtual bool withSelectBox() const { return false; }

    QList<std::shared_ptr<QALDataImageV1>> records;
    std::unique_ptr<QWidget> window;
    QALReportPage* page = nullptr;
    QALDataListView* dataList = nullptr;
};

// The report beside the data list, as the work page shows them.
class JumpFocusTest : public FocusInViewTest {
protected:
    bool withDataList() const override { return true; }

    // A double click on the card of the report's i-th record, as the window
    // receives it from the system, and the jump it starts, to its end.
    bool doubleClickCard(int i)
    {
        const auto shown = v1->getViewDataList();
        if (i >= shown.size())
            return false;
        QALDataListPreviewCard* card = dataList->cardOf(QALDataList::keyOf(*shown[i].data));
        if (!card)
            return false;
        const QPoint at = card->mapTo(window.get(), card->rect().center());
        QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, at);
        if (!testsupport::waitFor([&] { return v1->isJumpingToData.get(); }))
            return false;
        const bool landed = testsupport::waitFor(
            [&] { return !v1->isJumpingToData.get() && !v1->reportScrollController->isAnimating(); });
        settle();
        return landed;
    }
    double shownOffset() const { return v1->reportScrollController->offset(); }
};

} // namespace

// Tab from the first field of a record's page visits each of its fields in
// view, then comes back round to the first: never into another record's
// page. Shift+Tab goes round the other way.
TEST_F(FocusInViewTest, TabBringsEachFieldIntoViewAndGoesRoundItsPage)
{
    const int index = pageOf(1);
    standOn(index);
    QLineEdit* first = field(index, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(inView(first));
    ASSERT_FALSE(inView(field(index, kFields - 1))) << "the window shows the whole page: the check shows nothing";
    click(first);
    ASSERT_EQ(editing(), first);
    for (int step = 1; step <= kFields; ++step) {
        key(Qt::Key_Tab);
        QLineEdit* expected = field(index, step % kFields);
        ASSERT_NE(expected, nullptr) << "the page was released after " << step << " Tab";
        ASSERT_EQ(editing(), expected) << "after " << step << " Tab";
        EXPECT_TRUE(inView(expected)) << "after " << step << " Tab: at " << onView(expected).y() << " in "
                                      << list()->viewport()->height();
    }
    for (int step = 1; step <= kFields; ++step) {
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        QLineEdit* expected = field(index, (kFields - step) % kFields);
        ASSERT_EQ(editing(), expected) << "after " << step << " Shift+Tab";
        EXPECT_TRUE(inView(expected)) << "after " << step << " Shift+Tab";
    }
}

// Typed keys land in the focused field, and only there, brought back into
// view first when the report was scrolled away from it.
TEST_F(FocusInViewTest, TypingBringsTheFocusedFieldBackIntoView)
{
    const int index = pageOf(0);
    standOn(index);
    QPointer<QLineEdit> target = field(index, 0);
    ASSERT_NE(target, nullptr);
    click(target);
    ASSERT_EQ(editing(), target.data());
    const QString before = target->text();
    // The wheel or the sliding bar moves the report on, the field keeps the focus.
    list()->reportScrollBar()->setValue(list()->reportScrollBar()->value() + 900);
    settle();
    ASSERT_FALSE(target.isNull());
    ASSERT_FALSE(inView(target)) << "the report did not scroll away";
    key(Qt::Key_X);
    ASSERT_FALSE(target.isNull());
    EXPECT_TRUE(inView(target));
    EXPECT_EQ(target->text(), before + QLatin1Char('x'));
    for (int p : list()->builtPages()) {
        for (int i = 0; i < kFields; ++i) {
            QLineEdit* other = field(p, i);
            if (other && other != target) {
                EXPECT_FALSE(other->text().contains(QLatin1Char('x'))) << "page " << p << " field " << i;
            }
        }
    }
}

// A list that opened over the report and took the focus gives it back to the
// field that held it as it closes: the report stays where the user scrolled
// it, and the next key still goes to that field.
TEST_F(FocusInViewTest, AClosedListGivesTheFocusBackAndLeavesTheView)
{
    const QString group = QStringLiteral("FocusInViewList");
    const int index = pageOf(1);
    standOn(index);
    QPointer<QLineEdit> target = field(index, 0);
    ASSERT_NE(target, nullptr);
    click(target);
    ASSERT_EQ(editing(), target.data());
    list()->reportScrollBar()->setValue(list()->reportScrollBar()->value() + 900);
    settle();
    const int scrolledTo = list()->verticalScrollBar()->value();

    QALOverlay::setHost(window.get());
    QPointer<QListWidget> choices = new QListWidget;
    choices->addItems({QStringLiteral("a"), QStringLiteral("b")});
    QALOverlayOptions options;
    options.modal = false;
    options.closeOnBackdropClick = true;
    options.placement = QALOverlayOptions::Placement::custom;
    options.place = [](const QRect&, QWidget*) { return QRect(40, 40, 200, 120); };
    QALOverlay::show(group, choices, options);
    settle();
    QTest::mouseClick(choices->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(choices->hasFocus()) << "the list did not take the focus: the check shows nothing";
    QALOverlay::removeGroup(group, false);
    ASSERT_TRUE(testsupport::waitFor([&] {
        settle();
        return choices.isNull();
    }));
    QALOverlay::setHost(host.get());

    EXPECT_EQ(list()->verticalScrollBar()->value(), scrolledTo);
    ASSERT_FALSE(target.isNull());
    EXPECT_EQ(editing(), target.data());
}

// A page with a list to choose from beside its fields.
class ListFocusTest : public FocusInViewTest {
protected:
    bool withSelectBox() const override { return true; }
    void TearDown() override
    {
        QALOverlay::setHost(host.get());
        FocusInViewTest::TearDown();
    }
    QALSelectScrollBox* box(int pageIndex) const
    {
        QALReportStyle* frame = list()->builtPage(pageIndex);
        return frame ? frame->findChild<QALSelectScrollBox*>(QStringLiteral("box")) : nullptr;
    }
};

// A field of one record's page has the keyboard; the user clicks the list
// on the next record's page, in the window as it is and in a window made
// active by that click, and picks an item. The list closes onto its box:
// a letter typed then changes no field, and Tab goes on from the box to the
// next field of its page. In the window made active by the click the list
// opened with the keyboard nowhere and closed leaving it there: the box held
// the focus only in its own page, and every key was lost.
TEST_F(ListFocusTest, KeysAfterAListPickedByClickGoOnFromItsBox)
{
    QALOverlay::setHost(window.get());
    // The foot of one record's page and the head of the next in view.
    v1->reportScrollController->jumpTo(v1->pageOffset(pageOf(0), 100) + 1600);
    settle();
    QPointer<QLineEdit> elsewhere = field(pageOf(0), kFields - 1);
    QPointer<QALSelectScrollBox> select = box(pageOf(1));
    QPointer<QLineEdit> next = field(pageOf(1), 2);
    ASSERT_TRUE(elsewhere && select && next);
    ASSERT_TRUE(inView(elsewhere) && inView(select));
    for (const bool activatedByTheClick : {false, true}) {
        SCOPED_TRACE(activatedByTheClick ? "the window made active by the click" : "the window active");
        click(elsewhere);
        ASSERT_EQ(editing(), elsewhere.data());
        QWidget other;
        if (activatedByTheClick) {
            other.show();
            QApplication::setActiveWindow(&other);
            settle();
            ASSERT_FALSE(window->isActiveWindow());
        }
        click(select);
        ASSERT_TRUE(testsupport::waitFor([&] { return window->isActiveWindow(); }));
        auto* popup = qobject_cast<QALSelectListPopup*>(select->popup());
        ASSERT_NE(popup, nullptr);
        const int pick = select->currentItem() == QStringLiteral("one") ? 1 : 0;
        QWidget* row = popup->row(pick);
        ASSERT_EQ(row->window(), window.get());
        const QPoint at = row->mapTo(window.get(), row->rect().center());
        QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(testsupport::waitFor([&] {
            settle();
            return !select->isOpen();
        }));
        ASSERT_FALSE(select.isNull());
        EXPECT_EQ(select->currentItem(), pick == 1 ? QStringLiteral("two") : QStringLiteral("one"));
        EXPECT_EQ(editing(), select.data());
        const QString elsewhereText = elsewhere->text(), nextText = next->text();
        key(Qt::Key_X);
        ASSERT_TRUE(elsewhere && next);
        EXPECT_EQ(elsewhere->text(), elsewhereText);
        EXPECT_EQ(next->text(), nextText);
        key(Qt::Key_Tab);
        EXPECT_EQ(editing(), next.data());
        // Tab selects the field's text: the letter takes its place.
        key(Qt::Key_X);
        ASSERT_TRUE(elsewhere && next);
        EXPECT_EQ(next->text(), QStringLiteral("x"));
        EXPECT_EQ(elsewhere->text(), elsewhereText);
        next->setText(nextText);
    }
}

// The same off the canvas: a box between two fields of a window that the
// click on the box makes active, the activation coming after the click, as
// a window manager may deliver it. The list opened with the keyboard nowhere
// and gave it back to nothing: the box takes it as the list closes.
TEST_F(ListFocusTest, KeysAfterAListInAWindowActivatedByItsClickGoOnFromItsBox)
{
    QWidget form;
    form.resize(600, 400);
    auto* before = new QLineEdit(&form);
    before->setGeometry(20, 20, 200, 30);
    auto* select = new QALSelectScrollBox(200, QStringLiteral("one"), {QStringLiteral("one"), QStringLiteral("two")},
                                          {}, false, true, 4, &form);
    select->move(20, 70);
    auto* after = new QLineEdit(&form);
    after->setGeometry(20, 120, 200, 30);
    QWidget::setTabOrder(before, select);
    QWidget::setTabOrder(select, after);
    form.show();
    QALOverlay::setHost(&form);
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    settle();
    ASSERT_FALSE(form.isActiveWindow());
    const auto clickAt = [&form](QWidget* w) {
        const QPoint at = w->mapTo(&form, w->rect().center());
        QTest::mousePress(form.windowHandle(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(form.windowHandle(), Qt::LeftButton, {}, at);
    };
    clickAt(select);
    QApplication::setActiveWindow(&form);
    settle();
    ASSERT_TRUE(form.isActiveWindow());
    auto* popup = qobject_cast<QALSelectListPopup*>(select->popup());
    ASSERT_NE(popup, nullptr);
    clickAt(popup->row(1));
    ASSERT_TRUE(testsupport::waitFor([&] {
        settle();
        return !select->isOpen();
    }));
    EXPECT_EQ(select->currentItem(), QStringLiteral("two"));
    EXPECT_EQ(QApplication::focusWidget(), select);
    QTest::keyClick(form.windowHandle(), Qt::Key_Tab);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), after);
    QTest::keyClick(form.windowHandle(), Qt::Key_X);
    settle();
    EXPECT_EQ(after->text(), QStringLiteral("x"));
    EXPECT_TRUE(before->text().isEmpty());
}

// Each way the canvas keeps the keyboard on the page the user last chose:
// Tab with no field focused, and a press in an inactive window (which the
// window's activation then honours).

// A press beside the fields leaves no field focused; the next Tab goes back to
// the field last chosen, not to the first field of the scene's own chain,
// which is another record's.
TEST_F(FocusInViewTest, TabAfterAPressBesideTheFieldsGoesBackToTheFieldLastChosen)
{
    // At half size the pages leave the canvas's ground beside them.
    QALConfig::setZoom(50);
    const int index = pageOf(1);
    v1->reportScrollController->jumpTo(v1->pageOffset(index, 50));
    settle();
    QPointer<QLineEdit> chosen = field(index, 1);
    ASSERT_NE(chosen, nullptr);
    click(chosen);
    ASSERT_EQ(editing(), chosen.data());
    const QPoint beside(onView(list()->builtPage(index)).left() - 20, onView(chosen).center().y());
    ASSERT_GT(beside.x(), 0) << "no ground beside the page: the check shows nothing";
    QTest::mousePress(list()->viewport(), Qt::LeftButton, {}, beside);
    QTest::mouseRelease(list()->viewport(), Qt::LeftButton, {}, beside);
    settle();
    ASSERT_EQ(editing(), nullptr) << "the press kept the field: the check shows nothing";
    key(Qt::Key_Tab);
    ASSERT_FALSE(chosen.isNull());
    QWidget* now = editing();
    EXPECT_EQ(now, chosen.data()) << "Tab went to " << (now ? now->property("text").toString().toStdString() : "nothing");
}

// While the window is not active a click on another record's field, or a
// press on that record's page beside its fields, only chooses it; once the
// window is active again, that field has the keyboard, not the one that had
// it when the window lost it.
TEST_F(FocusInViewTest, TheWindowActiveAgainGivesTheKeyboardToTheFieldLastChosen)
{
    // The foot of one record's page and the head of the next in view.
    v1->reportScrollController->jumpTo(v1->pageOffset(pageOf(0), 100) + 1600);
    settle();
    QPointer<QLineEdit> before = field(pageOf(1), 0);
    QPointer<QLineEdit> chosen = field(pageOf(0), kFields - 1);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(chosen, nullptr);
    ASSERT_TRUE(inView(chosen) && inView(before)) << onView(chosen).y() << ", " << onView(before).y();
    // On the page, left of its fields.
    const QPoint onPage(onView(list()->builtPage(pageOf(0))).left() + 4, onView(chosen).center().y());
    ASSERT_FALSE(onView(chosen).contains(onPage));
    const std::pair<const char*, std::function<void()>> presses[] = {
        {"a click on the field", [&] { click(chosen); }},
        // The field was the page's last one used: the first press chose it.
        {"a press on its page beside the fields",
         [&] {
             QTest::mousePress(list()->viewport(), Qt::LeftButton, {}, onPage);
             QTest::mouseRelease(list()->viewport(), Qt::LeftButton, {}, onPage);
         }},
    };
    for (const auto& [what, press] : presses) {
        SCOPED_TRACE(what);
        click(before);
        ASSERT_EQ(editing(), before.data());
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        settle();
        ASSERT_FALSE(window->isActiveWindow());
        press();
        QApplication::setActiveWindow(window.get());
        settle();
        ASSERT_TRUE(window->isActiveWindow());
        const QString chosenText = chosen->text(), beforeText = before->text();
        key(Qt::Key_X);
        ASSERT_FALSE(chosen.isNull());
        ASSERT_FALSE(before.isNull());
        EXPECT_EQ(chosen->text(), chosenText + QLatin1Char('x'));
        EXPECT_EQ(before->text(), beforeText);
    }
}

// A press on the canvas of an inactive window makes it active, as a window
// manager would; with none, the field chosen waited for the keyboard for good.
TEST_F(FocusInViewTest, APressOnTheCanvasMakesItsWindowActive)
{
    const int index = pageOf(1);
    standOn(index);
    QPointer<QLineEdit> chosen = field(index, 0);
    ASSERT_NE(chosen, nullptr);
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    settle();
    ASSERT_FALSE(window->isActiveWindow());
    click(chosen);
    EXPECT_TRUE(testsupport::waitFor([&] { return window->isActiveWindow(); }));
}

// A double click on a record in the data list takes the report to that
// record's page while a field of another page has the caret, and leaves it
// there: the field that had the keyboard does not call the report back as its
// page shows again after the jump, not even from the page next to it.
TEST_F(JumpFocusTest, ADoubleClickInTheDataListReachesTheRecordWhileAFieldHasTheCaret)
{
    const int from = pageOf(0);
    standOn(from);
    QPointer<QLineEdit> typed = field(from, 0);
    ASSERT_NE(typed, nullptr);
    click(typed);
    ASSERT_EQ(editing(), typed.data());
    key(Qt::Key_X);
    ASSERT_TRUE(typed->text().endsWith(QLatin1Char('x')));
    const double expected = v1->pageOffset(pageOf(1), 100);
    ASSERT_LT(expected, v1->reportScrollController->maxScrollExtent());
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(doubleClickCard(1)) << "round " << round << ": the jump did not run";
        ASSERT_FALSE(typed.isNull());
        ASSERT_TRUE(list()->builtPages().contains(from)) << "the typed page went: the check shows nothing";
        EXPECT_NEAR(shownOffset(), expected, 2.0) << "round " << round << ": the report went back to page " << from;
    }
}

// The reveal rule, case by case: what moves the view, and how far, for a
// 1000 x 600 view with a margin of 24.
TEST(RevealRule, OnlyTheKeyboardsFieldsMoveTheViewAndNeverToAFarEdge)
{
    const QRect view(0, 0, 1000, 600);
    const QRect below(100, 800, 200, 40), above(100, -100, 200, 40), shown(100, 100, 200, 40);
    // A page at 200 %: wider and taller than the view.
    const QRect page(-300, -500, 1600, 4158);
    struct Case {
        const char* what;
        QEvent::Type event;
        Qt::FocusReason reason;
        int key;
        bool takesText;
        QRect widget;
        QPoint shift;
    };
    const QEvent::Type focus = QEvent::FocusIn, key = QEvent::KeyPress, im = QEvent::InputMethod;
    const Qt::FocusReason other = Qt::OtherFocusReason;
    const Case cases[] = {
        {"Tab onto a field below", focus, Qt::TabFocusReason, 0, true, below, {0, 840 + 24 - 600}},
        {"Shift+Tab onto a widget above", focus, Qt::BacktabFocusReason, 0, false, above, {0, -100 - 24}},
        {"a shortcut focuses a field", focus, Qt::ShortcutFocusReason, 0, true, below, {0, 264}},
        {"the program focuses a field", focus, other, 0, true, below, {0, 264}},
        {"a card takes the focus for itself", focus, other, 0, false, below, {}},
        {"a click focuses a field", focus, Qt::MouseFocusReason, 0, true, below, {}},
        {"a closed list gives the focus back", focus, Qt::PopupFocusReason, 0, true, below, {}},
        {"the window is activated again", focus, Qt::ActiveWindowFocusReason, 0, true, below, {}},
        {"Tab onto a field in view", focus, Qt::TabFocusReason, 0, true, shown, {}},
        {"a letter typed into a field below", key, other, Qt::Key_X, true, below, {0, 264}},
        {"Escape in a field above", key, other, Qt::Key_Escape, true, above, {0, -124}},
        {"a lone Shift", key, other, Qt::Key_Shift, true, below, {}},
        {"Escape on the page after a list closed", key, other, Qt::Key_Escape, false, page, {}},
        {"a letter on a widget that takes no text", key, other, Qt::Key_X, false, below, {}},
        {"an input method into a field below", im, other, 0, true, below, {0, 264}},
        {"an input method on a widget that takes no text", im, other, 0, false, below, {}},
        {"Tab onto the page itself", focus, Qt::TabFocusReason, 0, false, page, {}},
        {"Tab onto a widget taller than the view, below it", focus, Qt::TabFocusReason, 0, false,
         QRect(100, 900, 600, 2000), {0, 900 - 24}},
        {"Tab onto a field wider than the view, partly in it", focus, Qt::TabFocusReason, 0, true,
         QRect(-200, 800, 1400, 40), {0, 264}},
        {"Tab onto a field right of the view", focus, Qt::TabFocusReason, 0, true, QRect(1100, 100, 200, 40),
         {1300 + 24 - 1000, 0}},
        {"Tab onto a field left of and above the view", focus, Qt::TabFocusReason, 0, true,
         QRect(-300, -80, 200, 40), {-324, -104}},
        // Nearly as tall as the view: the margin shrinks to what is left.
        {"Tab onto a field with little room to spare", focus, Qt::TabFocusReason, 0, true,
         QRect(100, 100, 200, 590), {0, 690 + 5 - 600}},
    };
    for (const Case& c : cases) {
        QALFieldReveal r;
        r.event = c.event;
        r.reason = c.reason;
        r.key = c.key;
        r.takesText = c.takesText;
        r.widget = c.widget;
        r.view = view;
        EXPECT_EQ(QALReportPageListWiget::revealShift(r, 24), c.shift) << c.what;
    }
}
