#pragma once

#include "qal_test_points_p.h"

#include <atomic>
#include <latch>
#include <thread>

// Runs `call(object)` on a thread of its own and deletes `object` while that
// call is held at its InsideCall test point; the call goes on once the
// destructor has started. A destructor that does not wait for the call lets
// the sanitizers see it free what the call still uses.
template <class T, class Call>
void destroyWhileInside(std::atomic<void (*)(QALTestPoint)>& hook, T* object, Call call)
{
    static std::latch* inside = nullptr;
    static std::latch* destroying = nullptr;
    std::latch insideLatch(1), destroyingLatch(1);
    inside = &insideLatch;
    destroying = &destroyingLatch;
    hook.store(+[](QALTestPoint point) {
        if (point == QALTestPoint::InsideCall) {
            inside->count_down();
            destroying->wait();
        } else {
            destroying->count_down();
        }
    });
    std::thread caller([&] { call(object); });
    inside->wait();
    delete object;
    caller.join();
    hook.store(nullptr);
}
