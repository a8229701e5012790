#pragma once

#include "qaldoalog_p.h"

#include <exception>
#include <utility>

// Every C export runs its body through this guard: nothing may be thrown
// across the C boundary, so an exception becomes the neutral result and a line
// in the library's log.
namespace qalc {

template <typename R, typename F>
R guarded(const char* function, R neutral, F&& body) noexcept
{
    try {
        return std::forward<F>(body)();
    } catch (const std::exception& e) {
        try {
            qCWarning(lcDoaHandle) << function << "failed:" << e.what();
        } catch (...) {
        }
    } catch (...) {
        try {
            qCWarning(lcDoaHandle) << function << "failed with an unknown exception";
        } catch (...) {
        }
    }
    return neutral;
}

template <typename F>
void guardedVoid(const char* function, F&& body) noexcept
{
    guarded(function, 0, [&] {
        std::forward<F>(body)();
        return 0;
    });
}

} // namespace qalc
