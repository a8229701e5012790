#pragma once

#include "testsupport/loop_gap.h"

#include <QElapsedTimer>
#include <QString>
#include <QThread>
#include <QtGlobal>

#include <atomic>

// A window's thread held past the video sink's wait for it. Qt's video sink
// starts its surface through the window's thread, waits a second for it, then
// says so and fails the stream ("Internal data stream error").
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

// Holds the calling (window's) thread until the video sink has given up
// waiting for it `times` times; false when it did not within the bound.
inline bool holdUntilTheSinkGivesUp(int times = 1)
{
    sinkGaveUp() = 0;
    previousHandler() = qInstallMessageHandler(watchTheSink);
    QElapsedTimer clock;
    clock.start();
    while (sinkGaveUp() < times && clock.elapsed() < testsupport::buildBoundMs(10000))
        QThread::msleep(5);
    qInstallMessageHandler(previousHandler());
    return sinkGaveUp() >= times;
}

} // namespace held_window
