#pragma once

#include "app/app_export.h"
#include "utils/qal_step_runner.h"

#include <QRect>
#include <QVector>

#include <optional>

class QMainWindow;

// The start-up of the application module, from the hooks to the version page.
class APP_EXPORT QALStartUp {
public:
    // The initialisation chain, step by step, with its progress values.
    static QVector<QALStepRunner::Step> steps();

    // Runs the chain with `pauseMs` between steps; at its end the loading
    // status turns false (which opens the version page) and `onDone` runs.
    static void doSthWhileStartApp(QALStepRunner* runner, std::function<void()> onDone = {});
    static void doSthWhileStartApp(QALStepRunner* runner, QVector<QALStepRunner::Step> chain,
                                   std::function<void()> onDone);

    // Builds the root of the window: the page stack with the loading screen,
    // and the initial services.
    static void buildRoot(QMainWindow* window);

    // What runs once the window is ready: size, place and title, then the
    // window is shown; the watcher that opens the version page, and the
    // initialisation chain (steps() unless `chain` is given).
    static void onWindowReady(QMainWindow* window, int pauseMs = 300,
                              std::optional<QVector<QALStepRunner::Step>> chain = std::nullopt);

    // A window's place and size in logical units (96 DPI is scale 1; Qt's
    // scaling draws them at the screen's), kept within the screen's
    // `available` room (logical, when known): a screen smaller than `size`
    // at its scale takes a window of its room.
    static QRect windowGeometry(QPoint origin, QSize size, const QRect& available);
    // The main window's size, and its least size where the screen has room
    // for it, in logical units.
    static constexpr int kWindowWidth = 1280;
    static constexpr int kWindowHeight = 720;

    // Registers the services that are created on their first lookup.
    static void allControllerBinding();

    // Applies the language choice (or the system's language).
    static void applyLanguage();
};
