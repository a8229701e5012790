// Waits the checker refuses, one of each kind (not compiled).

TEST(Planted, Waits)
{
    ASSERT_TRUE(testsupport::waitFor([&] { return rows() == 2; }, 5000));
    TRY_ASSERT_EQ(ready, 2, testsupport::buildBoundMs(5000));
    TRY_ASSERT_TRUE(shown,
                    int(testsupport::hangBoundMs() * 4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, testsupport::hangBoundMs()));
    testsupport::spin(300);
    QTest::qWait(80);
    ASSERT_TRUE(process.waitForFinished(-1));
    ASSERT_TRUE(testsupport::waitFor(ready, testsupport::buildBound().times(3)));
    constexpr testsupport::WaitBound kNoReason = testsupport::buildBound().times(2);
}
