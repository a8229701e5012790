#include "controls_fixture.h"

#include "utils/button/qal_elevated_button.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/widget/qal_box_shadow.h"
#include "utils/widget/qal_row_input_num_box.h"
#include "utils/widget/qal_select_box_icon.h"
#include "utils/widget/qal_select_scroll_box.h"
#include "utils/widget/qal_select_scroll_edit_box.h"
#include "utils/widget/qal_slider_button.h"
#include "utils/widget/qal_slider_widget.h"

#include "cfg/qal_config.h"
#include "testsupport/qt_try.h"
#include "testsupport/qt_wait.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>

#include <cmath>

namespace {

// A fixed zoom; the anchor mapped as an unscaled child of the window.
class FakeZoom : public IQALPopupAnchorMapper {
public:
    explicit FakeZoom(double z) : zoom(z) { }
    double zoomPercent() const override { return zoom; }
    QPoint topLeftIn(QWidget* anchor, QWidget* host) const override { return anchor->mapTo(host, QPoint(0, 0)); }
    double zoom;
};

QStringList numbers(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QString("项目%1").arg(i);
    return out;
}

} // namespace

class Selects : public ControlsTest {
protected:
    template <typename Box> Box* place(Box* box)
    {
        box->setParent(&window);
        box->move(100, 100);
        box->show();
        return box;
    }
    QRect popupGeometry(QWidget* popup) { return QRect(popup->mapTo(&window, QPoint()), popup->size()); }
};

TEST_F(Selects, PopupOffsetAndWidthFollowTheZoom)
{
    // A box that follows the zoom is drawn at it: its list opens 2 px under
    // the drawn box, as wide, with rows at its scale. One that does not
    // keeps its own size.
    struct Case {
        double zoom;
        bool scale;
        QRect popup;
    } cases[] = {
        {50, true, QRect(100, 122, 60, 60)},    {80, true, QRect(100, 134, 96, 96)},
        {100, true, QRect(100, 142, 120, 120)}, {150, true, QRect(100, 162, 180, 180)},
        {50, false, QRect(100, 142, 120, 120)}, {80, false, QRect(100, 142, 120, 120)},
        {100, false, QRect(100, 142, 120, 120)}, {150, false, QRect(100, 142, 120, 120)},
    };
    for (const Case& c : cases) {
        auto* box = place(new QALSelectScrollBox(120, "请选择", numbers(3), {}, c.scale, false));
        box->setAnchorMapper(std::make_shared<FakeZoom>(c.zoom));
        box->openPopup();
        ASSERT_NE(box->popup(), nullptr);
        EXPECT_EQ(popupGeometry(box->popup()), c.popup) << c.zoom << (c.scale ? " scaled" : " unscaled");
        auto* list = qobject_cast<QALSelectListPopup*>(box->popup());
        ASSERT_NE(list, nullptr);
        auto* row = qobject_cast<QALElevatedButton*>(list->row(0));
        ASSERT_NE(row, nullptr);
        const double s = c.scale ? c.zoom / 100 : 1.0;
        EXPECT_EQ(row->height(), std::lround(40 * s)) << c.zoom;
        EXPECT_EQ(row->options().textStyle.pixelSize, std::lround(16 * s)) << c.zoom;
        box->popupHandle().close();
        flush();
        delete box;
    }
    // The dark box's pop-up is never narrower than 100 px; the slider
    // button's never narrower than 100 px nor than its slider and scale.
    // Both open 2 px under the face, above the shadow band at the box's foot.
    struct Dark {
        double zoom;
        int boxWidth;
        QRect popup;
    } dark[] = {{100, 60, QRect(100, 135, 100, 80)},
                {50, 120, QRect(100, 118, 100, 40)},
                {150, 120, QRect(100, 151, 180, 120)},
                {80, 200, QRect(100, 129, 160, 64)}};
    for (const Dark& c : dark) {
        auto* icon = place(new QALSelectBoxIcon(c.boxWidth, Qt::gray, Qt::black, "A", {"A", "B"}, {}, ""));
        icon->setAnchorMapper(std::make_shared<FakeZoom>(c.zoom));
        icon->openPopup();
        EXPECT_EQ(popupGeometry(icon->popup()), c.popup) << c.zoom;
        icon->popupHandle().close();

        Observable<double> level(10);
        QALSliderButton::Options o;
        o.width = c.boxWidth;
        o.min = -40;
        o.max = 120;
        auto* button = place(new QALSliderButton(&level, {}, o));
        button->setAnchorMapper(std::make_shared<FakeZoom>(c.zoom));
        button->openPopup();
        const QRect card = popupGeometry(button->popup());
        EXPECT_EQ(card.topLeft(), c.popup.topLeft()) << c.zoom;
        EXPECT_GE(card.width(), c.popup.width()) << c.zoom;
        EXPECT_EQ(card.height(), 320) << c.zoom;
        QWidget* scale = button->popup()->findChild<QWidget*>("scale");
        ASSERT_NE(scale, nullptr);
        EXPECT_TRUE(button->popup()->rect().contains(QRect(scale->mapTo(button->popup(), QPoint()), scale->size())))
            << c.zoom << ": the scale's labels are cut";
        QALOverlay::removeGroup("QALAttachedPopup");
        flush();
        delete icon;
        delete button;
    }
}

