#include "controls_fixture.h"

#include "utils/widget/qal_input_box.h"
#include "utils/widget/qal_number_text_input_formatter.h"
#include "utils/widget/qal_row_input_num_box.h"
#include "testsupport/qt_try.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

class Inputs : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        window.activateWindow();
        ASSERT_TRUE(testsupport::waitForWindowActive(&window));
    }
};

TEST(NumberFormatter, AcceptsOnlyNumbersWithItsDecimals)
{
    struct Case {
        QString text;
        bool signedOk;
        bool unsignedOk;
    } cases[] = {
        {"", true, true},      {"-", true, false},      {".", true, true},        {"-0.5", true, false},
        {"12.", true, true},   {"12.34", true, true},   {"12.345", false, false}, {"1-", false, false},
        {"--1", false, false}, {"1.2.3", false, false}, {"a", false, false},      {"1e5", false, false},
    };
    const QALNumberTextInputFormatter withSign(2, true), withoutSign(2, false);
    for (const Case& c : cases) {
        EXPECT_EQ(withSign.accepts(c.text), c.signedOk) << c.text.toStdString();
        EXPECT_EQ(withoutSign.accepts(c.text), c.unsignedOk) << c.text.toStdString();
        EXPECT_EQ(withoutSign.format("7", c.text), c.unsignedOk ? c.text : QString("7"));
    }
    const QALNumberTextInputFormatter whole(0, false);
    EXPECT_TRUE(whole.accepts("12."));
    EXPECT_FALSE(whole.accepts("12.5"));
}

TEST_F(Inputs, FieldRefusesAnEditThatBreaksTheNumber)
{
    QALRowInputNumBox box("电压", 160, 40, 200, 1.5, {}, Qt::AlignLeft | Qt::AlignVCenter, false, 2, 4, &window);
    box.show();
    QLineEdit* edit = box.lineEdit();
    edit->setFocus();
    edit->end(false);
    QTest::keyClicks(edit, "2x-");
    EXPECT_EQ(edit->text(), "1.50"); // a third decimal, a letter, a late minus: all refused
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, "9");
    EXPECT_EQ(edit->text(), "1.59");
}

TEST_F(Inputs, NumberBoxShowsItsValueAndCommitsChanges)
{
    QList<std::optional<double>> seen;
    QALRowInputNumBox box(
        "电压", 160, 40, 200, 3.14159, [&](std::optional<double> v) { seen << v; }, Qt::AlignLeft | Qt::AlignVCenter,
        true, 2, 4, &window);
    box.setGeometry(0, 0, 500, 40);
    box.show();
    EXPECT_EQ(box.lineEdit()->text(), "3.14");
    EXPECT_EQ(box.lineEdit()->placeholderText(), "3.14");
    EXPECT_EQ(box.labelText()->width(), 148);

    QLineEdit* edit = box.lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "-2.5");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(edit->hasFocus()); // Enter keeps the focus here
    edit->clearFocus(); // leaving commits too, but the number is the same
    ASSERT_EQ(seen.size(), 1);
    EXPECT_DOUBLE_EQ(*seen[0], -2.5);

    edit->setFocus();
    edit->clear();
    edit->clearFocus();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_FALSE(seen[1].has_value()); // emptied: none

    QALRowInputNumBox none("电压", 160, 40, 200, std::nullopt, {});
    EXPECT_EQ(none.lineEdit()->text(), "");
    EXPECT_EQ(none.lineEdit()->placeholderText(), "");

    for (const char* unfinished : {"-", ".", "", " 12.5 "})
        EXPECT_EQ(QALRowInputNumBox::parse(unfinished).has_value(), QString(unfinished).trimmed() == "12.5");
    EXPECT_FALSE(QALRowInputNumBox::parse(QString(400, '9')).has_value());
}

TEST_F(Inputs, InputBoxCommitsOnceWhateverEndsTheEdit)
{
    QStringList seen;
    QALInputBoxOptions o;
    o.maxLength = 15;
    o.showCounter = true;
    o.onSubmitted = [&](const QString& s) { seen << s; };
    QALInputBox box(o, &window);
    box.move(10, 10);
    box.show();
    EXPECT_EQ(box.counterText(), "0/15");

    QLineEdit* edit = box.lineEdit();
    edit->setFocus();
    QTest::keyClicks(edit, "abcdefghijklmnopqrst"); // 20 typed, the field takes 15
    EXPECT_EQ(edit->text(), "abcdefghijklmno");
    EXPECT_EQ(box.counterText(), "15/15");
    EXPECT_EQ(box.currentBorder().rgb(), QColor(0x33, 0x33, 0x33).rgb());
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_EQ(seen, QStringList{"abcdefghijklmno"});
    edit->setFocus();
    edit->clearFocus(); // the same text again: nothing new
    EXPECT_EQ(seen.size(), 1);
    hover(&box, true);
    EXPECT_EQ(box.currentBorder().rgb(), QColor(0xCC, 0xCC, 0xCC).rgb());
    EXPECT_EQ(box.currentFill().rgb(), QColor(0xFA, 0xFA, 0xFA).rgb());
}

