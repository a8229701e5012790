#pragma once

#include "utils/picture/qal_picture_reader.h"
#include "testsupport/test_pace.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

// Every picture decode takes this long more, on whichever thread it runs.
// Counted: the decodes that ran on the window's thread, and the decodes
// elsewhere, started once the window is watched, that the window's thread
// waited out (its event loop did not turn once while they ran). Counts, not times: a busy
// machine slows both sides alike.
class SlowDecodes {
public:
    explicit SlowDecodes(int ms)
    {
        QALPictureReader::setDecodeHookForTesting([ms, state = m_state] {
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                ++state->onWindow;
                testsupport::slowWork(std::chrono::milliseconds(ms));
                return;
            }
            const bool watched = state->watching.load();
            const quint64 turnsBefore = state->turns.load();
            testsupport::slowWork(std::chrono::milliseconds(ms));
            if (watched && state->turns.load() == turnsBefore)
                ++state->waitedOut;
        });
    }
    ~SlowDecodes() { QALPictureReader::setDecodeHookForTesting({}); }
    SlowDecodes(const SlowDecodes&) = delete;
    SlowDecodes& operator=(const SlowDecodes&) = delete;

    // From here on the window's event loop is watched (call on its thread).
    void watchTheWindow()
    {
        m_turn.setInterval(5);
        QObject::connect(&m_turn, &QTimer::timeout, [state = m_state] { ++state->turns; });
        m_turn.start();
        m_state->watching.store(true);
    }

    int onWindowsThread() const { return m_state->onWindow.load(); }
    int waitedOutByTheWindow() const { return m_state->waitedOut.load(); }

private:
    struct State {
        std::atomic<int> onWindow{0};
        std::atomic<int> waitedOut{0};
        std::atomic<quint64> turns{0};
        std::atomic<bool> watching{false};
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    QTimer m_turn;
};