// A list opens under its box where it fits whole there, else above it; with
// room on neither side, on the roomier one, shortened (it scrolls): never
// over its box. The room ends at the window's foot or, where the screen ends
// first (the headless screen is shorter than the 720 px window), there.
TEST_F(Selects, ListOpensAboveItsBoxWithoutRoomBelowAndNeverOverIt)
{
    const QRect screen = window.screen()->availableGeometry();
    const int foot = qMin(window.height(), screen.bottom() + 1 - window.mapToGlobal(QPoint(0, 0)).y());
    ASSERT_GT(foot, 500);
    const struct {
        int top;       // the box's top in the window
        int rows;      // 40 px each
        QRect popup;   // where the list goes
    } cases[] = {
        {100, 3, QRect(100, 142, 120, 120)}, // room below
        {foot - 120, 3, QRect(100, foot - 242, 120, 120)}, // 78 px below: above, 2 px off the box
        {foot - 162, 3, QRect(100, foot - 120, 120, 120)}, // just fits below
        {foot - 161, 3, QRect(100, foot - 283, 120, 120)}, // one px short below
        {foot - 420, 12, QRect(100, foot - 378, 120, 378)}, // neither side: the roomier one, shortened
        {foot - 300, 12, QRect(100, 0, 120, foot - 302)},
    };
    for (const auto& c : cases) {
        auto* box = new QALSelectScrollBox(120, "请选择", numbers(c.rows), {}, true, false);
        box->setParent(&window);
        box->move(100, c.top);
        box->show();
        box->setAnchorMapper(std::make_shared<FakeZoom>(100));
        box->openPopup();
        ASSERT_NE(box->popup(), nullptr);
        const QRect list = popupGeometry(box->popup());
        EXPECT_EQ(list, c.popup) << c.top << ", " << c.rows << " rows";
        EXPECT_FALSE(list.intersects(box->geometry())) << c.top;
        QALOverlay::removeGroup("QALAttachedPopup", false);
        flush();
        delete box;
    }
}

// A window that reaches past its screen's right edge (the 1280 px window on
// the narrower headless screen): a box the screen shows in part has its list
// moved inward onto the screen, still under the box; a box wholly past the
// edge keeps its list at it, inside the window.
TEST_F(Selects, ListStaysAtABoxPastTheScreensEdge)
{
    const QRect screen = window.screen()->availableGeometry();
    const int edge = screen.right() + 1 - window.mapToGlobal(QPoint(0, 0)).x();
    ASSERT_GT(edge, 300);
    ASSERT_LT(edge, window.width() - 400);
    const struct {
        int left;     // the box's left in the window
        QRect popup;  // where the list goes
    } cases[] = {
        {edge - 300, QRect(edge - 300, 142, 120, 120)}, // on the screen
        {edge - 40, QRect(edge - 120, 142, 120, 120)}, // across the edge: inward, under the box still
        {edge + 200, QRect(edge + 200, 142, 120, 120)}, // past the edge: at the box
    };
    for (const auto& c : cases) {
        auto* box = new QALSelectScrollBox(120, "请选择", numbers(3), {}, true, false);
        box->setParent(&window);
        box->move(c.left, 100);
        box->show();
        box->setAnchorMapper(std::make_shared<FakeZoom>(100));
        box->openPopup();
        ASSERT_NE(box->popup(), nullptr);
        EXPECT_EQ(popupGeometry(box->popup()), c.popup) << c.left;
        QALOverlay::removeGroup("QALAttachedPopup", false);
        flush();
        delete box;
    }
}

