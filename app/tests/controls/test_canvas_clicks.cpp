// Every control that acts on a click does so on the report canvas too: on a
// page inside a QGraphicsProxyWidget, clicked through the view's viewport
// with the press and the release as separate events.

#include "controls_fixture.h"

#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/painter/qal_doa_render_queue.h"
#include "devices/imager/painter/qal_zoom_label_widget.h"
#include "pages/workpage/report/card/atlas/qal_chart_duration_menu.h"
#include "pages/workpage/report/card/qal_add_new_atlas_page.h"
#include "pages/workpage/report/card/qal_data_card_atlas_list.h"
#include "pages/workpage/report/card/qal_new_chart_card.h"
#include "utils/button/qal_elevated_button.h"
#include "utils/button/qal_icon_button.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/qal_service_locator.h"
#include "utils/widget/qal_select_box_icon.h"
#include "utils/widget/qal_select_scroll_box.h"
#include "utils/widget/qal_select_scroll_edit_box.h"
#include "utils/widget/qal_slider_button.h"
#include "utils/widget/qal_slider_widget.h"
#include "widget/qal_link_text.h"

#include "testsupport/qt_wait.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>

#include <functional>
#include <memory>

namespace {

// Notes the address instead of opening a browser, so the link case can be judged by the number of
// entries.
struct RecordingOpener : IQALUrlOpener {
    QList<QUrl> opened;
    bool open(const QUrl& url) override
    {
        opened << url;
        return true;
    }
};

// The add-chart tile with a chooser that only says it was asked for.
class AddTile : public QALNewAddAtlasCardBase {
public:
    // The pointer is written when the tile is clicked, so the flag must outlive the tile. The
    // callback handed to the chooser is not used; an empty widget is enough as the chooser.
    explicit AddTile(bool* asked) :
        QALNewAddAtlasCardBase(
            [asked](std::function<void()>) {
                *asked = true;
                return new QWidget;
            },
            nullptr)
    {
    }
};

// A control built on a page, the point of it to click (its centre when
// null) and what a click must have done.
struct Built {
    QWidget* control = nullptr;
    // In the control's own coordinates. It is a function, because the place to click may only be
    // known once the control has been laid out.
    std::function<QPoint()> at;
    // Asked repeatedly until it holds or the wait runs out, so it should only look at state and
    // not change it.
    std::function<bool()> acted;
};

struct CanvasCase {
    const char* name;
    // Builds the control on the given page. The function runs inside the test's loop and may use
    // the flag and the fixture's members, which outlive the control.
    std::function<Built(QWidget* page)> build;
};

class CanvasClicks : public ControlsTest {
protected:
    void SetUp() override
    {
        // The base class comes first, as the controls need its window and overlay host; TearDown
        // goes the other way and calls the base last.
        ControlsTest::SetUp();
        opener = std::make_shared<RecordingOpener>();
        QALServices::put<IQALUrlOpener>(opener);
        // Replaces the renderer with one that returns an empty result, as the record's files do
        // not exist and the clicks do not need a picture.
        QALDoaRenderQueue::setRenderFunctionForTesting(
            [](const QALDoaRenderInput&, const QALDoaRenderSettings&) { return QALDoaRenderResult{}; });
    }
    void TearDown() override
    {
        QALOverlay::removeGroup(QStringLiteral("settingDialog"), false);
        QALDoaRenderQueue::setRenderFunctionForTesting(nullptr);
        QALServices::resetForTesting();
        ControlsTest::TearDown();
    }

