#include "fake_library.h"
#include "record_fixture.h"

#include "../cfg/log_capture.h"
#include "pages/workpage/report/card/qal_sound_max_db_select_box.h"
#include "utils/widget/qal_select_scroll_box.h"
#include "testsupport/qt_wait.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

namespace {

QList<fpoint2d> peaksOf(std::initializer_list<double> levels)
{
    QList<fpoint2d> out;
    for (double db : levels)
        out << peakAt(db);
    return out;
}

// A gas record with the given peaks; the fake's leak is the fed level, so
// each rate is level x coefficient.
std::unique_ptr<QALDataImageV1> gasRecord(RecordFolder& f, std::initializer_list<double> levels,
                                          const QByteArray& extra = "")
{
    auto r = f.record(R"({"scenarioMode":2,"threshold":60.0,"gasLeakageBaseCoefficient":1.0,"distance":2.5,)"
                      R"("gasPressure":600.0,"gasLeakyType":2,"multiPointsEnable":true)" + extra + "}");
    EXPECT_TRUE(r->loadInfo());
    r->doaPeaksList.update([&](QList<fpoint2d>& l) { l = peaksOf(levels); });
    return r;
}

} // namespace

TEST(GasLeak, CoefficientAndFeedValues)
{
    LogCapture log;
    FakeLibrary fake;
    fake.leakOf = [](float) { return 2.0f; };
    struct Case {
        double base, compensation, coefficient;
    } cases[] = {{0, 0, 22.25}, {1.5, 0.2, 1.7}, {0, 0.5, 22.75}};
    for (const Case& c : cases) {
        RecordFolder f;
        auto r = gasRecord(f, {70});
        r->gasLeakageBaseCoefficient = c.base;
        r->gasLeakageCompensationCoefficient = c.compensation;
        r->recalculateGasLeak();
        ASSERT_EQ(r->doaLeakageList().size(), 1);
        EXPECT_NEAR(r->doaLeakageList()[0], 2.0 * c.coefficient, 1e-6);
    }
    EXPECT_EQ(fake.modes.back(), 2);
    EXPECT_FLOAT_EQ(fake.distances.back(), 2.5f);
    EXPECT_FLOAT_EQ(fake.pressures.back(), 600.0f);
    EXPECT_NEAR(fake.levels.back(), 70.0f, 1e-3);

    RecordFolder f;
    auto r = gasRecord(f, {});
    r->doaPeaksList.update([](QList<fpoint2d>& l) { l = {fpoint2d{0.0f, 1, 1}}; });
    r->recalculateGasLeak();
    EXPECT_FLOAT_EQ(fake.levels.back(), -28.5f);
}

TEST(GasLeak, QualifyingRatesAndPointCount)
{
    LogCapture log;
    FakeLibrary fake;
    using M = QALScenarioMultiPointType;
    struct Case {
        M points;
        bool focus, outside;
        std::initializer_list<double> levels;
        double expected;
    } cases[] = {
        {M::one, false, false, {70, 65, 50, 68}, 70},
        {M::two, false, false, {70, 65, 50, 68}, 135},
        {M::five, false, false, {70, 65, 50, 68}, 135},
        {M::unlimit, false, false, {70, 65, 50, 68}, 70},
        {M::three, true, false, {70, 65, 64, 63}, 70},
        {M::three, true, true, {70, 65, 64, 63, 62}, 262},
        {M::two, false, false, {50, 70}, 0},
        {M::unlimit, false, false, {}, 0},
    };
    for (const Case& c : cases) {
        RecordFolder f;
        auto r = gasRecord(f, c.levels);
        r->multiPoints.set(c.points);
        r->focusMode.set(c.focus);
        r->focusOutSideShowEnable.set(c.outside);
        r->focusWindowRadius.set(600); // every peak inside the circle
        r->recalculateGasLeak();
        EXPECT_EQ(r->doaLeakageList().size(), int(c.levels.size()));
        EXPECT_NEAR(r->gasLeakage(), c.expected, 1e-3) << qalEnumName(c.points).toStdString() << c.focus << c.outside;
    }
    // With the outside hidden, a first peak outside the circle counts for
    // nothing: the total is the leak of the one labelled, inside it.
    RecordFolder f;
    auto r = gasRecord(f, {70, 65, 64});
    r->doaPeaksList.update([](QList<fpoint2d>& l) { l[1].row = 32, l[1].col = 24; });
    r->multiPoints.set(M::three);
    r->focusMode.set(true);
    r->focusWindowRadius.set(100);
    r->recalculateGasLeak();
    EXPECT_NEAR(r->gasLeakage(), 65, 1e-3);
}

