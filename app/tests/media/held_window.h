#pragma once

#include <QString>
#include "testsupport/test_pace.h"
#include <QtGlobal>

#include <atomic>
#include <chrono>

// A window's thread held past the video sink's waits. Qt's video sink starts
// its surface through the surface's thread, waits a second for it, then says
// so and fails the stream ("Internal data stream error").
namespace held_window {

inline std::atomic<int>& sinkGaveUp()
{
    static std::atomic<int> times{0};
    return times;
}

inline QtMessageHandler& previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

// Told on the sink's streaming thread.
inline void watchTheSink(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QStringLiteral("Failed to start video surface")))
        ++sinkGaveUp();
    if (QtMessageHandler before = previousHandler())
        before(type, context, message);
}

// Holds the calling (window's) thread for `held`; answers how often the video
// sink gave up waiting for its surface's thread meanwhile. `sinkSays`, when
// given, is said as the sink would say it (in Qt's messages) as the hold begins.
inline int holdFor(std::chrono::milliseconds held, const char* sinkSays = nullptr)
{
    sinkGaveUp() = 0;
    previousHandler() = qInstallMessageHandler(watchTheSink);
    if (sinkSays)
        qWarning("%s", sinkSays);
    testsupport::holdWindowThread(held);
    qInstallMessageHandler(previousHandler());
    return sinkGaveUp();
}

} // namespace held_window
