#include "controls_fixture.h"

#include <optional>

namespace {

// A pop-up content that asks its own handle as it goes, as a dialog that
// holds its closer does.
struct AskingContent : QWidget {
    QALOverlayHandle handle;
    std::function<void(bool)> seen;
    ~AskingContent() override
    {
        seen(handle.isOpen());
        handle.close();
    }
};

using OverlayLifetime = ControlsTest;

TEST_F(OverlayLifetime, AnEntryDestroyedOutrightIsClosedForItsGoingContent)
{
    auto* content = new AskingContent;
    std::optional<bool> openWhileGoing;
    content->seen = [&](bool open) { openWhileGoing = open; };
    int removed = 0;
    const QALOverlayHandle handle = QALOverlay::show("going", content, QALOverlayOptions{}, [&] { ++removed; });
    content->handle = handle;
    ASSERT_TRUE(handle.isOpen());
    // As when the window goes with its layer, without a close first.
    delete handle.entry();
    ASSERT_TRUE(openWhileGoing.has_value());
    EXPECT_FALSE(*openWhileGoing);
    EXPECT_EQ(removed, 1);
    EXPECT_FALSE(handle.isOpen());
    EXPECT_FALSE(QALOverlay::hasGroup("going"));
}

} // namespace
