#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace testsupport {

// What the test programs' watchdog (testsupport/main) reads: when the
// window's thread last showed it was alive, and whether the test's own work
// holds it now. One instance per program, shared by main and the tests.
struct WatchdogClock {
    static long long nowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    std::atomic<long long> aliveAtMs{nowMs()};
    std::atomic<int> paused{0};
    // The thread watched; set by the watchdog as it starts.
    std::atomic<std::thread::id> window{};
};

inline WatchdogClock& watchdogClock()
{
    static WatchdogClock clock;
    return clock;
}

// Held on the window's thread around a test's own work there (a grab for
// the tour's pictures, the checks on the widgets it grabbed): that time is
// the test's, not the program's, and the watchdog does not count it. The
// time the program held the window before and after still counts, summed,
// as if the pause had not been there. Nests. On another thread it pauses
// nothing: the window's thread may run the program meanwhile.
class WatchdogPause {
public:
    WatchdogPause() : m_active(watchdogClock().window.load() == std::this_thread::get_id())
    {
        if (!m_active)
            return;
        WatchdogClock& c = watchdogClock();
        m_heldBefore = WatchdogClock::nowMs() - c.aliveAtMs.load();
        c.paused.fetch_add(1);
    }
    ~WatchdogPause()
    {
        if (!m_active)
            return;
        WatchdogClock& c = watchdogClock();
        // A loop turn inside the pause fed the watchdog itself: keep the
        // later of the two, never a time to come.
        const long long resumed = WatchdogClock::nowMs() - m_heldBefore;
        c.aliveAtMs.store(std::max(c.aliveAtMs.load(), resumed));
        c.paused.fetch_sub(1);
    }
    WatchdogPause(const WatchdogPause&) = delete;
    WatchdogPause& operator=(const WatchdogPause&) = delete;

private:
    const bool m_active;
    long long m_heldBefore = 0;
};

} // namespace testsupport