TEST(GasLeak, WatchedInputsRecompute)
{
    LogCapture log;
    FakeLibrary fake;
    RecordFolder f;
    auto r = gasRecord(f, {70, 65});
    r->multiPoints.set(QALScenarioMultiPointType::two);
    EXPECT_NEAR(r->gasLeakage(), 135, 1e-3);
    r->threshold.set(66);
    EXPECT_NEAR(r->gasLeakage(), 70, 1e-3);
    r->distance.set(4);
    EXPECT_FLOAT_EQ(fake.distances.back(), 4.0f);
    r->gasLeakyType.set(QALScenarioSceneGasLeakyType::welding);
    EXPECT_EQ(fake.modes.back(), 3);
}

// The peaks the report labels follow every input of the rule that picks them:
// a change of any one moves the peaks the card's box lists and, for the
// settings, the gas total (the frame's peaks reach the total whole, where a
// render or a load takes them).
TEST(GasLeak, EachInputOfThePeaksRuleMovesTheTotalAndTheLabels)
{
    LogCapture log;
    FakeLibrary fake;
    using M = QALScenarioMultiPointType;
    using Record = QALDataImageV1;
    // 70 dB far outside a circle of 100 px, 65 dB 60 px from its centre, 62 dB.
    const QList<fpoint2d> peaks = {peakAt(70, 1, 1), peakAt(65, 36, 24), peakAt(62, 60, 40)};
    struct Case {
        const char* input;
        bool focus, outside;
        int radius;
        std::function<void(Record&)> change;
        int labelsAfter;
        std::optional<double> totalAfter;
    };
    const Case cases[] = {
        {"peaks", false, false, 100, [](Record& r) { r.doaPeaksList.update([](auto& l) { l.removeLast(); }); }, 2, {}},
        {"threshold", false, false, 100, [](Record& r) { r.threshold.set(66); }, 1, 70},
        {"point count", false, false, 100, [](Record& r) { r.multiPoints.set(M::one); }, 1, 70},
        {"focus circle", false, false, 100, [](Record& r) { r.focusMode.set(true); }, 1, 65},
        {"radius", true, false, 50, [](Record& r) { r.focusWindowRadius.set(100); }, 1, 65},
        {"outside shown", true, false, 100, [](Record& r) { r.focusOutSideShowEnable.set(true); }, 3, 197},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        RecordFolder f;
        auto r = gasRecord(f, {});
        r->doaPeaksList.update([&](QList<fpoint2d>& l) { l = peaks; });
        r->multiPoints.set(M::three);
        r->focusMode.set(c.focus);
        r->focusOutSideShowEnable.set(c.outside);
        r->focusWindowRadius.set(c.radius);
        r->recalculateGasLeak();
        const double totalBefore = r->gasLeakage();
        QALSoundMaxDbSelectBox box(120, 30, r.get());
        ASSERT_NE(box.box()->items().size(), c.labelsAfter) << "the change moves no label";

        c.change(*r);
        EXPECT_EQ(box.box()->items().size(), c.labelsAfter);
        if (c.totalAfter) {
            ASSERT_GT(std::abs(totalBefore - *c.totalAfter), 1.0) << "the change moves no total";
            EXPECT_NEAR(r->gasLeakage(), *c.totalAfter, 1e-3);
        }
    }
}

TEST(GasLeak, NoRateWithoutAReadyTable)
{
    LogCapture log;
    FakeLibrary fake;
    {
        // No estimator at all: outputs stay.
        RecordFolder f;
        auto r = gasRecord(f, {70}, R"(,"gasLeakage":5.0)");
        void* handle = std::exchange(QALConfig::gasLeakHandle(), nullptr);
        r->recalculateGasLeak();
        QALConfig::gasLeakHandle() = handle;
        EXPECT_EQ(r->gasLeakage(), 5.0);
        EXPECT_TRUE(log.contains(QStringLiteral("气体泄漏句柄为空")));
    }
    // A rate left in the estimator by another record must not become this
    // record's rate while the table is still loading.
    fake.lastLeak = 999.0f;
    fake.tableEntries = -1;
    RecordFolder f;
    auto r = gasRecord(f, {70}, R"(,"gasLeakage":5.0)");
    r->recalculateGasLeak();
    EXPECT_EQ(r->gasLeakage(), 5.0);
    EXPECT_TRUE(r->doaLeakageList().isEmpty());
    EXPECT_TRUE(fake.levels.empty());
    EXPECT_FALSE(r->isModified);

    fake.tableEntries = 100;
    EXPECT_TRUE(testsupport::waitFor([&] { return std::abs(r->gasLeakage() - 70) < 1e-3; }))
        << "no rate once the table is ready: " << r->gasLeakage();
    EXPECT_EQ(r->doaLeakageList().size(), 1);

    // A table that failed to load gives no rate either, and no retries.
    fake.tableEntries = 0;
    const size_t fed = fake.levels.size();
    r->gasLeakage.set(5.0);
    r->recalculateGasLeak();
    // Time for a retry that must not come.
    testsupport::stillAfter(std::chrono::milliseconds(400));
    EXPECT_EQ(r->gasLeakage(), 5.0);
    EXPECT_EQ(fake.levels.size(), fed);
}

