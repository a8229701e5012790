#include "data/qal_data_controller.h"

#include "cfg/qal_config.h"
#include "utils/qal_constant.h"
#include "utils/qal_logger.h"
#include <QFileInfo>

QALDataController::QALDataController(QObject* parent) : QObject(parent) {}

QALDataController* QALDataController::initConfig()
{
    qalPrepareWorkDirectory();
    return this;
}

QALDataControllerV0::QALDataControllerV0(QObject* parent) : QObject(parent) {}

QALDataControllerV0* QALDataControllerV0::initConfig()
{
    qalPrepareWorkDirectory();
    return this;
}

void qalPrepareWorkDirectory()
{
    if (QALConfig::workdirPath().get().isEmpty()) {
        const QString path = defaultWorkDirPath();
        QALConfig::workdirPath().set(path);
        QALLoggerManager::info(QStringLiteral("默认工作路径为空, 恢复默认路径为  ") + path);
    }
    const QString path = QALConfig::workdirPath().get();
    if (QFileInfo(path).isDir()) {
        QALLoggerManager::info(QStringLiteral("工作路径存在, 清除  ") + path);
        if (isOwnedDirectory(path) && !clearOwnedDirectory(path)) {
            QALLoggerManager::error(QStringLiteral("清理工作区失败  ") + path);
            return;
        }
    }
    if (!createOwnedDirectory(path)) {
        QALLoggerManager::error(QStringLiteral("清理工作区失败  ") + path);
        return;
    }
    QALLoggerManager::info(QStringLiteral("创建空的工作路径  ") + path);
}