// The dark boxes paint a shadow band at their foot: the list goes 2 px under
// the face, not under the shadow.
TEST_F(Selects, DarkListsOpenUnderTheFace)
{
    for (const double zoom : {50.0, 100.0, 200.0}) {
        auto* box = place(new QALSelectBoxIcon(120, Qt::black, Qt::black, "A", {"A", "B", "C"}, {}, {}));
        box->setAnchorMapper(std::make_shared<FakeZoom>(zoom));
        box->openPopup();
        ASSERT_NE(box->popup(), nullptr);
        const int drawn = int(std::lround(36 * zoom / 100.0));
        const int faceBottom = 100 + drawn - 1 - int(std::lround(QALBoxShadow::kBelow * drawn / 36.0));
        EXPECT_EQ(popupGeometry(box->popup()).top(), faceBottom + 1 + QALPopupAnchor::gap) << zoom;
        QALOverlay::removeGroup("QALAttachedPopup", false);
        flush();
        delete box;
    }
}

TEST_F(Selects, ListOpensWithTheCurrentItemInTheThirdRow)
{
    EXPECT_EQ(QALSelectListPopup::initialScroll(numbers(20), "项目10"), 320);
    EXPECT_EQ(QALSelectListPopup::initialScroll(numbers(20), "项目1"), 0);
    EXPECT_EQ(QALSelectListPopup::initialScroll(numbers(20), "项目0"), 0);
    EXPECT_EQ(QALSelectListPopup::initialScroll(numbers(20), "别的"), 0);

    auto* box = place(new QALSelectScrollBox(200, "项目10", numbers(20), {}, false, true));
    box->setAnchorMapper(std::make_shared<FakeZoom>(100));
    box->openPopup();
    auto* list = qobject_cast<QALSelectListPopup*>(box->popup());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->height(), 200);
    EXPECT_EQ(list->verticalScrollBar()->value(), 320);
}

TEST_F(Selects, PickingReportsTheSourceTextAndCloses)
{
    QList<QPair<int, QString>> picked;
    auto* box = place(new QALSelectScrollBox(200, "请选择", {"苹果", "香蕉"},
                                             [&](int i, const QString& item) { picked << qMakePair(i, item); }));
    box->setAnchorMapper(std::make_shared<FakeZoom>(100));
    EXPECT_TRUE(box->isPlaceholder());
    EXPECT_EQ(QALSelectScrollBox::lookFor(false, false, true).text.rgb(), QColor(0xCC, 0xCC, 0xCC).rgb());
    click(box);
    ASSERT_TRUE(box->isOpen());
    QWidget* first = box->popup();
    box->openPopup(); // a second tap while open changes nothing
    EXPECT_EQ(box->popup(), first);
    EXPECT_EQ(QALOverlay::groupSize("QALAttachedPopup"), 1);

    auto* list = qobject_cast<QALSelectListPopup*>(box->popup());
    click(list->row(0));
    flush();
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0], qMakePair(0, QString("苹果"))); // not "apple"
    EXPECT_EQ(box->currentItem(), "苹果");
    EXPECT_FALSE(box->isOpen());
    EXPECT_FALSE(box->isPlaceholder());

    // A click outside closes it; the next tap opens it again.
    click(box);
    QWidget* entry = box->popupHandle().entry();
    ASSERT_NE(entry, nullptr);
    click(entry, QPoint(1000, 600));
    flush();
    EXPECT_FALSE(box->isOpen());
    click(box);
    EXPECT_TRUE(box->isOpen());
}

