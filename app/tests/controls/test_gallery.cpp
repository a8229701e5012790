// Renders every control of the kit in its states into PNG sheets under the
// build folder ("gallery/controls"), for review by eye.
#include "controls_fixture.h"

#include "utils/button/qal_elevated_button.h"
#include "utils/button/qal_elevated_icon_button.h"
#include "utils/button/qal_icon_button.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/modal_window/qal_error_list_msg_widget.h"
#include "utils/modal_window/qal_modal_win_widget.h"
#include "utils/qal_import_result.h"
#include "utils/tooltip/qal_tooltip.h"
#include "utils/widget/qal_input_box.h"
#include "utils/widget/qal_row_input_num_box.h"
#include "utils/widget/qal_select_box_icon.h"
#include "utils/widget/qal_select_scroll_box.h"
#include "utils/widget/qal_select_scroll_edit_box.h"
#include "utils/widget/qal_slider_button.h"
#include "utils/widget/qal_slider_widget.h"
#include "utils/widget/qal_text.h"
#include "widget/qal_label_rows.h"
#include "widget/qal_link_text.h"
#include "testsupport/qt_try.h"

#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// Maps popup anchors with no zoom or canvas in between: the zoom is 100 percent and a point is
// only translated from the anchor to its host. QWidget::mapTo needs the host to be an ancestor of
// the anchor.
class Identity : public IQALPopupAnchorMapper {
public:
    double zoomPercent() const override { return 100; }
    QPoint topLeftIn(QWidget* anchor, QWidget* host) const override { return anchor->mapTo(host, QPoint(0, 0)); }
};

QString galleryDir()
{
    // The folder sits beside the one holding the test binary, so a binary in build/bin writes to
    // build/gallery/controls. mkpath also succeeds when the folder exists. Its result is not
    // looked at here; a folder that could not be made shows up as a failed save of the sheet.
    const QString dir = QCoreApplication::applicationDirPath() + "/../gallery/controls";
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

// Panels side by side, each under its caption.
class Sheet {
public:
    void add(const QString& caption, const QImage& image) { m_panels << qMakePair(caption, image); }
    bool save(const QString& name) const
    {
        // The width starts with the left margin and adds each panel plus a gap of 16: two panels
        // of 300 give 16 + 316 + 316 = 648. The height is that of the tallest panel, plus 32 above
        // for the captions and 16 below.
        int w = 16, h = 0;
        for (const auto& p : m_panels) {
            w += p.second.width() + 16;
            h = qMax(h, p.second.height());
        }
        QImage sheet(w, h + 48, QImage::Format_ARGB32);
        sheet.fill(QColor(0xEE, 0xF0, 0xF3));
        QPainter painter(&sheet);
        QFont f = painter.font();
        // A size in pixels keeps the captions within their 20 px strip whatever the screen's DPI.
        f.setPixelSize(12);
        painter.setFont(f);
        int x = 16;
        for (const auto& p : m_panels) {
            painter.setPen(QColor(0x55, 0x5B, 0x66));
            // The caption gets the width of its own panel and is clipped there, so a long caption
            // over a narrow panel is cut instead of running into the next one.
            painter.drawText(QRect(x, 6, p.second.width(), 20), Qt::AlignLeft | Qt::AlignVCenter, p.first);
            painter.drawImage(x, 32, p.second);
            x += p.second.width() + 16;
        }
        painter.end();
        // The .png suffix picks the format. The result is false when the file cannot be written,
        // and callers check it.
        return sheet.save(galleryDir() + "/" + name + ".png");
    }

private:
    QList<QPair<QString, QImage>> m_panels;
};

} // namespace