    std::shared_ptr<RecordingOpener> opener;
    // The slider button holds a pointer to this value, so it is a fixture member and outlives
    // every page.
    Observable<double> level{10.0};
    // Points to paths that do not exist: only the record's observable values, such as the zoom,
    // are used here.
    std::unique_ptr<QALDataImageV1> record = std::make_unique<QALDataImageV1>(
        QStringLiteral("F"), QStringLiteral("/nonexistent/F.qdat"), QStringLiteral("/nonexistent/F"),
        QALDataFileType::image);
};

TEST_F(CanvasClicks, EveryControlActsOnAClickThroughTheView)
{
    // One flag serves all cases that only report being clicked; the loop clears it before each
    // case.
    bool flag = false;
    const auto flagSet = [&flag] { return flag; };
    const auto setFlag = [&flag] { flag = true; };
    const QStringList items{"a", "b", "c"};
    const auto isOpen = [](QALSelectBoxBase* box) {
        // Being open is not enough: the popup must also exist and be visible, which a box that
        // changed only its own state would fail.
        return [box] { return box->isOpen() && box->popup() && box->popup()->isVisible(); };
    };

    const CanvasCase cases[] = {
        {"select box",
         [&](QWidget* page) {
             auto* box = new QALSelectScrollBox(200, "a", items, {}, true, true, 4, page);
             return Built{box, {}, isOpen(box)};
         }},
        {"select box with icon",
         [&](QWidget* page) {
             auto* box = new QALSelectBoxIcon(160, Qt::gray, Qt::black, "a", items, {}, "images/multi_point.png", page);
             return Built{box, {}, isOpen(box)};
         }},
        {"select box with number input",
         [&](QWidget* page) {
             auto* box = new QALSelectScrollEditBox(40, 160, "a", items, {}, {}, page);
             return Built{box, {}, isOpen(box)};
         }},
        {"slider button",
         [&](QWidget* page) {
             QALSliderButton::Options o;
             o.width = 160;
             auto* button = new QALSliderButton(&level, {}, o, page);
             return Built{button, {}, [button] { return button->isOpen() && button->popup()->isVisible(); }};
         }},
        {"link",
         [&](QWidget* page) {
             auto* link = new QALLinkText("example", "https://example.org/a", page);
             link->resize(160, 40);
             // SetUp makes a new opener and no other case opens a link, so exactly one entry means
             // that one click opened it once.
             return Built{link, {}, [this] { return opener->opened.size() == 1; }};
         }},
        {"zoom label",
         [&](QWidget* page) {
             // One click on the plus goes from 1.5 to 1.6. A second, unwanted step would give 1.7
             // and fail, and the tolerance allows for binary fractions.
             record->zoomVal.set(1.5);
             auto* label = new QALZoomLabelWidget(record.get(), page);
             return Built{label, [label] { return label->zoomInRect().center(); },
                          [this] { return qAbs(record->zoomVal() - 1.6) < 1e-9; }};
         }},
        {"add chart tile",
         [&](QWidget* page) {
             auto* tile = new AddTile(&flag);
             // The tile's constructor here takes no parent, so it is put on the page afterwards.
             tile->setParent(page);
             tile->resize(300, 300);
             return Built{tile, {}, flagSet};
         }},
        {"chart chooser tile",
         [&](QWidget* page) {
             auto* tile = new QALAtlasChooseCardBox(200, "FFT", "images/fft.png", true, false, true,
                                                    [&flag](bool on) { flag = on; }, page);
             return Built{tile, {}, flagSet};
         }},
        {"duration menu entry",
         [&](QWidget* page) {
             auto* entry = new QALDurationMenuItem(5, "5T", QALDurationMenuItem::Icon::time, false, 16, page);
             entry->resize(entry->sizeHint());
             // Checks the value that is sent as well as the click: another entry's number leaves
             // the flag false.
             QObject::connect(entry, &QALDurationMenuItem::chosen, entry, [&flag](int v) { flag = v == 5; });
             return Built{entry, {}, flagSet};
         }},
        {"chart tile delete icon",
         [&](QWidget* page) {
             auto* tile = new QALAtlasCardBox(new QWidget, setFlag, true, 200, page);
             tile->resize(300, 200);
             // The control to click is the icon inside the tile. It is not a direct child of the
             // page, so the loop below leaves it where the tile has put it.
             return Built{tile->deleteIcon(), {}, flagSet};
         }},
        {"text button",
         [&](QWidget* page) { return Built{new QALElevatedButton("a", {}, setFlag, page), {}, flagSet}; }},
        {"icon button",
         [&](QWidget* page) {
             return Built{new QALIconButton(setFlag, "images/close_window.png", "images/close_window.png", {}, 24,
                                            24, {}, {}, page),
                          {}, flagSet};
         }},
    };

    for (const CanvasCase& c : cases) {
        SCOPED_TRACE(c.name);
        flag = false;
        // Built without a parent, because a scene accepts only top-level widgets. The proxy then
        // owns the page, and both go with the scene at the end of the round.
        auto* page = new QWidget;
        page->resize(400, 400);
        const Built built = c.build(page);
        ASSERT_NE(built.control, nullptr);
        // Moves the control away from the page's corner, so a position that was not mapped
        // correctly would miss it. Nested controls keep the place their container gave them.
        if (built.control->parentWidget() == page)
            built.control->move(40, 40);
        QGraphicsScene scene;
        QGraphicsProxyWidget* proxy = scene.addWidget(page);
        // Declared after the scene, so the view is destroyed first and never shows a scene that is
        // gone.
        QGraphicsView view(&scene, &window);
        view.setSceneRect(0, 0, 420, 420);
        view.resize(440, 440);
        view.show();
        // Lets the view and the page be shown and laid out before any position is read from them.
        flush();
        QWidget* target = built.control;
        const QPoint inControl = built.at ? QPoint() : target->rect().center();
        // Takes the point from the control to the page, through the proxy into the scene and from
        // there to the viewport. It is worked out anew for every event, so a control that moves or
        // changes its layout in between is still hit.
        const auto onView = [&] {
            const QPoint p = built.at ? built.at() : inControl;
            return view.mapFromScene(proxy->mapToScene(QPointF(target->mapTo(page, p))));
        };
        // The pointer comes over the control first, as a user's does.
        QMouseEvent move(QEvent::MouseMove, onView(), view.viewport()->mapToGlobal(onView()), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
        flush();
        // Press and release go to the viewport, not to the control, so they take the route through
        // the scene that a user's click takes.
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, onView());
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, onView());
        // Waits instead of checking at once, since some controls may act only after further
        // events.
        EXPECT_TRUE(testsupport::waitFor(built.acted));
        // Clears that overlay group after each round, so nothing left in it by one case can cover
        // the next control or take its click.
        QALOverlay::removeGroup(QStringLiteral("settingDialog"), false);
    }
}

} // namespace
