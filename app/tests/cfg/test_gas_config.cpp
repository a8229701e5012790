/*
 * Checks the default gas settings and their conversion to and from JSON. The default list is
 * ordered by type index, on which code that uses the index as a position relies. toJson and
 * fromJson are inverse for valid entries, while fromJson also accepts looser input and either
 * converts it or returns nothing.
 */
#include "cfg/qal_gas_config.h"

#include "utils/qal_json.h"

#include "log_capture.h"
#include "qt_print.h"

#include <gtest/gtest.h>

using G = QALScenarioSceneGasType;

TEST(GasConfig, DefaultsFollowTheGasTypes)
{
    const QList<QALGasConfig> list = QALGasConfig::defaults();
    ASSERT_EQ(list.size(), 14);
    for (int i = 0; i < list.size(); ++i) {
        EXPECT_EQ(qalIndex(list[i].type), i);
        EXPECT_EQ(list[i].gasCo2Coefficient, 0.6);
    }
    // Costs are held in US dollars: 0.68 rmb divided by the default rate 7.25 is about 0.0938.
    EXPECT_EQ(list[1].gasPrice, 0.68 / 7.25);
    EXPECT_EQ(list[1].gasSpecificPower, 12.0);
    EXPECT_EQ(list[1].gasEnergyCost, 1 / 7.25);
    EXPECT_EQ(list[13].gasSpecificPower, 8.0);
    EXPECT_EQ(list[13].gasEnergyCost, 1.0);
}

TEST(GasConfig, JsonFormAndRoundTrip)
{
    const QALGasConfig co2{G::co2, 12.0, 0.5, 0.6, 2.0};
    // The text is compared whole, so key order and the ".0" of whole reals are part of the stored
    // form.
    EXPECT_EQ(co2.toJson().dump(),
              R"({"type":3,"gasSpecificPower":12.0,"gasEnergyCost":0.5,"gasCo2Coefficient":0.6,"gasPrice":2.0})");
    for (const QALGasConfig& g : QALGasConfig::defaults())
        EXPECT_EQ(QALGasConfig::fromJson(g.toJson()), g);
}

TEST(GasConfig, FromJsonConvertsOrFails)
{
    LogCapture log;
    // Text and whole numbers convert; missing keys read as 0.
    const auto fromText = QALGasConfig::fromJson(QALJson::parse(R"({"type":"3","gasPrice":"1.25","gasEnergyCost":2})"));
    ASSERT_TRUE(fromText);
    EXPECT_EQ(*fromText, (QALGasConfig{G::co2, 0.0, 2.0, 0.0, 1.25}));
    // With no type key the index reads as 0, which is air.
    EXPECT_EQ(QALGasConfig::fromJson(QALJson::object())->type, G::air);
    EXPECT_TRUE(log.empty());

    const auto outOfRange = QALGasConfig::fromJson(QALJson::parse(R"({"type":20})"));
    ASSERT_TRUE(outOfRange);
    // An index beyond the types falls back to air with a message, whereas a type that is no
    // integer, as in the list below, makes the whole entry fail.
    EXPECT_EQ(outOfRange->type, G::air);
    EXPECT_TRUE(log.contains("气体类型索引 20 超出范围，使用默认类型 air"));

    for (const char* bad : {R"({"type":"x"})", R"({"type":1.5})", R"({"type":null})", R"({"gasPrice":"cheap"})",
                            R"({"gasPrice":null})", "[1]", "3"})
        EXPECT_FALSE(QALGasConfig::fromJson(QALJson::parse(bad))) << bad;
}
