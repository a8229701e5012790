#include "app/app_entry.h"

#include <QMainWindow>

int main(int argc, char** argv)
{
    appIgnoreFileSizeSignal();
    QALGuardedApplication application(argc, argv);
    // No system frame: the application draws its own title bar. The window
    // stays hidden until the application has set it up and shows it.
    QMainWindow window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setWindowTitle(QStringLiteral("ANALYSIS"));
    // Logical units: Qt draws them at the screen's scale.
    window.setGeometry(appWindowGeometry(QPoint(10, 10), QSize(1280, 720)));
    int exitCode = 0;
    if (!appMain(&window, &exitCode))
        return exitCode;
    return application.exec();
}
