/*
 * Routes setting reads and writes to one process-wide backend. Both accessors fetch it through
 * backend(), which fills the shared slot on demand, and turn a std::exception into a log entry
 * plus an empty optional or false. An absent value is reported to the caller the same way as a
 * failed read.
 */
#include "utils/registry/qal_windows_registry.h"

#include "utils/qal_logger.h"
#include "utils/registry/qal_qsettings_backend.h"

namespace {

std::shared_ptr<QALSettingsBackend>& current()
{
    static std::shared_ptr<QALSettingsBackend> backend;
    return backend;
}

} // namespace

QALSettingsBackend& QALWindowsRegistry::backend()
{
    auto& b = current();
    // An empty slot means the native store, so setting null makes the next access build a new one.
    if (!b)
        b = std::make_shared<QALQSettingsBackend>();
    return *b;
}

// The previous backend is destroyed here unless someone else shares it, so don't keep a reference
// from backend() across this call.
void QALWindowsRegistry::setBackend(std::shared_ptr<QALSettingsBackend> backend) { current() = std::move(backend); }

std::optional<QString> QALWindowsRegistry::readRegistryString(const QString& name)
{
    try {
        auto value = backend().read(name);
        if (!value)
            // Every value is absent on a first run; that is no error.
            QALLoggerManager::debug(QStringLiteral("注册表值不存在: %1, %2").arg(backend().location(), name));
        return value;
    } catch (const std::exception& e) {
        QALLoggerManager::error(QStringLiteral("读取注册表值失败: ") + QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

bool QALWindowsRegistry::writeToRegistry(const QString& value, const QString& name)
{
    try {
        if (!backend().write(value, name)) {
            QALLoggerManager::error(QStringLiteral("写入注册表值失败: %1, %2").arg(backend().location(), name));
            return false;
        }
        QALLoggerManager::info(QStringLiteral("写入注册表值成功: 0   %1   %2").arg(name, value));
        return true;
    } catch (const std::exception& e) {
        QALLoggerManager::error(QStringLiteral("写入注册表值失败: ") + QString::fromUtf8(e.what()));
    }
    return false;
}
