#pragma once

// Qt hands work and results between threads under locks of its own (the
// thread pool's queue, posted events, a future's call-outs). Qt is not built
// with ThreadSanitizer, which therefore sees no order between what one thread
// wrote before such a hand-off and what the other reads after it. A
// QALHandOff tells it: made or sent on the giving thread, taken on the
// receiving one. Outside that build it is empty and costs nothing.

#if defined(TARVIK_TSAN_BUILD)

#include <sanitizer/tsan_interface.h>

#include <memory>

class QALHandOff {
public:
    QALHandOff() { send(); }
    // What this thread has written so far is seen by the next thread to take.
    void send() const { __tsan_release(m_at.get()); }
    void take() const { __tsan_acquire(m_at.get()); }

private:
    std::shared_ptr<char> m_at = std::make_shared<char>();
};

#else

class QALHandOff {
public:
    void send() const {}
    void take() const {}
};

#endif
