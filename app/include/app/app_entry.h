#pragma once

#include "app/app_export.h"

#include <QApplication>
#include <QRect>

#include <memory>

class QMainWindow;

// Qt's high-DPI scaling, with fractional factors passed through: every
// window is laid out in logical units and drawn at its screen's scale. Must
// run before the application is made; QALGuardedApplication calls it.
APP_EXPORT void appUseScreenScale();

// The application that the host creates: it logs every exception that
// escapes an event handler instead of letting it end the process. The
// screen's scale is Qt's (appUseScreenScale).
class APP_EXPORT QALGuardedApplication : public QApplication {
public:
    QALGuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// A write past the file size limit (ulimit -f) fails with EFBIG, which the
// writers report with its reason, instead of ending the process at once by
// SIGXFSZ. The host calls it before anything is written; the entry calls it
// as well, for a host that does not.
APP_EXPORT void appIgnoreFileSizeSignal();

// The application module's entry. The host has created the application and
// the main window (hidden). Returns true when the host should run the event
// loop; false with `exitCode` set when the process should end at once (for
// instance because another instance already runs and was raised).
APP_EXPORT bool appMain(QMainWindow* window, int* exitCode);

// Where the host creates the main window: `origin` and `size` in logical
// units (96 DPI is scale 1), kept within the room of the screen at
// `origin`; Qt draws them at that screen's scale.
APP_EXPORT QRect appWindowGeometry(QPoint origin, QSize size);

// The main window as the host creates it, hidden: no system frame (the
// application draws its own title bar), the title "ANALYSIS", at (10, 10)
// with the window's size in logical units, within its screen's room.
APP_EXPORT std::unique_ptr<QMainWindow> appCreateMainWindow();
