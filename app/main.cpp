#include "app/app_entry.h"

#include "utils/qal_logger.h"

#include <QMainWindow>

#include <exception>
#include <typeinfo>

QALGuardedApplication::QALGuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool QALGuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        QALLoggerManager::error(QStringLiteral("Uncaught Zone Error: \\%1\\n类型: \\%2")
                                    .arg(QString::fromUtf8(e.what()), QString::fromUtf8(typeid(e).name())));
    } catch (...) {
        QALLoggerManager::error(QStringLiteral("Uncaught Zone Error: \\unknown"));
    }
    return false;
}

bool appMain(QMainWindow* window, int* exitCode)
{
    if (exitCode)
        *exitCode = 0;
    QALLoggerManager::info(QStringLiteral(" ======== 启动应用 ======== "));
    window->show();
    return true;
}