// Fixture for the sheets: a test puts a control on a stage(), takes shots of that part of the
// window and collects them in a Sheet. No sheet is compared with a stored picture, so a changed
// look still passes; the tests here check that the window gets active, the tooltip shows and the
// files are written.
class Gallery : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        qalSetTranslator({}); // the Chinese source texts, as shipped
        // The default mapper is shared by the whole process, not held by this fixture, which is
        // why TearDown() has to reset it.
        QALPopupAnchor::setDefaultMapper(std::make_shared<Identity>());
        window.activateWindow();
        // A widget gets the keyboard focus only in an active window, and the input boxes below are
        // shot with focus. A failure here in SetUp() keeps the test body from running.
        ASSERT_TRUE(testsupport::waitForWindowActive(&window));
    }
    void TearDown() override
    {
        // Clears a popup that a test left open by stopping midway. This and the mapper reset come
        // before the base's TearDown(), in the reverse order of SetUp().
        QALOverlay::removeGroup("QALAttachedPopup", false);
        QALPopupAnchor::setDefaultMapper(nullptr);
        ControlsTest::TearDown();
    }

    // A stage for one control: a panel at (40, 40) in the window.
    QWidget* stage(QSize size, const QColor& background = Qt::white)
    {
        // The panel belongs to the window, but each test deletes it when its sheet is done. Stages
        // share one corner, so a panel left behind would show around a smaller one that follows.
        auto* panel = new QWidget(&window);
        QPalette p = panel->palette();
        p.setColor(QPalette::Window, background);
        panel->setPalette(p);
        // A plain child widget does not paint its background by itself; without this the palette
        // colour set above would not appear.
        panel->setAutoFillBackground(true);
        panel->setGeometry(QRect(QPoint(40, 40), size));
        return panel; // shown with its contents when first shot
    }
    QImage shot(QWidget* panel, QRect area)
    {
        // Showing the panel only now also shows the children added since stage(). A child added to
        // a panel that is already visible would stay hidden until shown itself.
        panel->show();
        return shot(area);
    }
    QImage shot(QRect area)
    {
        flush();
        // The area is in window coordinates, which is what panel->geometry() gives for a child of
        // the window. Grabbing the window and not the panel lets a popup that lies outside the
        // panel come into the picture.
        return window.grab(area).toImage();
    }
    // Normal, hovered, open (when `open` is given) and disabled, in one sheet.
    void states(const QString& name, QWidget* panel, QWidget* control, std::function<void()> open = {},
                QSize openArea = QSize())
    {
        Sheet sheet;
        const QRect area = panel->geometry();
        sheet.add("normal", shot(panel, area));
        hover(control, true);
        sheet.add("hovered", shot(area));
        // The hover ends before the control is opened, so the next panels do not mix the two
        // states.
        hover(control, false);
        // An empty function means the control has nothing to open, and the sheet then has three
        // panels instead of four.
        if (open) {
            open();
            // The open shot keeps the panel's top left corner but may be larger, to take in a
            // popup below: a 260 x 64 panel with an open area of 260 x 290 shows 226 px more. A
            // default QSize is not valid, so the panel's own size is used.
            sheet.add("open", shot(QRect(area.topLeft(), openArea.isValid() ? openArea : area.size())));
            // The popup has to go before the last shot, or it could still be seen in the disabled
            // state.
            QALOverlay::removeGroup("QALAttachedPopup", false);
            flush();
        }
        control->setEnabled(false);
        sheet.add("disabled", shot(area));
        control->setEnabled(true);
        EXPECT_TRUE(sheet.save(name)) << name.toStdString();
        // The panel takes its child controls with it, so a caller must not use the panel or the
        // control after this call. The save above is an EXPECT, which lets this line run even when
        // it fails.
        delete panel;
    }
};

