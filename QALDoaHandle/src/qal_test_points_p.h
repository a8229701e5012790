#pragma once

#include <atomic>

// Test hooks, null in use. A test that must be inside a call while another
// thread destroys the object waits on these rather than sleeping: each class
// calls its hook with InsideCall while it holds its lock in the call, and with
// Destroying when its destructor starts, before it waits for that lock.
enum class QALTestPoint { InsideCall, Destroying };

extern std::atomic<void (*)(QALTestPoint)> qalPulseDetectionTestHook;
extern std::atomic<void (*)(QALTestPoint)> qalSuperHeterodyneTestHook;

inline void qalTestPoint(const std::atomic<void (*)(QALTestPoint)>& hook, QALTestPoint point)
{
    if (auto fn = hook.load(std::memory_order_acquire))
        fn(point);
}