// Escape closes an open list, wherever in it the keyboard is, and chooses
// nothing: the box keeps its value.
TEST_F(Selects, EscapeClosesTheListAndKeepsTheValue)
{
    int picks = 0;
    auto* box = place(new QALSelectScrollBox(200, "香蕉", {"苹果", "香蕉", "梨"}, [&](int, const QString&) { ++picks; }));
    box->setAnchorMapper(std::make_shared<FakeZoom>(100));
    window.activateWindow();
    ASSERT_TRUE(testsupport::waitForWindowActive(&window));
    for (bool clickedIntoTheList : {false, true}) {
        click(box);
        ASSERT_TRUE(box->isOpen());
        auto* list = qobject_cast<QALSelectListPopup*>(box->popup());
        ASSERT_NE(list, nullptr);
        if (clickedIntoTheList) {
            // A press on the list's own scroll area, not on a row: the list
            // holds the keyboard.
            list->setFocus(Qt::MouseFocusReason);
            ASSERT_TRUE(list->hasFocus());
        }
        QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
        flush();
        flush();
        EXPECT_FALSE(box->isOpen()) << clickedIntoTheList;
        EXPECT_EQ(QALOverlay::groupSize("QALAttachedPopup"), 0) << clickedIntoTheList;
        EXPECT_EQ(box->currentItem(), "香蕉");
        EXPECT_EQ(picks, 0);
    }
}

TEST_F(Selects, BoxLooksFollowTheState)
{
    using L = QALSelectScrollBox;
    EXPECT_EQ(L::lookFor(true, true, false).border.rgb(), QColor(0x33, 0x33, 0x33).rgb());
    EXPECT_EQ(L::lookFor(true, true, false).face.rgb(), QColor(Qt::white).rgb());
    EXPECT_EQ(L::lookFor(true, true, false).text.rgb(), QColor(0x66, 0x66, 0x66).rgb());
    EXPECT_EQ(L::lookFor(false, true, true).face.rgb(), QColor(0xFA, 0xFA, 0xFA).rgb());
    EXPECT_EQ(L::lookFor(false, false, false).border.rgb(), QColor(0xE5, 0xE5, 0xE5).rgb());
    EXPECT_EQ(L::lookFor(false, false, false).text.rgb(), QColor(0x33, 0x33, 0x33).rgb());

    QALSelectBoxIcon icon(120, Qt::red, Qt::blue, "请选择", {"A"}, {}, "");
    EXPECT_EQ(icon.currentFace(), QColor(Qt::blue));
    EXPECT_EQ(icon.currentText().rgb(), QColor(0xE5, 0xE5, 0xE5).rgb());
    hover(&icon, true);
    EXPECT_EQ(icon.currentFace().rgb(), QColor(0x33, 0x33, 0x33).rgb());
    EXPECT_EQ(icon.currentText().rgb(), QColor(0xF5, 0xF5, 0xF5).rgb());
}

// A box that has the keyboard shows it on its face, each kind in its own
// light, and loses the mark with the keyboard.
TEST_F(Selects, ABoxThatHasTheKeyboardIsFramed)
{
    window.activateWindow();
    ASSERT_TRUE(testsupport::waitForWindowActive(&window));
    const struct {
        const char* what;
        QALSelectBoxBase* box;
        int edge; // the row of the face's top border
        QColor mark;
    } cases[] = {
        {"light box", place(new QALSelectScrollBox(200, "香蕉", {"苹果", "香蕉"}, {})), 0, QALColors::text},
        {"number box", place(new QALSelectScrollEditBox(40, 160, "1", {"1", "2"}, {}, {})), 0, QALColors::text},
        {"icon box",
         place(new QALSelectBoxIcon(120, QColor(0x4A, 0x55, 0x66), QColor(0x20, 0x28, 0x30), "A", {"A"}, {}, "")),
         int(QALBoxShadow::faceRect(QRect(0, 0, 120, 36)).top()), QALColors::border},
    };
    for (const auto& c : cases) {
        auto edge = [&] { return c.box->grab().toImage().pixelColor(c.box->width() / 2, c.edge).rgb(); };
        const QRgb rest = edge();
        c.box->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(c.box->hasFocus()) << c.what;
        EXPECT_EQ(edge(), c.mark.rgb()) << c.what;
        EXPECT_NE(edge(), rest) << c.what;
        c.box->clearFocus();
        EXPECT_EQ(edge(), rest) << c.what;
    }
}

