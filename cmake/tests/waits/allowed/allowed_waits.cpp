// Waits the checker lets pass (not compiled).

// A batch of a hundred measurements imported, each decoded in turn.
constexpr testsupport::WaitBound kBatchBound = testsupport::buildBound().times(4);

TEST(Allowed, Waits)
{
    ASSERT_TRUE(testsupport::waitFor([&] { return rows() == 2 && text() == "5000"; }));
    ASSERT_TRUE(testsupport::waitFor([&] { return imported; }, kBatchBound));
    TRY_ASSERT_EQ(ready, 2);
    TRY_ASSERT_TRUE(cells(3, 4) == "1.5", kBatchBound);
    ASSERT_TRUE(testsupport::waitForWindowExposed(&window));
    ASSERT_TRUE(process.waitForFinished(testsupport::hangBoundMs()));
    // Time for a retry that must not come.
    EXPECT_TRUE(testsupport::holdsFor(std::chrono::milliseconds(400), [&] { return tries == 1; }));
    testsupport::stillAfter(std::chrono::milliseconds(100)); // QTest::qWait(100) in a comment
    const QUrl url("http://127.0.0.1:80/"); waitForTable(handles[0]);
    writer.wait();
    ASSERT_TRUE(finished.wait(testsupport::hangBoundMs()));
    EXPECT_TRUE(done.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
    released.wait(lock, [&] { return open == 2; });
    QTimer::singleShot(150, [&] { cancel(); });
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    pool.waitForDone();
    for (int n = 0; clock.elapsed() < kWriting.count(); ++n) {}
    std::this_thread::sleep_for(pause); // paces the planted sender
}
