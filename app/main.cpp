/*
 * Provides what the host calls at start: the scale settings, an application that reports
 * exceptions escaping from event handlers, the hidden main window, and appMain(). appMain() sets
 * up signal and error handling first, then finds out whether this process is the primary instance.
 * The primary builds the window's contents and queues the step that shows it; another instance
 * returns at once. A later activation request arrives as a signal and brings the existing window
 * to the front.
 */
#include "app/app_entry.h"

#include "qal_start_up.h"
#include "utils/qal_error_guard.h"
#include "utils/qal_logger.h"
#include "utils/qal_single_instance.h"
#include "utils/videoPlayer/qal_qt_media_backend.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>

#include <clocale>
#include <csignal>
#include <exception>
#include <typeinfo>

void appUseScreenScale()
{
    // Qt lays every window out in logical units and draws them at the
    // screen's scale, fractional ones (150 %) as they are.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

namespace {

// Before the application is made, as Qt requires.
int& screenScaleFirst(int& argc)
{
    appUseScreenScale();
    return argc;
}

} // namespace

// The argument of the base class is evaluated before QApplication's constructor runs, which is why
// the scale settings hang on argc. The body runs after that constructor, which on Unix takes the
// locale from the environment, so the numeric locale has to be set back here and not earlier.
QALGuardedApplication::QALGuardedApplication(int& argc, char** argv) : QApplication(screenScaleFirst(argc), argv)
{
    setApplicationName(QStringLiteral("Tarvik"));
    setOrganizationName(QStringLiteral("VELMORA"));
    setApplicationVersion(QStringLiteral(TARVIK_VERSION));
    // Files are parsed in the C locale; display formatting goes through QLocale.
    std::setlocale(LC_NUMERIC, "C");
    QALErrorGuard::install();
}

bool QALGuardedApplication::notify(QObject* receiver, QEvent* event)
{
    // An exception must not unwind through Qt's event loop, so it ends here. The event then counts
    // as not handled.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        QALErrorGuard::reportZoneError(QString::fromUtf8(e.what()), QString::fromUtf8(typeid(e).name()));
    } catch (...) {
        QALErrorGuard::reportZoneError(QStringLiteral("unknown error"), QStringLiteral("unknown"));
    }
    return false;
}

namespace {

void raiseWindow(QMainWindow* window)
{
    QALLoggerManager::info(QStringLiteral(" ======== 激活已有窗口 ======== "));
    // show() alone would leave a minimized window minimized.
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

QRect appWindowGeometry(QPoint origin, QSize size)
{
    // No screen contains an origin that lies outside the desktop; the primary screen's room is
    // used then. Without any screen the rectangle is returned as requested.
    QScreen* screen = QGuiApplication::screenAt(origin);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect(origin, size);
    return QALStartUp::windowGeometry(origin, size, screen->availableGeometry());
}

std::unique_ptr<QMainWindow> appCreateMainWindow()
{
    auto window = std::make_unique<QMainWindow>(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window->setWindowTitle(QStringLiteral("ANALYSIS"));
    window->setGeometry(
        appWindowGeometry(QPoint(10, 10), QSize(QALStartUp::kWindowWidth, QALStartUp::kWindowHeight)));
    return window;
}

void appIgnoreFileSizeSignal()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

bool appMain(QMainWindow* window, int* exitCode)
{
    if (exitCode)
        *exitCode = 0;
    appIgnoreFileSizeSignal();
    QALErrorGuard::install();
    QALQtVideoBackend::listenToTheSink();
    try {
        QALLoggerManager::info(QStringLiteral(" ======== 启动应用 ======== "));
        auto* instance = new QALSingleInstance(QALSingleInstance::defaultKey(), QALSingleInstance::defaultLockDir(),
                                               window);
        const bool primary = instance->tryBecomePrimary();
        QALLoggerManager::info(QStringLiteral(" ======== 查找应用窗口 %1 ======== ").arg(primary ? 0 : 1));
        // The exit code is still 0 here, so a second start ends as a success.
        if (!primary) {
            QALLoggerManager::info(QStringLiteral(" ======== 激活已有窗口 1 ======== "));
            return false;
        }
        QObject::connect(instance, &QALSingleInstance::activateRequested, window, [window] { raiseWindow(window); });

        QALLoggerManager::info(QStringLiteral(" ======== 启动应用 ======== "));
        QALLoggerManager::info(QStringLiteral(" ======== 显示加载等待界面 ======== "));
        // The contents are built before the ready step, which the zero timer runs from the event
        // loop. With the window as context, the step is dropped if the window is destroyed first.
        QALStartUp::buildRoot(window);
        // The window stays hidden until it has its size, place and title:
        // the ready step shows it.
        QTimer::singleShot(0, window, [window] { QALStartUp::onWindowReady(window); });
    } catch (const std::exception& e) {
        QALErrorGuard::reportZoneError(QString::fromUtf8(e.what()), QString::fromUtf8(typeid(e).name()));
    }
    return true;
}
