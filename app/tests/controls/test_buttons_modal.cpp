/*
 * Tests buttons, tooltips, label rows, links and modal windows against the fixture's 1280 x 720
 * window. Sizes are compared with numbers derived from font metrics or from the window's geometry,
 * and behaviour is driven through the fixture's hover, click and drag helpers. Several tests touch
 * state shared by the whole process, such as the visible tooltip card, the service registry and
 * the layout direction, and clear it themselves before they end.
 */
#include "controls_fixture.h"

#include "utils/button/qal_elevated_button.h"
#include "utils/button/qal_icon_button.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/modal_window/qal_error_list_msg_widget.h"
#include "utils/modal_window/qal_modal_win_widget.h"
#include "utils/qal_import_result.h"
#include "utils/qal_service_locator.h"
#include "utils/tooltip/qal_tooltip.h"
#include "widget/qal_label_rows.h"
#include "widget/qal_link_text.h"

#include <QHBoxLayout>
#include <QScrollBar>

#include <QHelpEvent>
#include <QTableWidget>
#include <cmath>

using Buttons = ControlsTest;
using ModalWindow = ControlsTest;

TEST_F(Buttons, AutoSizedButtonWrapsItsLabel)
{
    // The first label is in the fixture's table and becomes "Yes"; the second has no entry and
    // stays as it is. The width must follow the translated text, not the given one.
    for (const QString& label : {QStringLiteral("是"), QStringLiteral("一个相当长的按钮文字")}) {
        QALElevatedButtonOptions o;
        o.autoWidth = true;
        o.autoHeight = true;
        QALElevatedButton b(label, o);
        const QFontMetricsF fm(o.textStyle.font(b.font()));
        // The text width is rounded up so that a fraction of a pixel is not cut off, then 32 is
        // added for both sides together; the height adds 8 to the line height.
        EXPECT_EQ(b.width(), int(std::ceil(fm.horizontalAdvance(qalTr(label)))) + 32);
        EXPECT_EQ(b.height(), o.textStyle.lineHeightPx() + 8);
    }
    QALElevatedButton fixed("确定");
    EXPECT_EQ(fixed.size(), QSize(100, 40));
}

TEST_F(Buttons, BorderTurnsDarkOnHoverOnlyWhenItHasOne)
{
    QALElevatedButtonOptions plain;
    QALElevatedButton noBorder("确定", plain);
    hover(&noBorder, true);
    // Without a border width there is no border colour at all, so hovering may change only the
    // face.
    EXPECT_FALSE(noBorder.currentBorder().isValid());
    EXPECT_EQ(noBorder.currentFace(), plain.hoverColour);

    QALElevatedButtonOptions bordered;
    bordered.borderWidth = 1;
    bordered.borderColour = Qt::red;
    QALElevatedButton withBorder("确定", bordered);
    EXPECT_EQ(withBorder.currentBorder(), QColor(Qt::red));
    hover(&withBorder, true);
    // Hovering replaces even an explicit border colour with the dark one, and leaving brings the
    // given colour back.
    EXPECT_EQ(withBorder.currentBorder().rgba(), 0xFF36414Au);
    hover(&withBorder, false);
    EXPECT_EQ(withBorder.currentBorder(), QColor(Qt::red));
}

TEST_F(Buttons, UnshrunkRowIsClickableBesideTheBox)
{
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    QALElevatedButtonOptions o;
    // Unshrunk, the widget takes the whole row while its painted box keeps its own width, so the
    // widget's size and the visible button differ.
    o.shrink = false;
    int taps = 0;
    auto* b = new QALElevatedButton(
        "确定", o, [&] { ++taps; }, &row);
    layout->addWidget(b);
    row.resize(400, 40);
    row.show();
    // Guards the click below: the layout must have stretched the button well beyond its box.
    ASSERT_GT(b->width(), 300);
    click(b, QPoint(350, 20)); // beyond the 100 px box
    EXPECT_EQ(taps, 1);
}