TEST_F(Gallery, TextsAndButtons)
{
    {
        // The mid-grey page lets both the white and the dark text styles be read on one sheet.
        auto* panel = stage(QSize(420, 520), QColor(0x88, 0x90, 0x9C));
        auto* column = new QVBoxLayout(panel);
        const QList<QPair<QString, QALTextStyle>> styles{
            {"textStyle12 文字样式", QALText::textStyle12()},
            {"textStyle12w400 文字样式", QALText::textStyle12w400()},
            {"textStyle14w400 文字样式", QALText::textStyle14w400(QColor(0x33, 0x33, 0x33))},
            {"textStyle16w400 文字样式", QALText::textStyle16w400()},
            {"textStyle16w500 文字样式", QALText::textStyle16w500(Qt::white)},
            {"textStyle18w400 文字样式", QALText::textStyle18w400()},
            {"textStyle18w600 文字样式", QALText::textStyle18w600()},
            {"textStyle24w400 文字样式", QALText::textStyle24w400()},
            {"textStyle36w500 样式", QALText::textStyle36w500()},
            {"textStyle16h1 文字样式", QALText::textStyle16h1()},
            {"textStyle20h1w500 文字样式", QALText::textStyle20h1w500()},
        };
        for (const auto& s : styles)
            column->addWidget(new QALText(s.first, false, s.second, Qt::AlignLeft | Qt::AlignVCenter, 1, panel));
        // The sentence has 24 characters, so six of them make 144. At about 14 px each that is
        // some 2016 px, more than four lines even over the panel's full 420 px, so the text must
        // be cut.
        auto* elided = new QALText(QString("一段很长的说明文字会在第四行被截断并显示省略号。").repeated(6), false,
                                   QALTextStyle{14, 400, Qt::white, 1.5}, Qt::AlignLeft | Qt::AlignTop, 4, panel);
        column->addWidget(elided);
        Sheet sheet;
        sheet.add("QALText styles, maxLines 4", shot(panel, panel->geometry()));
        EXPECT_TRUE(sheet.save("01_text_styles"));
        // This sheet is not made by states(), so the panel is deleted here.
        delete panel;
    }
    {
        auto* panel = stage(QSize(300, 60));
        QALElevatedButtonOptions o;
        o.autoWidth = true;
        o.height = 32;
        o.borderWidth = 1;
        o.borderColour = QColor(0x33, 0x33, 0x33);
        o.hoverColour = QColor(0x36, 0x41, 0x4A);
        o.hoverTextStyle = QALTextStyle{14, 400, Qt::white, 1.0};
        auto* b = new QALElevatedButton("导出报告", o, {}, panel);
        b->move(16, 14);
        states("02_elevated_button_light", panel, b);
    }
    {
        auto* panel = stage(QSize(300, 60));
        QALElevatedButtonOptions o;
        o.icon = "images/fullScreen_on.png";
        o.width = 140;
        o.colour = QColor(0x33, 0x33, 0x33);
        o.hoverColour = QColor(0x36, 0x41, 0x4A);
        o.textStyle = QALTextStyle{14, 400, Qt::white, 1.0};
        // Text on hover has a style of its own. Repeating the normal one keeps the text white, so
        // the sheet shows only the face changing.
        o.hoverTextStyle = o.textStyle;
        auto* b = new QALElevatedButton("全屏查看", o, {}, panel);
        b->move(16, 10);
        states("03_elevated_button_dark_icon", panel, b);
    }
    {
        auto* panel = stage(QSize(220, 60), QColor(0x1B, 0x24, 0x33));
        auto* b = new QALElevatedIconButton("调色板", {}, QColor(0x4A, 0x55, 0x66), QColor(0x02, 0x0D, 0x1F), 180,
                                            "images/arrow_down.png", panel);
        b->move(20, 10);
        states("04_elevated_icon_button", panel, b);
    }
    {
        auto* panel = stage(QSize(120, 60), QColor(0xF5, 0xF5, 0xF5));
        auto* b = new QALIconButton({}, "images/close_window.png", "images/close_window_out.png", "关闭", 32, 32,
                                    QColor(), QMargins(8, 8, 8, 8), panel);
        b->move(36, 6);
        states("05_icon_button", panel, b);
        // This button is never shown; it only carries the tooltip, which is placed at a given
        // point without a mouse.
        QALIconButton tip({}, "images/close_window.png", "images/close_window_out.png", "全屏", 16, 16);
        // An ASSERT, since the next lines call through visibleCard(), which needs a card on show.
        ASSERT_TRUE(QALTooltip::of(&tip)->showAt(QPoint(200, 200)));
        Sheet sheet;
        sheet.add("QALTooltip", QALTooltip::visibleCard()->grab().toImage());
        EXPECT_TRUE(sheet.save("06_tooltip"));
        QALTooltip::hideCard();
    }
}

