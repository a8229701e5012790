// The keyboard on the report canvas: a field that takes the focus, or that a
// key is typed into, is brought into view; Tab goes round its own page.

#include "canvas_fixture.h"

#include "data/qal_report_scroll_controller.h"
#include "pages/workpage/report/page/qal_report_page_factory.h"
#include "pages/workpage/report/page/qal_report_page_list_widget.h"
#include "pages/workpage/report/qal_report_page.h"
#include "pages/workpage/report/style/qal_report_style.h"
#include "testsupport/qt_wait.h"

#include <QGraphicsProxyWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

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
        QALReportPageFactory::setBuilder(QALReportPageKind::acoustics, [](const QALReportPageContext& c) {
            auto* page = new QWidget;
            for (int i = 0; i < kFields; ++i) {
                auto* field = new QLineEdit(c.record ? QALDataList::keyOf(*c.record) : QString(), page);
                field->setObjectName(QStringLiteral("f%1").arg(i));
                field->setGeometry(200, kFieldY[i], 600, 40);
            }
            return page;
        });
        for (const char* key : {"A", "B", "C"})
            records << addV1(QString::fromLatin1(key), S::base);
        v1->refresh();
        QALConfig::setZoom(100);
        page = std::make_unique<QALReportPage>();
        page->resize(1280, 720);
        page->show();
        QApplication::setActiveWindow(page.get());
        QApplication::processEvents();
    }
    void TearDown() override
    {
        page.reset();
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
        QTest::keyClick(page->windowHandle(), k, m);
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

    QList<std::shared_ptr<QALDataImageV1>> records;
    std::unique_ptr<QALReportPage> page;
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

    QALOverlay::setHost(page.get());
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