TEST_F(Buttons, IconButtonSwapsPictureAndShowsItsTooltip)
{
    int taps = 0;
    QALIconButton b([&] { ++taps; }, "images/close_window.png", "images/close_window_out.png", "关闭", 32, 32, QColor(),
                    QMargins(8, 8, 8, 8), &window);
    // The picture size plus its padding: 32 + 8 + 8 = 48 each way.
    EXPECT_EQ(b.size(), QSize(48, 48));
    // The second picture is the resting one; the first appears only while the pointer is over the
    // button.
    EXPECT_EQ(b.currentImage(), "images/close_window_out.png");
    hover(&b, true);
    EXPECT_EQ(b.currentImage(), "images/close_window.png");
    click(&b, QPoint(2, 2)); // padding counts
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(QALTooltip::of(&b)->showAt(QPoint(10, 10)));
    EXPECT_NE(QALTooltip::visibleCard(), nullptr);
    // There is one visible card for all controls, so this one is hidden before the next button is
    // asked for a tip.
    QALTooltip::hideCard();

    QALIconButton silent({}, "images/arrow_up.png", "images/arrow_down.png", QString(), 16, 16);
    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    QApplication::sendEvent(&silent, &help);
    EXPECT_EQ(QALTooltip::visibleCard(), nullptr);
}

// The tip's window lets the pointer through and its card opens clear of the
// pointer, inside the screen; the platform asking again while the pointer
// moves keeps the card shown; the card goes with its control.
TEST_F(Buttons, TooltipCardStaysClearOfThePointer)
{
    const QRect screen(0, 0, 1920, 1080);
    const QSize card(120, 25);
    // The middle of the screen, two opposite corners and two points near an edge, where the card
    // has to give way to stay on screen without coming under the pointer.
    for (QPoint pointer : {QPoint(960, 500), QPoint(0, 0), QPoint(1919, 1079), QPoint(5, 1070), QPoint(1900, 10)}) {
        const QMarginsF s = QALPopupShadow::margins();
        const QMargins m(int(s.left()), int(s.top()), int(s.right()), int(s.bottom()));
        // The position returned is that of the tip's whole window, shadow included. The card's
        // face lies inside it by the shadow's margins, so the two are checked separately.
        const QRect window(QALTooltip::cardPosition(pointer, card, screen), card.grownBy(m));
        const QRect face = window.marginsRemoved(m);
        // A window over the hot spot takes the pointer from the control; the
        // pointer's picture reaches some 20 px below its hot spot.
        EXPECT_FALSE(window.contains(pointer)) << pointer.x() << "," << pointer.y();
        EXPECT_FALSE(face.intersects(QRect(pointer, QSize(16, 22)))) << pointer.x() << "," << pointer.y();
        // Only the face has to be on the screen; the shadow around it may reach past the edge.
        EXPECT_TRUE(screen.contains(face)) << pointer.x() << "," << pointer.y();
    }

    auto* b = new QALIconButton({}, "images/close_window.png", "images/close_window.png", "关闭", 32, 32, QColor(),
                                QMargins(), &window);
    b->show();
    QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), b->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(b, &help);
    QWidget* shown = QALTooltip::visibleCard();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->windowFlags() & Qt::WindowTransparentForInput);
    QHelpEvent again(QEvent::ToolTip, QPoint(8, 8), b->mapToGlobal(QPoint(8, 8)));
    QApplication::sendEvent(b, &again);
    // The same widget, not merely some card: a second request must not close the card and open a
    // new one.
    EXPECT_EQ(QALTooltip::visibleCard(), shown);
    delete b;
    // Runs pending events and deferred deletions, so the card has gone if its removal was only
    // queued.
    flush();
    EXPECT_EQ(QALTooltip::visibleCard(), nullptr);
}

TEST_F(Buttons, LabelRowsGiveTheirLabelTheWidthMinusTheGap)
{
    QALRowLabelButton row("电压", 2, 160, Qt::AlignVCenter, new QWidget, true);
    // The label column is 160 wide and the gap takes 12 of it.
    EXPECT_EQ(row.labelText()->width(), 148);

    QALTextRowLine noLabel(std::nullopt, 1, 160, 200, "值");
    noLabel.resize(400, 40);
    noLabel.show();
    EXPECT_EQ(noLabel.labelText(), nullptr);
    // With no label the value moves to the left edge instead of keeping an empty column; with one
    // it starts at 160, as checked below.
    EXPECT_EQ(noLabel.valueBox()->x(), 0);
    EXPECT_EQ(noLabel.valueBox()->size(), QSize(200, 40));

    QALTextRowLine labelled(QStringLiteral("名称"), 1, 160, 200, "值");
    labelled.resize(400, 40);
    labelled.show();
    EXPECT_EQ(labelled.valueBox()->x(), 160);
}