TEST_F(Gallery, RowsAndInputs)
{
    {
        auto* panel = stage(QSize(560, 330));
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
        // The rows are made without a parent: adding them to the layout makes them children of the
        // panel, and deleting the panel frees them.
        column->addWidget(
            new QALColumnLabelButton(240, "温度单位", new QALSelectScrollBox(240, "摄氏度", {"摄氏度", "华氏度"}, {})));
        QALInputBoxOptions io;
        io.expand = true;
        column->addWidget(new QALRowLabelButton("资产名称", 1, 120, Qt::AlignVCenter, new QALInputBox(io), true));
        column->addWidget(new QALTextRowLine(QStringLiteral("测试距离"), 1, 120, 200, "3.5 m"));
        column->addWidget(new QALTextLine("版本", "1.0.0"));
        column->addWidget(new QALLinkText("https://example.com/help", "https://example.com/help"));
        // The stretch takes the height left over, so the rows stay packed at the top with their
        // own heights.
        column->addStretch(1);
        Sheet sheet;
        sheet.add("column label, row label, text row line, text line, link", shot(panel, panel->geometry()));
        EXPECT_TRUE(sheet.save("07_label_rows"));
        delete panel;
    }
    {
        auto* panel = stage(QSize(280, 64));
        QALInputBoxOptions o;
        o.width = 248;
        o.maxLength = 50;
        auto* box = new QALInputBox(o, panel);
        box->move(16, 12);
        // Here "open" means being edited: the field gets the focus and then a text of 13
        // characters, well under the limit of 50. The captured pointer is good because states()
        // runs this before it deletes the panel.
        states("08_input_box", panel, box, [box] {
            box->lineEdit()->setFocus();
            box->lineEdit()->setText("报告 2026-12-14");
        });
    }
    {
        auto* panel = stage(QSize(300, 150));
        QALInputBoxOptions o;
        o.width = 268;
        o.height = 96;
        o.multiline = true;
        o.maxLines = 4;
        o.showCounter = true;
        o.text = "现场发现放电点,建议停电检修。";
        auto* box = new QALInputBox(o, panel);
        box->move(16, 12);
        // A multi-line box is edited through textEdit(), not lineEdit().
        states("09_input_box_multiline_counter", panel, box, [box] { box->textEdit()->setFocus(); });
    }
    {
        auto* panel = stage(QSize(400, 64));
        auto* box = new QALRowInputNumBox("电压(kV)", 140, 40, 200, 10.5, {}, Qt::AlignLeft | Qt::AlignVCenter, false,
                                          1, 4, panel);
        box->setGeometry(16, 12, 380, 40);
        // Hovering and disabling act on the inner field, not on the whole row with its label. The
        // child must carry the object name "field": findChild() gives null otherwise, and states()
        // calls through the pointer.
        states("10_row_input_num_box", panel, box->findChild<QWidget*>("field"),
               [box] { box->lineEdit()->setFocus(); });
    }
}

TEST_F(Gallery, SelectsAndSliders)
{
    {
        auto* panel = stage(QSize(260, 64));
        auto* box = new QALSelectScrollBox(220, "华氏度", {"摄氏度", "华氏度", "开氏度", "兰氏度", "列氏度"}, {}, false,
                                           true, 4, panel);
        box->move(20, 12);
        states(
            "11_select_scroll_box", panel, box, [box] { box->openPopup(); }, QSize(260, 290));
    }
    {
        auto* panel = stage(QSize(260, 64));
        // The shown text is none of the three options, so the sheet has the box before a choice is
        // made.
        auto* box = new QALSelectScrollBox(220, "请选择", {"基础", "电力", "气体"}, {}, false, false, 4, panel);
        box->move(20, 12);
        states(
            "12_select_scroll_box_placeholder", panel, box, [box] { box->openPopup(); }, QSize(260, 200));
    }
    {
        auto* panel = stage(QSize(220, 64));
        auto* box = new QALSelectScrollEditBox(40, 160, "25.0", {"20.0", "25.0", "30.0"}, {}, {}, panel);
        box->move(20, 12);
        states(
            "13_select_scroll_edit_box", panel, box, [box] { box->openNumberInput(); }, QSize(220, 110));
    }
    {
        auto* panel = stage(QSize(200, 64), QColor(0x1B, 0x24, 0x33));
        auto* box = new QALSelectBoxIcon(160, QColor(0x4A, 0x55, 0x66), QColor(0x02, 0x0D, 0x1F), "彩虹",
                                         {"彩虹", "铁红", "灰度"}, {}, "images/arrow_down.png", panel);
        box->move(20, 14);
        states(
            "14_select_box_icon", panel, box, [box] { box->openPopup(); }, QSize(200, 190));
    }
    {
        auto* panel = stage(QSize(320, 48));
        QALSliderOptions o;
        o.min = 0;
        o.max = 100;
        auto* slider = new QALSliderWidget(35, {}, {}, o, panel);
        slider->setGeometry(20, 14, 280, 20);
        // Nothing to open here, so the sheet has the normal, hovered and disabled panels only.
        states("15_slider", panel, slider);
    }
    {
        auto* panel = stage(QSize(200, 64), QColor(0x1B, 0x24, 0x33));
        // The button is given the address of this value, so the value has to outlive it; being
        // static, it does. In the range of -40 to 120 set below, 62.5 lies (62.5 + 40) / 160,
        // about 64 percent, of the way up.
        static Observable<double> level(62.5);
        QALSliderButton::Options o;
        o.width = 140;
        o.min = -40;
        o.max = 120;
        o.icon = "images/arrow_down.png";
        auto* button = new QALSliderButton(&level, {}, o, panel);
        button->move(30, 14);
        states(
            "16_slider_button", panel, button, [button] { button->openPopup(); }, QSize(200, 400));
    }
}

