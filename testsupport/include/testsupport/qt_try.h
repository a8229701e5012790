#pragma once

#include "testsupport/qt_wait.h"

#include <QTest>

#include <gtest/gtest.h>

// QTest's QTRY_, QVERIFY and QCOMPARE report into QTestLib, which a GoogleTest
// run never reads: a wait that times out there passes in silence. These wait
// the same way (events and deferred deletes processed) and fail the test. The
// bound is the build's (testsupport::buildBound()) unless a named
// testsupport::WaitBound follows the condition.
#define TRY_ASSERT_TRUE(cond, ...)                                                                \
    ASSERT_TRUE(testsupport::detail::qtWaitFor([&] { return static_cast<bool>(cond); } __VA_OPT__(, ) __VA_ARGS__)) \
        << "waited for: " #cond

#define TRY_ASSERT_EQ(actual, expected, ...)                                                      \
    do {                                                                                          \
        (void)testsupport::detail::qtWaitFor([&] { return (actual) == (expected); } __VA_OPT__(, ) __VA_ARGS__); \
        ASSERT_EQ(actual, expected) << "after waiting for it";                                    \
    } while (0)

namespace testsupport {

namespace detail {
template <class Ready>
bool qtWaitFor(Ready ready, WaitBound bound = buildBound())
{
    return QTest::qWaitFor(ready, int(bound.ms()));
}
} // namespace detail

// QTest's waits for a window, with the build's bound in place of their own
// five seconds.
template <class Window>
bool waitForWindowExposed(Window* window, WaitBound bound = buildBound())
{
    return QTest::qWaitForWindowExposed(window, int(bound.ms()));
}
template <class Window>
bool waitForWindowActive(Window* window, WaitBound bound = buildBound())
{
    return QTest::qWaitForWindowActive(window, int(bound.ms()));
}

} // namespace testsupport
