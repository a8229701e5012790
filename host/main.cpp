#include "app/app_entry.h"

#include <QMainWindow>

int main(int argc, char** argv)
{
    appIgnoreFileSizeSignal();
    QALGuardedApplication application(argc, argv);
    // The window stays hidden until the application has set it up and
    // shows it.
    const std::unique_ptr<QMainWindow> window = appCreateMainWindow();
    int exitCode = 0;
    if (!appMain(window.get(), &exitCode))
        return exitCode;
    return application.exec();
}
