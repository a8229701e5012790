#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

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
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // A run whose filter matches no test has checked nothing: say so.
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    if (result == 0 && !::testing::GTEST_FLAG(list_tests) && run.total_test_count() > 0 && run.test_to_run_count() == 0) {
        std::fprintf(stderr, "no test matches the filter \"%s\"\n", ::testing::GTEST_FLAG(filter).c_str());
        return 1;
    }
    return result;
}
