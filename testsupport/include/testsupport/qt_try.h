#pragma once

#include <QTest>

#include <gtest/gtest.h>

// QTest's QTRY_, QVERIFY and QCOMPARE report into QTestLib, which a GoogleTest
// run never reads: a wait that times out there passes in silence. These wait
// the same way (events and deferred deletes processed) and fail the test.
#define TRY_ASSERT_TRUE(cond, ms)                                                                 \
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(cond); }, (ms)))                   \
        << "waited " << (ms) << " ms for: " #cond

#define TRY_ASSERT_EQ(actual, expected, ms)                                                       \
    do {                                                                                          \
        (void)QTest::qWaitFor([&] { return (actual) == (expected); }, (ms));                           \
        ASSERT_EQ(actual, expected) << "after waiting " << (ms) << " ms";                         \
    } while (0)
