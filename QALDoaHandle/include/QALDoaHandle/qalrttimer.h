#pragma once

// Elapsed time and periodic pacing against the monotonic clock. The timer
// keeps the next deadline, one interval after the moment it was last reset.

#include "QALDoaHandle/qal_doa_handle_export.h"

#include <ctime>

class QALDOAHANDLE_EXPORT QALRtTimer {
public:
    explicit QALRtTimer(unsigned long intervalUs);

    unsigned long intervalUs() const;
    // Takes effect at the next reset or wake.
    void setIntervalUs(unsigned long intervalUs);
    void reset();
    // Milliseconds since the last reset (or wake), the interval counted in whole milliseconds.
    float timeMs();
    // Sleeps until the deadline and moves it on; false, without sleeping, when
    // the deadline had passed (the schedule then restarts from now).
    bool sleepToNextTime();

    static void add_timespec(timespec* t, unsigned long ns);

private:
    timespec m_next{};
    unsigned long m_intervalUs = 0;
};

QALDOAHANDLE_EXPORT bool operator<(const timespec& a, const timespec& b);
QALDOAHANDLE_EXPORT bool operator>(const timespec& a, const timespec& b);
QALDOAHANDLE_EXPORT bool operator==(const timespec& a, const timespec& b);
// Milliseconds, not a timespec.
QALDOAHANDLE_EXPORT float operator-(const timespec& a, const timespec& b);
QALDOAHANDLE_EXPORT float operator+(const timespec& a, const timespec& b);
