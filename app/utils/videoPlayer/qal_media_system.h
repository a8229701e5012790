#pragma once

#include "app/app_export.h"

#include <QObject>

#include <atomic>

// Qt Multimedia starts GStreamer with the first player it makes. On a new
// account (no plugin registry yet), and whenever the plugins changed, that
// start scans every plugin in child processes: seconds, more on a slow
// machine. It is made once on the media thread; a player on the window's
// thread is made only after it.
class APP_EXPORT QALMediaSystem : public QObject {
    Q_OBJECT
public:
    // Lives on the window's thread; call it there.
    static QALMediaSystem* instance();

    // Starts the media system on the media thread, once; returns at once.
    void start();
    bool isReady() const { return m_ready.load(std::memory_order_acquire); }

signals:
    // Told once, on the window's thread.
    void ready();

private:
    QALMediaSystem() = default;
    bool m_started = false;
    std::atomic<bool> m_ready{false};
};
