#include "cards_fixture.h"

#include "pages/workpage/report/card/qal_sound_max_db_select_box.h"
#include "pages/workpage/report/card/testdata/qal_test_data_cards.h"

#include <gtest/gtest.h>

using namespace cards_test;

namespace {

struct ConfigGuard {
    ConfigGuard()
    {
        QALConfig::distanceUnit().set(QALDistanceUnitType::m);
        QALConfig::gasPressureUnit().set(QALLeakQPressureUnitType::kpa);
        QALConfig::gasLeakageUnit().set(QALLeakQLeakRateUnitType::milliliterPerSeconds);
    }
    ~ConfigGuard()
    {
        QALConfig::distanceUnit().set(QALDistanceUnitType::m);
        QALConfig::gasPressureUnit().set(QALLeakQPressureUnitType::kpa);
    }
};

} // namespace

TEST(TestDataRules, AcceptedValues)
{
    const auto id = [](double x) { return x; };
    struct Case {
        std::optional<double> typed;
        QALNumberLimits limits;
        std::optional<double> stored;
    };
    const Case cases[] = {
        {std::nullopt, {2, true, {}}, std::nullopt}, // empty or "-": keep the old value
        {12.5, {1, false, 0.0}, 12.5},
        {-3.0, {2, false, 0.0}, std::nullopt},
        {-50.0, {1, true, -101.325}, -50.0},
        {-101.325, {1, true, -101.325}, -101.325},
        {-102.0, {1, true, -101.325}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QALTestDataCardBase::acceptedValue(c.typed, c.limits, id), c.stored);
}

TEST(TestDataRules, Texts)
{
    EXPECT_EQ(QALTestDataText::perYear(0.0, QStringLiteral("kWh")), QStringLiteral("- kWh/年"));
    EXPECT_EQ(QALTestDataText::perYear(12.345, QStringLiteral("kg")), QStringLiteral("12.35 kg/年"));
    const auto air = QALScenarioSceneGasType::air;
    const auto mls = QALLeakQLeakRateUnitType::milliliterPerSeconds;
    EXPECT_EQ(QALTestDataText::leakRate(air, mls, 1500), QStringLiteral("1.50K mL/s"));
    EXPECT_EQ(QALTestDataText::leakRate(air, mls, 999.994), QStringLiteral("999.99 mL/s"));
}

TEST(TestDataCards, VoltageConvertsAndRefusesBadText)
{
    TempDir dir;
    auto r = recordV1(dir, QALScenarioSceneModeType::power);
    r->voltageUnit.set(QALVoltageUnitType::kV);
    r->voltage.set(10);
    QALImageV1PowerTestData card(*r);
    show(card);
    auto* input = numbers(card).at(0);
    EXPECT_EQ(shown(input), QStringLiteral("10.00"));

    r->voltageUnit.set(QALVoltageUnitType::V); // what the unit box does
    EXPECT_EQ(shown(input), QStringLiteral("10000.00"));
    EXPECT_DOUBLE_EQ(r->voltage(), 10.0);

    commit(input, QStringLiteral("2500"));
    EXPECT_DOUBLE_EQ(r->voltage(), 2.5);
    r->voltageUnit.set(QALVoltageUnitType::kV);
    EXPECT_EQ(shown(input), QStringLiteral("2.50"));

    // Clearing the field keeps the stored value; the validator keeps out a minus.
    commit(input, QString());
    EXPECT_DOUBLE_EQ(r->voltage(), 2.5);
    EXPECT_EQ(shown(input), QStringLiteral("2.50"));
    QString minus = QStringLiteral("-1");
    int pos = 2;
    EXPECT_EQ(input->lineEdit()->validator()->validate(minus, pos), QValidator::Invalid);
}

TEST(TestDataCards, DischargeTypeChoiceAndPercentBox)
{
    TempDir dir;
    auto r = recordV1(dir, QALScenarioSceneModeType::power);
    r->prpdData.set(QALPRPDDataType({}, 0, 0, 0, 0, 70, 10, 5));
    QALImageV1PowerTestData card(*r);
    show(card);
    auto* box = selects(card).at(2);
    EXPECT_EQ(box->currentItem(), qalLabel(QALScenarioScenePowerPRPDType::corona));
    EXPECT_EQ(valueText(values(card).last()), QStringLiteral("70.0%"));

    pick(box, 3);
    EXPECT_EQ(box->currentItem(), qalLabel(QALScenarioScenePowerPRPDType::suspension));
    EXPECT_DOUBLE_EQ(r->prpdData().percentSuspension, 70.0);
    EXPECT_DOUBLE_EQ(r->prpdData().percentCorona, 0.0);
}

TEST(TestDataCards, FirstGenerationPercentBoxOnlyForVideo)
{
    TempDir dir;
    auto photo = recordV0(dir, QALScenarioSceneModeType::power, QALDataFileType::image);
    auto video = recordV0(dir, QALScenarioSceneModeType::power, QALDataFileType::video);
    QALImageV0PowerTestData a(*photo), b(*video);
    // distance unit, sound pressure, then the percentage box for video only
    EXPECT_EQ(values(a).size(), 2);
    EXPECT_EQ(values(b).size(), 3);
}

TEST(TestDataCards, DistanceFollowsTheConfiguredUnit)
{
    ConfigGuard guard;
    TempDir dir;
    auto r = recordV0(dir, QALScenarioSceneModeType::gas);
    r->distance.set(3.0);
    QALImageV0GasTestData card(*r);
    show(card);
    auto* input = numbers(card).at(0);
    EXPECT_EQ(shown(input), QStringLiteral("3.0"));
    QALConfig::distanceUnit().set(QALDistanceUnitType::ft);
    EXPECT_EQ(shown(input), QString::number(QALScenarioTypeConvert::multipleConvert(
                                                QALDistanceUnitType::m, QALDistanceUnitType::ft, 3.0),
                                            'f', 1));
    EXPECT_EQ(valueText(values(card).at(0)), QStringLiteral("ft"));
    EXPECT_DOUBLE_EQ(r->distance(), 3.0);
}

TEST(TestDataCards, GasCardRefreshesAfterADistanceCommit)
{
    ConfigGuard guard;
    TempDir dir;
    auto r = recordV1(dir, QALScenarioSceneModeType::gas);
    // The record's own recomputation, reduced to a rule the test can read.
    auto sub = r->distance.watch([&r](double d) {
        r->gasLeakage.set(d * 1000);
        r->electricityConsumption.set(d * 2);
        r->co2Emission.set(0);
    });
    QALImageV1GasTestData card(*r);
    show(card);
    commit(numbers(card).at(0), QStringLiteral("1.5"));
    EXPECT_DOUBLE_EQ(r->distance(), 1.5);
    const auto v = values(card);
    QStringList texts;
    for (auto* line : v)
        texts << valueText(line);
    EXPECT_TRUE(texts.contains(QStringLiteral("1.50K mL/s"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("3.00 kWh/年")));
    EXPECT_TRUE(texts.contains(QStringLiteral("- kg/年")));

    // An emptied distance field runs no estimate with 0.
    commit(numbers(card).at(0), QString());
    EXPECT_DOUBLE_EQ(r->distance(), 1.5);
}

TEST(TestDataCards, PressureStopsAtVacuum)
{
    ConfigGuard guard;
    TempDir dir;
    auto r = recordV1(dir, QALScenarioSceneModeType::gas);
    r->gasPressure.set(100);
    QALImageV1GasTestData card(*r);
    show(card);
    auto* pressure = numbers(card).at(1);
    commit(pressure, QStringLiteral("-50"));
    EXPECT_DOUBLE_EQ(r->gasPressure(), -50);
    commit(pressure, QStringLiteral("-200"));
    EXPECT_DOUBLE_EQ(r->gasPressure(), -50);
    EXPECT_EQ(shown(pressure), QStringLiteral("-50.0"));

    // Leaving the field commits as Enter does.
    pressure->lineEdit()->setFocus();
    pressure->lineEdit()->setText(QStringLiteral("12.5"));
    pressure->lineEdit()->clearFocus();
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(r->gasPressure(), 12.5);
}

TEST(TestDataCards, FirstGenerationGasTextAndHours)
{
    TempDir dir;
    auto r = recordV0(dir, QALScenarioSceneModeType::gas);
    r->currencyLabel.set(QStringLiteral("¥"));
    QALImageV0GasTestData card(*r);
    show(card);
    QLineEdit* gas = card.gasInput()->lineEdit();
    ASSERT_NE(gas, nullptr);
    gas->setFocus();
    gas->setText(QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    QTest::keyClick(gas, Qt::Key_Return);
    EXPECT_EQ(r->gasType(), QStringLiteral("ABCDEFGHIJKLMNO"));
    EXPECT_EQ(card.gasInput()->text(), QStringLiteral("ABCDEFGHIJKLMNO"));

    r->gasWorkingHoursUnit.set(QALScenarioSceneGasWorkingHoursUnitType::mouth);
    auto* hours = numbers(card).at(4);
    commit(hours, QStringLiteral("300"));
    EXPECT_EQ(shown(hours), QStringLiteral("300.00"));
    r->gasWorkingHoursUnit.set(QALScenarioSceneGasWorkingHoursUnitType::year);
    EXPECT_EQ(shown(hours), QString::number(r->gasWorkingHours(), 'f', 2));

    // One currency on the card: the record's.
    r->economicLoss.set(12);
    QStringList texts;
    for (auto* line : values(card))
        texts << valueText(line);
    EXPECT_TRUE(texts.contains(QStringLiteral("¥/m³")));
    EXPECT_TRUE(texts.contains(QStringLiteral("12.00 ¥/年")));
}

TEST(TestDataCards, SpeedConvertsAndSoundPressureWithoutPeaks)
{
    TempDir dir;
    auto r = recordV1(dir, QALScenarioSceneModeType::mechanical);
    r->mechanicalSpeed.set(1500);
    QALImageV1MechanicalTestData card(*r);
    show(card);
    auto* speed = numbers(card).at(0);
    r->mechanicalSpeedUnit.set(QALSpeedUnitType::rps);
    EXPECT_EQ(shown(speed), QStringLiteral("25.00"));
    commit(speed, QStringLiteral("30"));
    EXPECT_DOUBLE_EQ(r->mechanicalSpeed(), 1800);
    EXPECT_EQ(valueText(values(card).at(0)), QStringLiteral("-- dB"));
}

TEST(TestDataCards, EveryScenePicksItsCardAndRenders)
{
    TempDir dir;
    const QALScenarioSceneModeType scenes[] = {QALScenarioSceneModeType::base, QALScenarioSceneModeType::power,
                                              QALScenarioSceneModeType::gas, QALScenarioSceneModeType::mechanical,
                                              QALScenarioSceneModeType::soundLevelMeter};
    const char* v1Classes[] = {"QALBaseDataCard", "QALImageV1PowerTestData", "QALImageV1GasTestData",
                               "QALImageV1MechanicalTestData", "QALImageV1SoundLevelMeterTestData"};
    const char* v0Classes[] = {"QALBaseDataCardV0", "QALImageV0PowerTestData", "QALImageV0GasTestData",
                               "QALBaseDataCardV0", "QALBaseDataCardV0"};
    for (int i = 0; i < 5; ++i) {
        auto r1 = recordV1(dir, scenes[i]);
        auto r0 = recordV0(dir, scenes[i]);
        std::unique_ptr<QWidget> c1(qalMakeTestDataCard(r1.get(), false));
        std::unique_ptr<QWidget> c0(qalMakeTestDataCard(r0.get(), true));
        ASSERT_TRUE(c1 && c0);
        EXPECT_STREQ(c1->metaObject()->className(), v1Classes[i]);
        EXPECT_STREQ(c0->metaObject()->className(), v0Classes[i]);
        for (QWidget* c : {c1.get(), c0.get()}) {
            c->resize(600, c->sizeHint().height());
            QImage image(c->size(), QImage::Format_ARGB32);
            image.fill(Qt::white);
            c->render(&image);
            EXPECT_FALSE(image.isNull());
        }
    }
    QALImageV1SoundLevelMeterTestData empty;
    EXPECT_EQ(empty.sizeHint().height(), 20);
}

TEST(TestDataCards, SoundPressureFollowsPeaksAndTheBoxFactory)
{
    TempDir dir;
    auto r = recordV1(dir, QALScenarioSceneModeType::base);
    r->threshold.set(0);
    int built = 0;
    qalSetSoundPressureBoxFactory([&built](QALDataImageV1&, double, double) -> QWidget* {
        ++built;
        return new QWidget;
    });
    QALBaseDataCard card(*r);
    qalSetSoundPressureBoxFactory({});
    show(card);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(valueText(values(card).at(0)), QStringLiteral("-- dB"));
    // 1.0 is 131.5 dB SPL, 0.1 is 111.5.
    r->doaPeaksList.update([](QList<fpoint2d>& peaks) { peaks = {fpoint2d{1.0f, 0, 0}, fpoint2d{0.1f, 1, 1}}; });
    EXPECT_EQ(valueText(values(card).at(0)), QStringLiteral("131.5 dB"));
    // The second peak is reported only from two points on.
    r->selectedPointIndex.set(2);
    EXPECT_EQ(valueText(values(card).at(0)), QStringLiteral("131.5 dB"));
    r->multiPoints.set(QALScenarioMultiPointType::two);
    EXPECT_EQ(valueText(values(card).at(0)), QStringLiteral("111.5 dB"));
}

// The sound pressure row's peak box takes its share of the row at the
// card's width, whatever width it was first built with: it ends inside the
// card, its arrow drawn.
TEST(TestDataCards, PeakBoxFitsItsShareOfTheRow)
{
    TempDir dir;
    auto r = recordV1(dir, QALScenarioSceneModeType::base);
    r->doaPeaksList.update([](QList<fpoint2d>& l) { l = {fpoint2d{1.0f, 10, 10}, fpoint2d{0.5f, 20, 20}}; });
    r->multiPoints.set(QALScenarioMultiPointType::two);
    qalSetSoundPressureBoxFactory([](QALDataImageV1& record, double width, double height) -> QWidget* {
        return new QALSoundMaxDbSelectBox(width, height, &record);
    });
    for (int width : {380, 600}) {
        QALBaseDataCard card(*r);
        show(card, width);
        auto* holder = card.findChild<QALSoundMaxDbSelectBox*>();
        ASSERT_NE(holder, nullptr);
        ASSERT_TRUE(holder->hasItems());
        QWidget* box = holder->box();
        const QRect at(box->mapTo(&card, QPoint(0, 0)), box->size());
        EXPECT_LE(at.right(), card.width() - 1) << width;
        EXPECT_EQ(box->width(), holder->width()) << width;
    }
    qalSetSoundPressureBoxFactory({});
}