TEST_F(Inputs, ClickOutsideTakesTheFocusAndCommits)
{
    QStringList seen;
    QALInputBoxOptions o;
    o.onSubmitted = [&](const QString& s) { seen << s; };
    auto* box = new QALInputBox(o, &window);
    box->move(10, 10);
    box->show();
    auto* other = new QWidget(&window);
    other->setGeometry(300, 300, 100, 100);
    other->show();
    box->lineEdit()->setFocus();
    box->lineEdit()->insert("报告");
    click(other);
    EXPECT_FALSE(box->hasEditorFocus());
    EXPECT_EQ(seen, QStringList{"报告"});
}

TEST_F(Inputs, MultiLineFieldKeepsToItsLimit)
{
    QStringList seen;
    QALInputBoxOptions o;
    o.multiline = true;
    o.maxLines = 4;
    o.maxLength = 10;
    o.height = 100;
    o.onSubmitted = [&](const QString& s) { seen << s; };
    QALInputBox box(o, &window);
    box.show();
    QPlainTextEdit* edit = box.textEdit();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClicks(edit, "12345");
    QTest::keyClick(edit, Qt::Key_Return); // a new line, no commit
    EXPECT_TRUE(seen.isEmpty());
    QTest::keyClicks(edit, "6789abcdef");
    EXPECT_EQ(edit->toPlainText(), "12345\n6789");
    edit->clearFocus();
    EXPECT_EQ(seen, QStringList{"12345\n6789"});
}

// Tab into a filled field (a line, a multi-line box, a number box) puts the
// caret after its text with nothing selected: the next key edits its end.
TEST_F(Inputs, TabPutsTheCaretAfterTheText)
{
    auto* before = new QLineEdit(&window);
    before->setGeometry(10, 10, 100, 30);
    before->show();
    auto* after = new QLineEdit(&window);
    after->setGeometry(10, 200, 100, 30);
    after->show();
    struct Field {
        QWidget* owner;
        QWidget* editor;
        std::function<QString()> text;
        std::function<void()> reset;
        const char* typed;
        const char* what;
    };
    QALInputBoxOptions line;
    line.text = QStringLiteral("H_base_img");
    QALInputBoxOptions multi = line;
    multi.multiline = true;
    multi.maxLines = 4;
    multi.height = 100;
    auto* lineBox = new QALInputBox(line, &window);
    auto* multiBox = new QALInputBox(multi, &window);
    auto* number = new QALRowInputNumBox("电压", 160, 40, 200, 12.5, [](std::optional<double>) {},
                                         Qt::AlignLeft | Qt::AlignVCenter, true, 2, 4, &window);
    const Field fields[] = {
        {lineBox, lineBox->editor(), [=] { return lineBox->text(); }, [=] { lineBox->setText(line.text); }, "_2",
         "line"},
        {multiBox, multiBox->editor(), [=] { return multiBox->text(); }, [=] { multiBox->setText(line.text); }, "_2",
         "multi-line"},
        {number, number->lineEdit(), [=] { return number->lineEdit()->text(); }, [=] { number->setValue(12.5); }, "7",
         "number"},
    };
    for (const Field& f : fields) {
        f.owner->move(10, 60);
        f.owner->show();
        QWidget::setTabOrder(before, f.editor);
        QWidget::setTabOrder(f.editor, after);
        for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            (key == Qt::Key_Tab ? before : after)->setFocus(Qt::MouseFocusReason);
            QTest::keyClick(QApplication::focusWidget(), key,
                            key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            ASSERT_TRUE(f.editor->hasFocus()) << f.what << " " << key;
            const QString shown = f.text();
            ASSERT_FALSE(shown.isEmpty()) << f.what;
            // At the end, Backspace takes the last character and typing
            // adds after it.
            QTest::keyClick(f.editor, Qt::Key_Backspace);
            QTest::keyClicks(f.editor, f.typed);
            EXPECT_EQ(f.text(), shown.chopped(1) + f.typed) << f.what << " " << key;
            before->setFocus(Qt::MouseFocusReason);
            f.reset();
        }
        f.owner->hide();
    }
}

