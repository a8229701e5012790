/*
 * Follows the device password from the settings backend through QALConfig into an HTTP device and
 * back, with an in-memory backend in place of the real store. Loading takes the stored value, and
 * a change made after registerWorker() reaches both the backend and the live device.
 */
#include "network_fixture.h"

#include "cfg/qal_config.h"
#include "cfg/qal_config_registry.h"
#include "network_device/qal_http_device.h"
#include "network_device/qal_network_controller.h"
#include "utils/registry/qal_memory_settings_backend.h"
#include "utils/registry/qal_windows_registry.h"

#include <gtest/gtest.h>

namespace {

class DevicePassword : public ::testing::Test {
protected:
    DevicePassword() { QALWindowsRegistry::setBackend(backend); }
    ~DevicePassword() override
    {
        // Watchers go first, so restoring the default for later tests is not written to the
        // backend.
        qalUnregisterSettingWatchers();
        QALConfig::devicePassword().set(QStringLiteral("pinewalk"));
        QALWindowsRegistry::setBackend(nullptr);
    }
    std::shared_ptr<QALMemorySettingsBackend> backend = std::make_shared<QALMemorySettingsBackend>();
    LogCapture log;
};

} // namespace

TEST_F(DevicePassword, IsASettingThatNeverReachesTheLog)
{
    EXPECT_EQ(QALConfig::devicePassword().get(), "pinewalk");
    QALConfig::loadFromRegistry();
    EXPECT_EQ(QALConfig::devicePassword().get(), "pinewalk"); // absent: the default

    backend->values["DevicePassword"] = QStringLiteral("stored-secret");
    QALConfig::loadFromRegistry();
    EXPECT_EQ(QALConfig::devicePassword().get(), "stored-secret");

    QALConfig::registerWorker();
    QALNetworkController controller;
    QALHttpDevice device(&controller);
    EXPECT_EQ(device.devicePassword, "stored-secret");
    QALConfig::devicePassword().set(QStringLiteral("new-secret"));
    EXPECT_EQ(backend->values["DevicePassword"], "new-secret");
    EXPECT_EQ(device.devicePassword, "new-secret");

    // Both test passwords contain "secret", so one search covers them; the log may name the
    // setting but not its value.
    EXPECT_TRUE(logFreeOf(log, QStringLiteral("secret")));
    EXPECT_TRUE(log.contains("devicePassword 发生改变"));
}