TEST_F(Selects, EditBoxNumberInputReportsOnceAndCloses)
{
    window.activateWindow();
    ASSERT_TRUE(testsupport::waitForWindowActive(&window));
    QList<std::optional<double>> inputs;
    auto* box = place(
        new QALSelectScrollEditBox(40, 160, "1", {"1", "2"}, {}, [&](std::optional<double> v) { inputs << v; }));
    box->setAnchorMapper(std::make_shared<FakeZoom>(150));
    box->setInputUnit("°F");
    box->openNumberInput();
    ASSERT_TRUE(box->isOpen());
    EXPECT_EQ(popupGeometry(box->popup()), QRect(100, 140 + 22, 240, 40));
    auto* number = box->popup()->findChild<QALRowInputNumBox*>();
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->labelText()->text(), "请输入(°F)");
    QTest::keyClick(number->lineEdit(), Qt::Key_Return); // left empty
    flush();
    EXPECT_EQ(inputs.size(), 1);
    EXPECT_FALSE(inputs.value(0).has_value());
    EXPECT_FALSE(box->isOpen());

    box->openNumberInput();
    number = box->popup()->findChild<QALRowInputNumBox*>();
    number->lineEdit()->setFocus();
    QTest::keyClicks(number->lineEdit(), "-12.55");
    EXPECT_EQ(number->lineEdit()->text(), "-12.5"); // one decimal
    QTest::keyClick(number->lineEdit(), Qt::Key_Return);
    flush();
    ASSERT_EQ(inputs.size(), 2);
    EXPECT_DOUBLE_EQ(*inputs[1], -12.5);
}

TEST(Slider, ShowsAndReportsOnlyValuesInItsRange)
{
    QList<double> changed, ended;
    QALSliderOptions o;
    o.min = 0;
    o.max = 10;
    o.thumbRadius = 6;
    QALSliderWidget slider(
        25, [&](double v) { changed << v; }, [&](double v) { ended << v; }, o);
    slider.resize(212, 20);
    EXPECT_EQ(slider.value(), 10);
    EXPECT_DOUBLE_EQ(slider.thumbCentre().x(), 206);
    ControlsTest::drag(&slider, QPoint(106, 10), QPoint(500, 10));
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_DOUBLE_EQ(changed.first(), 5);
    for (double v : changed)
        EXPECT_TRUE(v >= 0 && v <= 10) << v;
    EXPECT_EQ(changed.last(), 10);
    EXPECT_EQ(ended, QList<double>{10});

    const QRectF track = QALCustomTrackShape::trackRect(QRectF(0, 0, 212, 20), 4, Qt::Horizontal);
    EXPECT_EQ(track, QRectF(0, 8, 212, 4)); // no inset for the thumb
    EXPECT_EQ(QALCustomTrackShape::trackRect(QRectF(0, 0, 100, 20), 0, Qt::Horizontal).height(), 1);
}