TEST(GasLeak, ClearedRecordStopsWaitingForTheTable)
{
    LogCapture log;
    FakeLibrary fake;
    fake.tableEntries = -1;
    RecordFolder f;
    auto r = gasRecord(f, {70});
    r->recalculateGasLeak();
    r->clearMemory();
    fake.tableEntries = 100;
    // Time for a rate that must not be asked.
    testsupport::stillAfter(std::chrono::milliseconds(500));
    EXPECT_TRUE(fake.levels.empty());
}

TEST(GasCost, WorkedExamples)
{
    LogCapture log;
    FakeLibrary fake;
    const QList<QALGasConfig> savedConfigs = QALConfig::gasConfigList().get();
    const double savedHours = QALConfig::workHour().get();
    QALConfig::workHour().set(8760);

    QList<QALGasConfig> configs = QALGasConfig::defaults();
    configs[int(QALScenarioSceneGasType::n2)].gasPrice = 0.2;
    configs[int(QALScenarioSceneGasType::air)].gasSpecificPower = 6;
    configs[int(QALScenarioSceneGasType::air)].gasPrice = 0.0;
    configs[int(QALScenarioSceneGasType::air)].gasEnergyCost = 0.1;
    configs[int(QALScenarioSceneGasType::air)].gasCo2Coefficient = 0.5;
    QALConfig::gasConfigList().set(configs);

    RecordFolder f;
    auto r = gasRecord(f, {});
    r->gasType.set(QALScenarioSceneGasType::n2);
    r->gasPressure.set(600);
    r->gasLeakage.set(100);
    r->recalculateCost();
    const double ls = 100 * 701.325 / 101.325;
    EXPECT_NEAR(ls, 692.154, 1e-3);
    EXPECT_NEAR(r->economicLoss(), 0.0036 * ls * 0.2 * 8760, 1e-9);
    EXPECT_EQ(r->electricityConsumption(), 0.0);
    EXPECT_EQ(r->co2Emission(), 0.0);

    r->gasType.set(QALScenarioSceneGasType::air); // the watcher recomputes
    const double e = 100 * 5.9999999999999995e-05 * 6 * 8760;
    EXPECT_NEAR(e, 315.36, 1e-9);
    EXPECT_DOUBLE_EQ(r->electricityConsumption(), e);
    EXPECT_DOUBLE_EQ(r->economicLoss(), 0.1 * e);
    EXPECT_DOUBLE_EQ(r->co2Emission(), 0.5 * e);

    // The yearly hours are a setting: a change recomputes.
    QALConfig::workHour().set(4380);
    EXPECT_DOUBLE_EQ(r->electricityConsumption(), e / 2);

    // A gas past the settings list uses the record's own values.
    QALConfig::gasConfigList().set(configs.mid(0, 2));
    r->gasType.set(QALScenarioSceneGasType::vacuum);
    r->gasSpecificPower.set(2);
    r->gasEnergyCost.set(1);
    r->gasCo2Coefficient.set(1);
    r->gasPrice.set(0);
    EXPECT_DOUBLE_EQ(r->electricityConsumption(), 100 * 5.9999999999999995e-05 * 2 * 4380);

    // Outside the gas scene nothing changes.
    const double loss = r->economicLoss();
    r->scenarioMode.set(QALScenarioSceneModeType::base);
    r->gasLeakage.set(1);
    r->recalculateCost();
    EXPECT_EQ(r->economicLoss(), loss);

    QALConfig::gasConfigList().set(savedConfigs);
    QALConfig::workHour().set(savedHours);
}