// Lines wrap, so the text never scrolls sideways: not when a typed line
// ends right at the box's edge and a space follows it, which puts the caret
// past the edge. Box by box, a pixel wider each, so that some line ends
// there.
TEST_F(Inputs, MultiLineTextNeverScrollsSideways)
{
    const QString note = QStringLiteral("Die Flanschdichtung am Ventil ist undicht und Ol lauft an ");
    int lines = 0;
    for (int width = 160; width < 240; ++width) {
        QALInputBoxOptions o;
        o.multiline = true;
        o.maxLines = 4;
        o.maxLength = 400;
        o.height = 120;
        o.width = width;
        QALInputBox box(o, &window);
        box.show();
        QPlainTextEdit* edit = box.textEdit();
        edit->setFocus();
        for (const QChar c : note) {
            QTest::keyClicks(edit, QString(c));
            ASSERT_EQ(edit->horizontalScrollBar()->value(), 0)
                << width << " px wide, after \"" << edit->toPlainText().toStdString() << "\"";
        }
        // The first letter of the first line stands where it began.
        EXPECT_EQ(edit->cursorRect(QTextCursor(edit->document())).left(),
                  int(edit->document()->documentMargin()))
            << width << " px wide";
        lines += edit->document()->firstBlock().layout()->lineCount();
    }
    EXPECT_GT(lines, 80) << "no line wrapped: the check shows nothing";
}

// A stored text longer than the box's limit (a device file name of 19
// characters in a box of 15) is shown whole; leaving the box untouched
// commits nothing; typing never lengthens it, and what an edit commits is
// at most the limit, also when the user typed a new name over it.
TEST_F(Inputs, LongerTextHandedInIsShownWholeAndKeptUntilChanged)
{
    const QString stored = "IMG_20240315_102000";
    for (bool multiline : {false, true}) {
        QStringList seen;
        QALInputBoxOptions o;
        o.maxLength = 15;
        o.multiline = multiline;
        o.maxLines = multiline ? 4 : 1;
        o.height = multiline ? 100 : 40;
        o.text = stored;
        o.onSubmitted = [&](const QString& s) { seen << s; };
        QALInputBox box(o, &window);
        box.show();
        QWidget* edit = box.editor();
        EXPECT_EQ(box.text(), stored) << multiline;
        edit->setFocus();
        edit->clearFocus();
        EXPECT_TRUE(seen.isEmpty()) << multiline;

        edit->setFocus();
        if (multiline)
            box.textEdit()->moveCursor(QTextCursor::End);
        else
            box.lineEdit()->end(false);
        QTest::keyClicks(edit, "X");
        EXPECT_EQ(box.text(), stored) << multiline;
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, "XY"); // the room went with the character
        EXPECT_EQ(box.text(), stored.left(18)) << multiline;
        edit->clearFocus();
        EXPECT_EQ(seen, QStringList{stored.left(15)}) << multiline;
        EXPECT_EQ(box.text(), stored.left(15)) << multiline;

        // A new value handed in is shown whole again; a name typed over it
        // keeps to the limit.
        box.setText(stored);
        EXPECT_EQ(box.text(), stored) << multiline;
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, "ABCDEFGHIJKLMNOPQRS");
        EXPECT_EQ(box.text(), "ABCDEFGHIJKLMNO") << multiline;
        edit->clearFocus();
        EXPECT_EQ(seen.value(1), "ABCDEFGHIJKLMNO") << multiline;
    }
}

// On the report canvas a field sits on a page in a graphics proxy: a press
// elsewhere on the page, or on the bare canvas, ends the edit there too,
// while a press in the field keeps it.
TEST_F(Inputs, ClickOutsideEndsTheEditOnTheCanvas)
{
    QStringList seen;
    auto* page = new QWidget;
    page->resize(400, 200);
    QALInputBoxOptions o;
    o.onSubmitted = [&](const QString& s) { seen << s; };
    auto* box = new QALInputBox(o, page);
    box->move(10, 10);
    QGraphicsScene scene;
    QGraphicsProxyWidget* proxy = scene.addWidget(page);
    QGraphicsView view(&scene, &window);
    view.setSceneRect(0, 0, 800, 300);
    view.resize(820, 320);
    view.show();
    flush();
    const auto onView = [&](QPoint inPage) { return view.mapFromScene(proxy->mapToScene(QPointF(inPage))); };
    const auto editing = [&] { return proxy->hasFocus() && page->focusWidget() == box->lineEdit(); };
    for (QPoint away : {QPoint(300, 150), QPoint(600, 150)}) { // on the page, on the canvas
        QLineEdit* edit = box->lineEdit();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, onView(edit->mapTo(page, edit->rect().center())));
        ASSERT_TRUE(editing());
        QTest::keyClicks(view.viewport(), "a");
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, onView(box->mapTo(page, QPoint(20, 20))));
        EXPECT_TRUE(editing()); // a press in the field keeps the edit
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          away.x() < 400 ? onView(away) : view.mapFromScene(QPointF(away)));
        EXPECT_FALSE(editing()) << away.x();
        EXPECT_EQ(seen.size(), away.x() < 400 ? 1 : 2) << away.x();
    }
    EXPECT_EQ(seen, (QStringList{"a", "aa"}));
}