TEST(SliderButton, RoundsToHalvesAndLabelsItsScale)
{
    struct Case {
        double in;
        double out;
    } cases[] = {{12.74, 12.5}, {12.75, 13.0}, {12.25, 12.5}, {-0.25, -0.5}, {-12.74, -12.5}, {0.2, 0.0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(QALSliderButton::roundToHalf(c.in), c.out) << c.in;

    EXPECT_EQ(QALSliderButton::scaleLabels(-40, 120, "dB"), (QStringList{"120dB", "66dB", "13dB", "-40.0dB"}));
    EXPECT_EQ(QALSliderButton::scaleLabels(0.5, 40, "dB"), (QStringList{"40dB", "27dB", "14dB", "0.5dB"}));
    EXPECT_EQ(QALSliderButton::scaleLabels(10, 70, "dB"), (QStringList{"70dB", "50dB", "30dB", "10dB"}));
}

TEST_F(Selects, SliderButtonMovesInHalvesAndHandsOverWhatItShows)
{
    Observable<double> level(3);
    QList<double> ended;
    QALSliderButton::Options o;
    o.min = 0;
    o.max = 100;
    o.decimals = 1;
    auto* button = place(new QALSliderButton(
        &level, [&](double v) { ended << v; }, o));
    button->setAnchorMapper(std::make_shared<FakeZoom>(100));
    EXPECT_EQ(button->levelText(), "3.0dB");
    button->openPopup();
    QALSliderWidget* slider = button->popupSlider();
    ASSERT_NE(slider, nullptr);
    ASSERT_GT(slider->height(), 100);
    // A point whose value is 12.74.
    const double r = slider->options().thumbRadius;
    const double y = slider->height() - r - (slider->height() - 2 * r) * 0.1274;
    const QPoint at(slider->width() / 2, int(std::round(y)));
    ControlsTest::drag(slider, at, at);
    const double raw = slider->value();
    ASSERT_NEAR(raw, 12.74, 0.5);
    EXPECT_DOUBLE_EQ(level.get(), QALSliderButton::roundToHalf(raw));
    EXPECT_EQ(button->levelText(), QString::number(level.get(), 'f', 1) + "dB");
    EXPECT_EQ(ended, QList<double>{level.get()});

    level.set(50);
    EXPECT_DOUBLE_EQ(slider->value(), 50); // the slider follows the level
}

TEST_F(Selects, DefaultMapperCarriesAnAnchorThroughAScaledView)
{
    // The report's case: pages are proxied widgets in a view scaled by the
    // area's fit times the zoom.
    auto* view = new QGraphicsView(&window);
    view->setGeometry(0, 0, 1000, 700);
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* scene = new QGraphicsScene(view);
    scene->setSceneRect(0, 0, 600, 400);
    view->setScene(scene);
    auto* page = new QWidget;
    page->resize(600, 400);
    auto* box = new QALSelectScrollBox(120, "A", {"A", "B"}, {}, true, false, 4, page);
    box->move(100, 40);
    scene->addWidget(page);
    view->show();
    flush();

    // The pop-up follows the scale the box is drawn at, whatever the zoom
    // setting says: as wide as the drawn box, from its left edge, 2 px under
    // its drawn bottom edge, with rows at its scale.
    const struct {
        double zoom;
        double viewScale;
        QPoint drawnAt;
        QRect popup;
    } cases[] = {
        {150, 1.5, {150, 60}, QRect(150, 60 + 60 + 2, 180, 120)}, // fitted at 1
        {100, 0.75, {75, 30}, QRect(75, 30 + 30 + 2, 90, 60)},     // fitted at 0.75
        {200, 1.5, {150, 60}, QRect(150, 60 + 60 + 2, 180, 120)}, // fitted at 0.75
    };
    QALDefaultAnchorMapper mapper;
    for (const auto& c : cases) {
        QALConfig::setZoom(c.zoom);
        view->setTransform(QTransform::fromScale(c.viewScale, c.viewScale));
        flush();
        EXPECT_EQ(mapper.topLeftIn(box, &window), c.drawnAt) << c.zoom << " x " << c.viewScale;
        EXPECT_DOUBLE_EQ(mapper.zoomPercentOf(box), 100 * c.viewScale);
        box->openPopup();
        ASSERT_NE(box->popup(), nullptr);
        EXPECT_EQ(popupGeometry(box->popup()), c.popup) << c.zoom << " x " << c.viewScale;
        QALOverlay::removeGroup("QALAttachedPopup");
        flush();
        EXPECT_TRUE(testsupport::waitFor([&] { return !box->isOpen(); }));
    }
    QALConfig::setZoom(100);
}

// A list narrower than its items elides them inside their rows, each with
// the whole item as its tip, rather than cutting them at the list's edge.
TEST_F(Selects, LongItemsAreElidedInsideTheList)
{
    const QString item = QStringLiteral("Gray scale and more");
    for (const bool dark : {true, false}) {
        QALSelectBoxBase* box = dark ? static_cast<QALSelectBoxBase*>(
                                           place(new QALSelectBoxIcon(60, Qt::gray, Qt::black, "A", {"A", item}, {}, "")))
                                     : place(new QALSelectScrollBox(60, "A", {"A", item}, {}, true, false));
        box->setAnchorMapper(std::make_shared<FakeZoom>(50));
        box->openPopup();
        auto* list = qobject_cast<QALSelectListPopup*>(box->popup());
        ASSERT_NE(list, nullptr);
        auto* row = qobject_cast<QALElevatedButton*>(list->row(1));
        ASSERT_NE(row, nullptr);
        EXPECT_LE(row->width(), list->widget()->width()) << dark;
        EXPECT_TRUE(row->isElided()) << dark;
        row->grab();
        EXPECT_EQ(row->toolTip(), item) << dark;
        EXPECT_TRUE(qobject_cast<QALElevatedButton*>(list->row(0))->toolTip().isEmpty()) << dark;
        QALOverlay::removeGroup("QALAttachedPopup");
        flush();
        delete box;
    }
}

TEST_F(Selects, EditBoxTellsASingleTapFromADoubleTap)
{
    QApplication::setDoubleClickInterval(40);
    auto* box = place(new QALSelectScrollEditBox(40, 160, "1", {"1", "2"}, {}, {}));
    box->setAnchorMapper(std::make_shared<FakeZoom>(100));
    click(box);
    EXPECT_FALSE(box->isOpen()); // waits for a possible second tap
    TRY_ASSERT_TRUE(box->isOpen());
    EXPECT_NE(qobject_cast<QALSelectListPopup*>(box->popup()), nullptr);
    box->popupHandle().close();
    TRY_ASSERT_TRUE(!box->isOpen());

    QTest::mouseClick(box, Qt::LeftButton);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(10, 10), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &dbl);
    ASSERT_TRUE(box->isOpen());
    EXPECT_EQ(box->popup()->objectName(), "numberInput");
    testsupport::stillAfter(std::chrono::milliseconds(80)); // the single tap's timer was stopped: no list on top
    EXPECT_EQ(QALOverlay::groupSize("QALAttachedPopup"), 1);
    QApplication::setDoubleClickInterval(400);
}

TEST_F(Selects, ABoxThatGoesTakesItsPopupWithIt)
{
    auto* box = place(new QALSelectScrollBox(120, "A", {"A", "B"}, {}));
    box->setAnchorMapper(std::make_shared<FakeZoom>(100));
    box->openPopup();
    ASSERT_EQ(QALOverlay::groupSize("QALAttachedPopup"), 1);
    delete box;
    flush();
    EXPECT_EQ(QALOverlay::groupSize("QALAttachedPopup"), 0);
}

// A select box too narrow for its item shows it cut, with the whole item as
// its tool tip.
TEST_F(Selects, CutItemShowsItsWholeTextAsToolTip)
{
    const QString item = QStringLiteral("Резьбовое соединение");
    QALSelectScrollBox box(100, item, {item, "A"}, {}, false, true, 4, &window);
    box.show();
    box.grab();
    EXPECT_EQ(box.toolTip(), item);
    box.setValue("A");
    box.grab();
    EXPECT_EQ(box.toolTip(), QString());
}

// On the report canvas a control sits in a graphics proxy, which does not
// draw graphics effects: a control carrying one vanishes. The dark boxes are
// drawn, face and shadow, at every zoom of the view.
// On a page drawn at a scale that does not divide a pixel evenly, at any
// place of the page under a pixel, a list opens at least as wide as its box
// is drawn, from its drawn left edge.
TEST_F(Selects, ListsAreAsWideAsTheirBoxIsDrawnAtEveryScaleAndPlace)
{
    auto* view = new QGraphicsView(&window);
    view->setGeometry(0, 0, 1200, 700);
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* scene = new QGraphicsScene(view);
    scene->setSceneRect(0, 0, 600, 300);
    view->setScene(scene);
    auto* page = new QWidget;
    page->resize(600, 300);
    auto* icon = new QALSelectBoxIcon(87, Qt::gray, QColor(0x02, 0x0D, 0x1F), "A", {"A", "B"}, {}, "", page);
    icon->move(37, 20);
    auto* light = new QALSelectScrollBox(123, "A", {"A", "B"}, {}, true, false, 4, page);
    light->move(211, 20);
    QGraphicsProxyWidget* proxy = scene->addWidget(page);
    view->show();
    flush();
    int opened = 0;
    for (double scale : {0.5 * 0.9137, 0.9137, 2 * 0.9137, 2 * 1.0071}) {
        view->setTransform(QTransform::fromScale(scale, scale));
        for (int tenth = 0; tenth < 10; ++tenth) {
            proxy->setPos(tenth / 10.0, 0);
            flush();
            for (QALSelectBoxBase* box : std::initializer_list<QALSelectBoxBase*>{icon, light}) {
                // As the user sees it: the box's corners on the view's pixels.
                const QRect drawn = view->mapFromScene(proxy->mapToScene(QRectF(box->pos(), box->size())))
                                        .boundingRect()
                                        .translated(view->viewport()->mapTo(&window, QPoint(0, 0)));
                box->openPopup();
                ASSERT_NE(box->popup(), nullptr);
                const QRect list = popupGeometry(box->popup());
                const std::string what = std::string(box->metaObject()->className()) + " at " + std::to_string(scale)
                                         + ", " + std::to_string(tenth) + "/10 px";
                EXPECT_GE(list.width(), drawn.width() - 1) << what << ": drawn " << drawn.width() - 1;
                EXPECT_NEAR(list.left(), drawn.left(), 1) << what;
                QALOverlay::removeGroup("QALAttachedPopup");
                flush();
                ++opened;
            }
        }
    }
    EXPECT_EQ(opened, 80);
}

TEST_F(Selects, DarkBoxesAreDrawnInsideAGraphicsProxyAtEveryZoom)
{
    const QColor face(0x02, 0x0D, 0x1F);
    const QColor page(0xF5, 0xF5, 0xF5);
    Observable<double> level(12.5);
    QALSliderButton::Options o;
    o.width = 160;
    o.backgroundColour = face;
    const std::function<QWidget*()> makers[] = {
        [&] { return new QALSelectBoxIcon(160, Qt::gray, face, "A", {"A", "B"}, {}, ""); },
        [&] { return new QALSliderButton(&level, {}, o); },
    };
    for (const auto& make : makers) {
        for (double scale : {0.5, 1.0, 2.0}) {
            QGraphicsScene scene;
            scene.setBackgroundBrush(page);
            QWidget* box = make();
            EXPECT_EQ(box->graphicsEffect(), nullptr) << box->metaObject()->className();
            QGraphicsProxyWidget* proxy = scene.addWidget(box);
            proxy->setPos(20, 20);
            QGraphicsView view(&scene, &window);
            view.setSceneRect(0, 0, 400, 100);
            view.resize(int(400 * scale) + 4, int(100 * scale) + 4);
            view.scale(scale, scale);
            view.show();
            flush();
            const QImage shot = view.viewport()->grab().toImage();
            const QRect area = view.mapFromScene(proxy->sceneBoundingRect()).boundingRect();
            int faceDots = 0, shadowDots = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    faceDots += qGray(c.rgb()) < 40;
                    shadowDots += c != page && qGray(c.rgb()) > 150;
                }
            }
            EXPECT_GT(faceDots, area.width() * area.height() / 3)
                << box->metaObject()->className() << " at " << scale;
            EXPECT_GT(shadowDots, 0) << box->metaObject()->className() << " at " << scale;
            delete proxy;
        }
    }
}
