#pragma once

#include "../cfg/log_capture.h"

#include <QtTest/QTest>

#include <functional>
#include <optional>

// Runs an asynchronous operation to its callback (at most `ms`).
template <typename T>
std::optional<T> awaitResult(const std::function<void(std::function<void(T)>)>& start, int ms = 5000)
{
    std::optional<T> out;
    start([&out](T v) { out = std::move(v); });
    (void)QTest::qWaitFor([&out] { return out.has_value(); }, ms);
    return out;
}

// True when no captured log line holds `secret`.
inline bool logFreeOf(const LogCapture& log, const QString& secret)
{
    for (const QString& line : log.lines())
        if (line.contains(secret))
            return false;
    return true;
}
