#include "utils/qal_logger.h"

#include <gtest/gtest.h>

namespace {
// Player logs are chatty; the tests assert behaviour, not log lines.
class QuietLog : public ::testing::Environment {
public:
    void SetUp() override { QALLoggerManager::setConsoleSink([](const QString&) {}); }
};
const auto* const quietLog = ::testing::AddGlobalTestEnvironment(new QuietLog);
} // namespace
