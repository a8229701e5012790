/*
 * Checks the plain functions behind a report card: which peak stays selected, how readings become
 * text, where the crop lies and which names are accepted. Several tests run a table of inputs and
 * expected results through one function, so a new case is usually one more row. The tests share no
 * state; the name checks also need a file in a temporary folder.
 */
#include "pages/workpage/report/card/qal_report_card_logic.h"

#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

using namespace qal_card;

TEST(CardLogic, PointChoiceKeepsAValidPeak)
{
    struct Case {
        int index;
        bool focus, outside;
        int available, selected;
        int want;
        bool enabled;
    };
    // The selection is cut to the smaller of the point limit and the available peaks, but not
    // below 1: selected 3 with limit five and two peaks gives 2.
    const Case cases[] = {
        {5, false, false, 0, 3, 1, false}, // unlimit
        {1, false, false, 4, 3, 2, true},  // two
        {4, false, false, 2, 3, 2, true},  // five, two peaks
        {0, false, false, 0, 1, 1, true},  // no peak: stays 1, never 0
        {2, true, true, 6, 4, 4, true},    // three + outside allows 4
        {2, true, true, 6, 5, 4, true},
    };
    for (const Case& c : cases) {
        const PointChoice got = choosePoints(c.index, c.focus, c.outside, c.available, c.selected);
        EXPECT_EQ(got.selectedPointIndex, c.want) << c.index << " " << c.selected;
        EXPECT_EQ(got.multiPointsEnable, c.enabled);
    }
}

TEST(CardLogic, ToolTexts)
{
    EXPECT_EQ(thresholdText(85.5), QStringLiteral("86dB"));
    EXPECT_EQ(dynamicRangeText(12.5), QStringLiteral("12.5dB"));
    EXPECT_EQ(frequencyText(20, 40), QStringLiteral("20.0K-40.0K"));
    EXPECT_EQ(pointsText(QALScenarioMultiPointType::three, false), QStringLiteral("无限制"));
    EXPECT_EQ(pointsText(QALScenarioMultiPointType::three, true), QStringLiteral("3"));
    EXPECT_DOUBLE_EQ(roundHalf(12.3), 12.5);
    // -0.75 lies midway between -0.5 and -1.0 and goes away from zero.
    EXPECT_DOUBLE_EQ(roundHalf(-0.75), -1.0);
    // Longitude comes first, a sign turns into a letter, and zero latitude counts as north.
    EXPECT_EQ(gpsText(-120.5, 0, 12.34), QStringLiteral("GPS : 120.500°W, 0.000°N, 12.3m"));
    EXPECT_EQ(gpsText(3, -4.25, 0), QStringLiteral("GPS : 3.000°E, 4.250°S, 0.0m"));
}

TEST(CardLogic, CropRectangles)
{
    struct Case {
        QALDeviceType device;
        int dji, width;
        QRectF want;
    };
    // Takes two corners, not a width and height: r(493, 0, 577, 30) is 84 wide and 30 high.
    const auto r = [](double l, double t, double rr, double b) { return QRectF(QPointF(l, t), QPointF(rr, b)); };
    const Case cases[] = {
        {QALDeviceType::drone, 89, 1024, r(493, 0, 577, 30)}, {QALDeviceType::drone, 0, 1024, r(493, 60, 577, 90)},
        {QALDeviceType::drone, 89, 800, r(305, 0, 369, 18)},  {QALDeviceType::drone, 0, 1280, r(617, 80, 721, 106)},
        {QALDeviceType::drone, 89, 960, r(926, 0, 1080, 46)}, {QALDeviceType::drone, 0, 1920, r(926, 119, 1080, 165)},
        {QALDeviceType::secondGeneration, 89, 1024, r(696, 57, 775, 72)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(calculateCropRect(c.device, c.dji, c.width), c.want) << c.width;
}

TEST(CardLogic, ShowNameFilter)
{
    QALShowNameFilter f;
    const std::pair<QString, QString> cases[] = {
        {"ab c/d", "abcd"},
        {"a:b*c?d\"e<f>g|h\\i", "abcdefghi"},
        {QString(40, 'x'), QString(30, 'x')},
        {"名称.1", "名称.1"},
    };
    for (auto [in, want] : cases) {
        QString s = in;
        // The cursor starts at the old end, so shortening the text must pull it back too: after 40
        // characters are cut to 30, position 40 is out of range.
        int pos = s.size();
        EXPECT_EQ(f.validate(s, pos), QValidator::Acceptable);
        EXPECT_EQ(s, want);
        EXPECT_LE(pos, s.size());
    }
}

TEST(CardLogic, ShowNameChecks)
{
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("taken.qdat"), "x");
    const QStringList others{"Other"};
    const QString folder = dir.path();
    EXPECT_EQ(showNameProblem("F", "F", others, folder, ".qdat"), QString());
    EXPECT_EQ(showNameProblem("New", "F", others, folder, ".qdat"), QString());
    // "other" differs from a used name only in case, "taken" meets the file on disk, and
    // "lpt9.txt" shows that an extension does not free a reserved Windows device name.
    for (const QString bad : {"", "   ", "other", "taken", "CON", "com1", "lpt9.txt", "name.", "a b"})
        EXPECT_FALSE(showNameProblem(bad, "F", others, folder, ".qdat").isEmpty()) << bad.toStdString();
}

TEST(CardLogic, TestTimeAndLimits)
{
    EXPECT_EQ(testTimeText("2024-05-06T07:08:09"), QStringLiteral("2024-05-06 07:08:09"));
    EXPECT_EQ(testTimeText("2024-05-06 07:08:09"), QStringLiteral("2024-05-06 07:08:09"));
    EXPECT_EQ(testTimeText("yesterday"), QStringLiteral("yesterday"));
    EXPECT_EQ(assetTextLimit("zh"), 15);
    EXPECT_EQ(assetTextLimit("ko"), 15);
    EXPECT_EQ(assetTextLimit("en"), 30);
}