TEST_F(Gallery, OverlaysAndWindows)
{
    // Takes the whole window, since overlays are not bound to the stage, and scales it to 960 px
    // wide with its proportions kept. Each overlay has to be gone before the next shot, or two
    // would share a picture.
    auto fullShot = [this](const QString& name, const QString& caption) {
        Sheet sheet;
        sheet.add(caption, shot(window.rect()).scaledToWidth(960, Qt::SmoothTransformation));
        EXPECT_TRUE(sheet.save(name));
    };
    auto* page = stage(QSize(1200, 640), QColor(0xF7, 0xF8, 0xFA));
    auto* backdropText = new QALText("报告页面背景", false, QALText::textStyle36w500(), Qt::AlignLeft, 1, page);
    backdropText->setGeometry(40, 40, 600, 60);
    // fullShot() uses the shot() that does not show a panel, so the page is shown by hand, after
    // its text has been added.
    page->show();

    QALToastUtil::showConfirmDialog("数据文件已经修改,是否需要保存?");
    fullShot("20_confirm_dialog", "showConfirmDialog");
    QALOverlay::removeGroup(QALToastUtil::smallConfirmGroupKey, false);

    {
        auto close = QALToastUtil::showLoading();
        fullShot("21_loading", "showLoading");
    }
    {
        // Declared before close and so destroyed after it: the value is still there while close is
        // being cleaned up.
        Observable<double> progress(0.457);
        auto close = QALToastUtil::showProcessLoading("导入中", &progress);
        fullShot("22_process_loading", "showProcessLoading");
    }
    QALToastUtil::showText("文件导入成功", 60000);
    fullShot("23_toast", "showText");
    QALOverlay::removeGroup(QALToastUtil::toastGroupKey, false);

    auto* exportPage = new QWidget;
    // Without its own fill the page would let what lies behind it show through.
    exportPage->setAutoFillBackground(true);
    new QALText("导出PDF", false, QALText::textStyle24w400(), Qt::AlignLeft, 1, exportPage);
    QALToastUtil::largeWidget(exportPage, "导出");
    fullShot("24_large_card", "largeWidget");
    QALOverlay::removeGroup(QALToastUtil::largeGroupKey, false);

    QList<QALImportResult> results;
    // One entry has a very long path, its folder part alone repeating 9 characters 8 times, to
    // show how the list copes with it. With the nine short ones below, the list gets ten entries
    // and two kinds of error.
    results << QALImportResult{"/home/user/测量数据/2026/12/" + QString("很长的文件夹名称/").repeated(8) + "a.qdat",
                               QALQdatFileImportErrorCode::decompressionFailed};
    for (int i = 0; i < 9; ++i)
        results << QALImportResult{QString("/home/user/测量数据/%1.qdat").arg(i),
                                   QALQdatFileImportErrorCode::imgDataExceeded};
    auto* list = new QALErrorListMsgWidget(464, results, "本地导入: 存在错误");
    // The group key is a literal here, and the removal below must use the same string, or the
    // window would stay up.
    QALToastUtil::showModal(new QALModalWinWidget(512, 904, {}, "错误", list, true), "QALDownPhotoDialog", 200);
    fullShot("25_error_list_window", "QALModalWinWidget + QALErrorListMsgWidget");
    QALOverlay::removeGroup("QALDownPhotoDialog", false);
    delete page;
}
