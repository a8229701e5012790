#include "utils/qal_logger.h"

#include <gtest/gtest.h>

TEST(Logger, EventHasCallSiteTimeAndMessageLines)
{
    const QStringList lines = QALLoggerManager::formatEvent(QALLogLevel::info, "a\nb", std::source_location::current());
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].contains("#1   "));
    EXPECT_TRUE(lines[2].startsWith("\x1b[38;5;12m"));
    EXPECT_TRUE(lines[3].endsWith("b\x1b[0m"));
}
