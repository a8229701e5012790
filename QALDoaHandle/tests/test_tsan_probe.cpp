// Built into the ThreadSanitizer tree only: proves that the project's
// suppressions drop Qt's own hand-offs, not every stack that a Qt thread runs.
// Run on its own: the death test's child starts from this process's state.

#if defined(TARVIK_TSAN_BUILD)

#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

int g_shared = 0;

class Writer : public QThread {
    void run() override { g_shared = 1; }
};

TEST(ThreadCheckerProbe, PlainRaceOnAQtThreadIsReported)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Writer writer;
            writer.start();
            g_shared = 2;
            writer.wait();
            std::printf("%d\n", g_shared); // read, so that neither write is dropped
        },
        // This race, not another one the child may inherit.
        "data race \\(pid[^)]*\\)[^=]*test_tsan_probe\\.cpp");
}

} // namespace

#endif
