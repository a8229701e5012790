/*
 * Keeps a periodic schedule on the monotonic clock, which changes of the wall time do not move.
 * m_next holds the coming deadline; sleepToNextTime() waits for it and moves it on by one
 * interval, so time spent working between calls does not add up as drift. A new interval applies
 * from the next time m_next is advanced or reset.
 */
#include "QALDoaHandle/qalrttimer.h"

#include <cerrno>

namespace {

constexpr unsigned long kNsPerSecond = 1000000000ul;

timespec now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

} // namespace

QALRtTimer::QALRtTimer(unsigned long intervalUs) : m_intervalUs(intervalUs)
{
    reset();
}

unsigned long QALRtTimer::intervalUs() const
{
    return m_intervalUs;
}

void QALRtTimer::setIntervalUs(unsigned long intervalUs)
{
    m_intervalUs = intervalUs;
}

// Nanoseconds are counted in 64 bits, so intervals above 4,294,967 us keep their length.
void QALRtTimer::add_timespec(timespec* t, unsigned long ns)
{
    // Adding 1.5 s to 0.8 s leaves 1,300,000,000 ns here, which the carry below turns into one
    // more second and 300,000,000 ns.
    t->tv_nsec += static_cast<long>(ns % kNsPerSecond);
    t->tv_sec += static_cast<time_t>(ns / kNsPerSecond);
    if (t->tv_nsec >= static_cast<long>(kNsPerSecond)) {
        t->tv_sec += t->tv_nsec / static_cast<long>(kNsPerSecond);
        t->tv_nsec %= static_cast<long>(kNsPerSecond);
    }
}

void QALRtTimer::reset()
{
    m_next = now();
    add_timespec(&m_next, m_intervalUs * 1000ul);
}

float QALRtTimer::timeMs()
{
    // Gives the time since the current period began: with a 20 ms interval and the deadline 15 ms
    // ahead, -15 + 20 = 5.
    const timespec t = now();
    return static_cast<float>(t.tv_sec - m_next.tv_sec) * 1000.0f
           + static_cast<float>(t.tv_nsec - m_next.tv_nsec) / 1000000.0f
           + static_cast<float>(m_intervalUs / 1000ul);
}

bool QALRtTimer::sleepToNextTime()
{
    const timespec t = now();
    // Too late: returns without sleeping and restarts the schedule from now, so missed periods are
    // not caught up in a burst.
    if (t > m_next) {
        m_next = t;
        add_timespec(&m_next, m_intervalUs * 1000ul);
        return false;
    }
    // A signal can end the sleep early. The deadline is absolute, so retrying does not lengthen
    // the wait.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &m_next, nullptr) == EINTR) {
    }
    add_timespec(&m_next, m_intervalUs * 1000ul);
    return true;
}

bool operator<(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool operator>(const timespec& a, const timespec& b)
{
    return b < a;
}

bool operator==(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

float operator-(const timespec& a, const timespec& b)
{
    return static_cast<float>(a.tv_sec - b.tv_sec) * 1000.0f + static_cast<float>(a.tv_nsec - b.tv_nsec) / 1000000.0f;
}

float operator+(const timespec& a, const timespec& b)
{
    return static_cast<float>(a.tv_sec + b.tv_sec) * 1000.0f + static_cast<float>(a.tv_nsec + b.tv_nsec) / 1000000.0f;
}
