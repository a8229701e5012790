/*
 * Checks the zoom limits, the report date and the font family that goes with a language. The
 * settings are static and shared by the tests, so each zoom row sets its own start and the font
 * test puts the language back.
 */
#include "cfg/qal_config.h"
#include "utils/qal_language_type.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(Config, ZoomIsClampedAndIgnoresNonFiniteValues)
{
    struct Case {
        double start;
        double set;
        double expected;
    };
    const Case cases[] = {{100, 49.9, 50}, {100, 250, 200}, {100, 120, 120},
                          {100, std::numeric_limits<double>::quiet_NaN(), 100},
                          {100, std::numeric_limits<double>::infinity(), 100}};
    for (const Case& c : cases) {
        QALConfig::setZoom(c.start);
        // setZoom() returns the value now in force: 49.9 is raised to 50, 250 lowered to 200, and
        // NaN or infinity leaves the 100 from before.
        EXPECT_EQ(QALConfig::setZoom(c.set), c.expected) << c.set;
        EXPECT_EQ(QALConfig::getZoom(), c.expected);
    }
    QALConfig::setZoom(52);
    // 52 - 5 would be 47, so a relative step stops at the lower limit too.
    EXPECT_EQ(QALConfig::addZoom(-5), 50);
}

TEST(Config, ReportDateIsFixedAtFirstRead)
{
    const QString first = QALConfig::reportDateStr().get();
    EXPECT_EQ(first.size(), QString("yyyy-MM-dd HH:mm:ss").size());
    EXPECT_EQ(QALConfig::reportDateStr().get(), first);
}

TEST(Config, FontFamilyFollowsTheLanguageChoice)
{
    const QALLanguageType saved = QALConfig::language().get();
    QALConfig::language().set(QALLanguageType::chineseSimplified);
    EXPECT_EQ(QALConfig::localeFontFamily(), "OPPOSans-R");
    QALConfig::language().set(QALLanguageType::korean);
    EXPECT_EQ(QALConfig::localeFontFamily(), "NanumGothic");
    QALConfig::language().set(QALLanguageType::useSystem);
    EXPECT_EQ(QALConfig::localeFontFamily(), "");
    QALConfig::language().set(saved);
}

} // namespace
