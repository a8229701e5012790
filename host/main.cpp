#include "app/app_entry.h"

#include <QMainWindow>

int main(int argc, char** argv)
{
    QALGuardedApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("ANALYSIS"));
    int exitCode = 0;
    if (!appMain(&window, &exitCode))
        return exitCode;
    return application.exec();
}
