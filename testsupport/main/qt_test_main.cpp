#include "app/app_entry.h"

#include <QApplication>
#include <QByteArray>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "testsupport/loop_gap.h"
#include "testsupport/watchdog.h"

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

// A test that holds the window's thread fails at once, with the test's name
// and where that thread stands, instead of sitting until CTest's time-out.
// The window's thread shows it is alive by a timer (any event loop, nested
// ones too, runs it) and by each test's start and end. A test's own work on
// that thread under a testsupport::WatchdogPause is not counted. The bound
// follows the build and the gate's processors (testsupport::runWatchdogBoundMs).
constexpr const char* kBoundVariable = "TARVIK_TEST_WATCHDOG_MS"; // 0: no watchdog
constexpr const char* kStretchVariable = "TARVIK_TEST_TIMEOUT_PERCENT"; // set by test.sh
constexpr int kStackSignal = SIGUSR2;


long long nowMs()
{
    return testsupport::WatchdogClock::nowMs();
}

std::atomic<long long>& aliveAt = testsupport::watchdogClock().aliveAtMs;
std::atomic<bool> stackWritten{false};

void writeText(const char* text)
{
    const std::size_t length = std::strlen(text);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(STDERR_FILENO, text + done, length - done);
        if (n <= 0)
            return;
        done += std::size_t(n);
    }
}

// Runs on the window's thread, interrupted wherever it stands: only calls
// that are safe there (backtrace was called once before, so that its library
// is loaded and it allocates nothing here).
void writeStack(int)
{
    void* frames[128];
    const int count = backtrace(frames, 128);
    writeText("[watchdog] stack of the window's thread:\n");
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    writeText("[watchdog] end of the stack\n");
    stackWritten.store(true);
}

class Watchdog : public ::testing::EmptyTestEventListener {
public:
    explicit Watchdog(long long boundMs) : m_boundMs(boundMs), m_window(pthread_self())
    {
        void* warm[4];
        backtrace(warm, 4);
        struct sigaction action {};
        action.sa_handler = writeStack;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(kStackSignal, &action, nullptr);

        testsupport::watchdogClock().window.store(std::this_thread::get_id());
        aliveAt.store(nowMs());
        m_beat.setInterval(50);
        QObject::connect(&m_beat, &QTimer::timeout, [] { aliveAt.store(nowMs()); });
        m_beat.start();
        m_thread = std::thread([this] { watch(); });
    }

    ~Watchdog() override
    {
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void OnTestStart(const ::testing::TestInfo& test) override
    {
        aliveAt.store(nowMs());
        const std::lock_guard<std::mutex> lock(m_lock);
        m_test = std::string(test.test_suite_name()) + "." + test.name();
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        aliveAt.store(nowMs());
        const std::lock_guard<std::mutex> lock(m_lock);
        m_test = "(between tests)";
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        const auto step = std::chrono::milliseconds(std::clamp(m_boundMs / 10, 10LL, 500LL));
        while (!m_wake.wait_for(lock, step, [this] { return m_stop; })) {
            if (testsupport::watchdogClock().paused.load() > 0)
                continue;
            const long long held = nowMs() - aliveAt.load();
            if (held > m_boundMs)
                fire(held, runningTest());
        }
    }

    // GoogleTest's own record (read under its lock) names the test also in a
    // death test's child, where the listeners hear nothing.
    std::string runningTest() const
    {
        if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info())
            return std::string(test->test_suite_name()) + "." + test->name();
        return m_test;
    }

    [[noreturn]] void fire(long long held, const std::string& test)
    {
        std::fflush(nullptr);
        const std::string head = "\n[watchdog] FAILED: " + test + ": the window's thread has not come back for "
                                 + std::to_string(held) + " ms (bound " + std::to_string(m_boundMs) + " ms, "
                                 + kBoundVariable + ")\n";
        writeText(head.c_str());
        pthread_kill(m_window, kStackSignal);
        // A sanitizer may hold the signal until the thread reaches a call it
        // watches: the failure does not wait for it for long.
        for (int i = 0; i < 300 && !stackWritten.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!stackWritten.load())
            writeText("[watchdog] the window's thread did not take the signal: no stack\n");
        writeText(("[watchdog] " + test + " failed: the window's thread was held\n").c_str());
        _exit(3);
    }

    const long long m_boundMs;
    const pthread_t m_window;
    QTimer m_beat;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::string m_test = "(before the first test)";
};

long long watchdogBoundMs()
{
    return testsupport::runWatchdogBoundMs(qgetenv(kBoundVariable), qgetenv(kStretchVariable));
}

} // namespace

int main(int argc, char** argv)
{
    // Headless unless a run asks for a display of its own (the X runs).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tests (and the programs they start) never touch the user's own settings.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    // Nor its data folder: logs and the work directory live there.
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    // Nor the machine's JACK database, which GStreamer's automatic audio sink
    // opens when no other sink answers: every process of the machine shares
    // its lock, and one killed while holding it (a test given up by its
    // watchdog) leaves every later opening waiting for ever.
    QByteArray ranks = qgetenv("GST_PLUGIN_FEATURE_RANK");
    if (!ranks.contains("jackaudiosink"))
        qputenv("GST_PLUGIN_FEATURE_RANK", ranks + (ranks.isEmpty() ? "" : ",") + "jackaudiosink:NONE");
    // On a display, the screen's scale as the program sets it, by the
    // program's own call. The headless screen tells 100 DPI, a scale of 1.04
    // that stands for no screen: headless runs draw one pixel a unit.
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
        appUseScreenScale();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Listed only: nothing runs that could hang.
    Watchdog* watchdog = nullptr;
    if (const long long bound = watchdogBoundMs(); bound > 0 && !::testing::GTEST_FLAG(list_tests)) {
        watchdog = new Watchdog(bound);
        ::testing::UnitTest::GetInstance()->listeners().Append(watchdog);
    }
    const int result = RUN_ALL_TESTS();
    if (watchdog)
        delete ::testing::UnitTest::GetInstance()->listeners().Release(watchdog);
    // A run whose filter matches no test has checked nothing: say so.
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    if (result == 0 && !::testing::GTEST_FLAG(list_tests) && run.total_test_count() > 0 && run.test_to_run_count() == 0) {
        std::fprintf(stderr, "no test matches the filter \"%s\"\n", ::testing::GTEST_FLAG(filter).c_str());
        return 1;
    }
    return result;
}
