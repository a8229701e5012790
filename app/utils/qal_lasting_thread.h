#pragma once

#include <QString>
#include <QThread>

// A thread with an event loop of its own, started at once and never
// destroyed: a thread held inside a media sink cannot be joined, and a sink
// may still be waiting on one at exit.
inline QThread* qalLastingThread(const QString& name)
{
    auto* thread = new QThread;
    thread->setObjectName(name);
    thread->start();
    return thread;
}
