// Waits the checker refuses, one of each kind (not compiled).

TEST(Planted, Waits)
{
    // The cases differ from the allowed ones in small ways, here a bare number as the bound.
    // Further down, kNoReason stands without the kind of comment that explains kBatchBound; a
    // comment directly above it would blur that difference.
    ASSERT_TRUE(testsupport::waitFor([&] { return rows() == 2; }, 5000));
    TRY_ASSERT_EQ(ready, 2, testsupport::buildBoundMs(5000));
    // Split over two lines, so the multiplied bound is not on the line that names the macro.
    TRY_ASSERT_TRUE(shown,
                    int(testsupport::hangBoundMs() * 4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, testsupport::hangBoundMs()));
    testsupport::spin(300);
    QTest::qWait(80);
    ASSERT_TRUE(process.waitForFinished(-1));
    ASSERT_TRUE(testsupport::waitFor(ready, testsupport::buildBound().times(3)));
    constexpr testsupport::WaitBound kNoReason = testsupport::buildBound().times(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QThread::msleep(20);
    usleep(20000);
    QTest::qSleep(100);
    ASSERT_TRUE(spy.wait(500));
    while (!done && clock.elapsed() < 60000)
        QCoreApplication::processEvents();
    // The allowed timers quit a loop with delay 0 or run a callback; this one quits the loop after
    // a fixed 300 ms.
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    pool.waitForDone(1000);
    changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return ready; });
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {}
    std::this_thread::sleep_until(start + std::chrono::seconds(1));
}