TEST_F(Buttons, LinkOpensItsUrlThroughTheOpener)
{
    struct FakeOpener : IQALUrlOpener {
        QList<QUrl> opened;
        bool open(const QUrl& url) override
        {
            opened << url;
            return false; // the outcome is ignored
        }
    };
    auto opener = std::make_shared<FakeOpener>();
    QALServices::put<IQALUrlOpener>(opener);
    QALLinkText link("苹果", "https://example.com/a", &window);
    // The fixture's table does have an entry for this word, so a link that translated its text
    // would show "apple".
    EXPECT_EQ(link.text(), "苹果"); // never translated
    link.resize(200, 40);
    click(&link);
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(opener->opened[0], QUrl("https://example.com/a"));
    // The registry is shared, so the fake opener must not stay in it after the test.
    QALServices::resetForTesting();
}

TEST_F(ModalWindow, StartsCentredAndDragsWithinTheWindow)
{
    // The card starts centred: (1280 - 904) / 2 = 188 and (720 - 512) / 2 = 104. Its largest x is
    // 1280 - 904 = 368.
    EXPECT_EQ(DraggableCard::clampedMove({188, 104}, {0, 0}, {1280, 720}, {904, 512}), QPoint(188, 104));
    struct Case {
        QPoint delta;
        QPoint expected;
    } cases[] = {
        {{-500, -500}, {0, 0}},  {{500, 500}, {368, 200}}, {{100, 50}, {288, 154}},
        {{180, 96}, {368, 200}}, {{-188, 0}, {0, 104}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DraggableCard::clampedMove({188, 104}, c.delta, {1280, 720}, {904, 512}), c.expected);
    // A card as large as the area keeps its place.
    EXPECT_EQ(DraggableCard::clampedMove({0, 0}, {30, 30}, {1280, 720}, {1280, 720}), QPoint(0, 0));

    int closed = 0;
    auto* content = new QWidget;
    auto* win = new QALModalWinWidget(
        512, 904, [&] { ++closed; }, "错误", content, true);
    QALToastUtil::showModal(win, "QALDownPhotoDialog", 200);
    EXPECT_EQ(win->geometry(), QRect(188, 104, 904, 512));

    QWidget* band = win->findChild<QWidget*>("titleBand");
    drag(band, QPoint(100, 20), QPoint(2100, 20));
    // The drag asks for 2000 pixels to the right, but the card stops at x = 368. Its y does not
    // change, as the drag was level.
    EXPECT_EQ(win->pos(), QPoint(368, 104));
    drag(content, QPoint(10, 10), QPoint(-300, -300)); // the content takes its own drags
    EXPECT_EQ(win->pos(), QPoint(368, 104));

    win->findChild<QALIconButton*>("fullScreen")->click();
    EXPECT_EQ(win->geometry(), QRect(0, 0, 1280, 720));
    drag(band, QPoint(100, 20), QPoint(300, 200));
    // At full size there is no room to move, so dragging the band has no effect.
    EXPECT_EQ(win->pos(), QPoint(0, 0));
    win->findChild<QALIconButton*>("fullScreen")->click();
    // Leaving full size centres the dialog again; it does not go back to x = 368, where the drag
    // had left it.
    EXPECT_EQ(win->geometry(), QRect(188, 104, 904, 512));

    drag(band, QPoint(100, 20), QPoint(0, 0));
    window.resize(1000, 700); // a new window size centres it again
    // (1000 - 904) / 2 = 48 and (700 - 512) / 2 = 94.
    EXPECT_EQ(win->geometry(), QRect(48, 94, 904, 512));
    // A window smaller than the dialog (a small screen at its scale): the
    // dialog fits it, its title band and close button inside.
    window.resize(880, 480);
    EXPECT_EQ(win->geometry(), QRect(0, 0, 880, 480));
    window.resize(1000, 500);
    // Each direction is limited on its own: the width of 904 fits into 1000, but the height is cut
    // from 512 to 500.
    EXPECT_EQ(win->geometry(), QRect(48, 0, 904, 500));
    window.resize(1000, 700);
    // The requested size is remembered while the window is too small and returns once there is
    // room for it.
    EXPECT_EQ(win->geometry(), QRect(48, 94, 904, 512));

    win->findChild<QALIconButton*>("close")->click();
    EXPECT_EQ(closed, 1);
}

TEST_F(ModalWindow, ErrorListShowsEveryRowWhole)
{
    // Long enough that the path cannot be shown in full, which makes the eliding and the tooltip
    // matter.
    const QString longPath = "/home/user/" + QString("very_long_folder_name/").repeated(12) + "a.qdat";
    QList<QALImportResult> results;
    results << QALImportResult{longPath, QALQdatFileImportErrorCode::decompressionFailed};
    for (int i = 0; i < 20; ++i)
        results << QALImportResult{QString("/x/%1.qdat").arg(i), QALQdatFileImportErrorCode::imgDataExceeded};
    QALErrorListMsgWidget list(464, results, "文件导入失败");
    list.show();
    QTableWidget* table = list.table();
    // The table gets the widget's height less 100 pixels.
    EXPECT_EQ(table->height(), 364);
    EXPECT_EQ(table->rowCount(), 21);
    EXPECT_EQ(table->item(0, 0)->text(), longPath);
    // The item keeps the whole path as its text and the view shortens it only when painting; the
    // tooltip adds the reason after four spaces.
    EXPECT_EQ(table->item(0, 0)->toolTip(), longPath + "    " + QALErrorListMsgWidget::reasonText(results[0].code));
    // Shortening in the middle keeps both the start of the path and the file name readable.
    EXPECT_EQ(table->textElideMode(), Qt::ElideMiddle);
    EXPECT_GT(table->verticalScrollBar()->maximum(), 0); // more rows than fit: it scrolls

    QALErrorListMsgWidget empty(464, {}, "文件导入失败");
    EXPECT_EQ(empty.table()->rowCount(), 0);
}

// A translation longer than the button's given width widens the button
// rather than cutting its label, and follows a switch at run time.
TEST_F(Buttons, GivenWidthGrowsToALongTranslation)
{
    QALElevatedButtonOptions o;
    o.width = 80;
    o.height = 32;
    QALElevatedButton save("保存", o);
    // The button must belong to the window, because Qt passes a language change from a widget on
    // to its children.
    save.setParent(&window);
    save.show();
    EXPECT_EQ(save.width(), 80);
    EXPECT_FALSE(save.isElided());

    qalSetTranslator([](const QString& s) { return s == "保存" ? QStringLiteral("Сохранить изменения") : s; });
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(&window, &change);
    const QFontMetricsF fm(o.textStyle.font(save.font()));
    // The same rule as for an automatic width, text plus 32, applied once the text no longer fits
    // into 80. The height is not affected.
    EXPECT_EQ(save.width(), int(std::ceil(fm.horizontalAdvance("Сохранить изменения"))) + 32);
    EXPECT_FALSE(save.isElided());
    EXPECT_EQ(save.height(), 32);
}

// Right to left (Arabic) a centred label stays in the middle of its button.
TEST_F(Buttons, CentredLabelStaysCentredRightToLeft)
{
    QALElevatedButtonOptions o;
    o.width = 200;
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QALElevatedButton b("حفظ", o);
    b.setParent(&window);
    b.show();
    const QImage image = b.grab().toImage();
    // The direction applies to the whole application, so it is put back before the checks, where a
    // failure would leave the test early.
    QApplication::setLayoutDirection(Qt::LeftToRight);
    // Start values that any dark pixel replaces. If none is found, right stays below left and the
    // assertion after the loops fails, rather than an empty picture passing as centred.
    int left = image.width(), right = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
    ASSERT_GE(right, left);
    // Compares the free space on both sides: in a 200 pixel image a label from 80 to 119 leaves 80
    // on the left and 199 - 119 = 80 on the right.
    EXPECT_LE(std::abs(left - (image.width() - 1 - right)), 3) << left << " " << right;
}
