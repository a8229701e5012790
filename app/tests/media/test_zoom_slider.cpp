/*
 * Checks a zoom slider widget against a small store that records the values the widget asks for
 * and answers with the value it kept. Steps come from synthetic mouse events or from direct calls
 * such as tap(), and the tests compare the recorded calls. The store is declared before the
 * widget, so it is still there while the widget can call it.
 */
#include "widget/qal_setting_item_slider_widget.h"
#include "testsupport/qt_try.h"

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The settings store: clamps to 50..200 and gives the stored value back.
struct Store {
    double zoom;
    std::vector<double> calls;
    QALZoomSliderWidget::OnChanged setter()
    {
        return [this](double v) {
            // Recorded before the clamp, so calls shows what the widget asked for, not what was
            // kept.
            calls.push_back(v);
            zoom = std::clamp(v, 50.0, 200.0);
            return zoom;
        };
    }
};

void press(QWidget* w, QEvent::Type type)
{
    // On a release the last set of buttons is empty, because Qt gives the state after the event.
    QMouseEvent e(type, QPointF(16, 16), Qt::LeftButton, type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

TEST(ZoomSlider, StepTable)
{
    struct Case {
        double from;
        int direction;
        std::optional<double> to;
    };
    // Steps are 10, cut at 50 and 200: 195 up gives 200, not 205. At a bound, or with direction
    // -1, there is no step.
    const Case cases[] = {{195, 1, 200}, {200, 1, std::nullopt}, {100, 1, 110}, {55, 0, 50},
                          {50, 0, std::nullopt}, {57, 1, 67},  {67, 0, 57},   {199.5, 1, 200},
                          {100, -1, std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(QALZoomSliderWidget::stepFrom(c.from, c.direction), c.to) << c.from << " " << c.direction;
}

TEST(ZoomSlider, TapStepsFromTheStoredValue)
{
    Store store{195, {}};
    QALZoomSliderWidget w(QStringLiteral("195%"), store.setter(), 195);
    press(w.zoomInButton(), QEvent::MouseButtonPress);
    press(w.zoomInButton(), QEvent::MouseButtonRelease);
    EXPECT_EQ(store.calls, std::vector<double>{200});
    EXPECT_EQ(w.direction(), 1);
    w.tap(1);
    EXPECT_EQ(store.calls.size(), 1u);
    w.tap(0);
    // 200 - 10: counted from the stored 200, not from the initial 195, which would give 185.
    EXPECT_EQ(store.calls.back(), 190);
    EXPECT_FALSE(w.isRepeating());
}

TEST(ZoomSlider, HeldButtonRepeatsWithOneTimerUntilReleased)
{
    Store store{100, {}};
    QALZoomSliderWidget w(QStringLiteral("100%"), store.setter(), 100, nullptr, 30, 20);
    press(w.zoomInButton(), QEvent::MouseButtonPress);
    TRY_ASSERT_TRUE(w.isRepeating());
    // Recognising the long press makes no step by itself.
    EXPECT_TRUE(store.calls.empty() || store.calls.front() == 110);
    w.longPressStart(1); // a second start keeps the one timer
    TRY_ASSERT_EQ(store.zoom, 200.0);
    const std::vector<double> expected{110, 120, 130, 140, 150, 160, 170, 180, 190, 200};
    EXPECT_EQ(store.calls, expected);
    testsupport::stillAfter(std::chrono::milliseconds(60));
    EXPECT_EQ(store.calls.size(), expected.size()); // at the bound nothing more
    press(w.zoomInButton(), QEvent::MouseButtonRelease);
    EXPECT_FALSE(w.isRepeating());

    // Destroyed while held: the timer goes with it.
    auto held = std::make_unique<QALZoomSliderWidget>(QString(), store.setter(), 100, nullptr, 30, 20);
    held->longPressStart(0);
    EXPECT_TRUE(held->isRepeating());
    held.reset();
    // Leaves a timer that outlived the widget time to fire.
    testsupport::stillAfter(std::chrono::milliseconds(50));
}

TEST(ZoomSlider, SliderReportsWhileDragging)
{
    Store store{100, {}};
    QALZoomSliderWidget w(QStringLiteral("100%"), store.setter(), 100);
    // Emits the signal a drag would send, without moving the handle.
    emit w.slider()->sliderMoved(57);
    EXPECT_EQ(store.calls, std::vector<double>{57});
    w.tap(1);
    EXPECT_EQ(store.calls.back(), 67);
    w.tap(0);
    EXPECT_EQ(store.calls.back(), 57);
    w.setValue(150);
    EXPECT_EQ(w.slider()->value(), 150);
    // setValue() moves the handle but reports nothing, so the count stays at three.
    EXPECT_EQ(store.calls.size(), 3u);
}
