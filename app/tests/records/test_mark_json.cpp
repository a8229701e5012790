/*
 * Checks how mark.json is read together with info.json, the first and second arguments of
 * loadInfo. Values in mark.json's nested info object apply only in some scenes, and there they win
 * over info.json. Without a mark.json, part of its fields come from info.json instead. A malformed
 * mark.json fails the whole load, even when info.json is fine.
 */
#include "record_fixture.h"

#include "../cfg/log_capture.h"
#include "utils/qal_json.h"

#include <gtest/gtest.h>

TEST(MarkJson, AbsentKeyDefaults)
{
    auto l = loadInfo(R"({"scenarioMode":1})", R"({"info":{}})");
    ASSERT_TRUE(l->ok);
    const QALDataImageV1& r = *l->r;
    EXPECT_EQ(r.maintenanceRequired(), QALMaintenanceDefinedType::required); // start value is `no`
    EXPECT_EQ(r.maintenanceLevel(), QALMaintenanceLevelType::high);
    EXPECT_EQ(r.valveMaintenanceRequired(), QALMaintenanceDefinedType::no);
    EXPECT_EQ(r.valveMaintenanceLevel(), QALMaintenanceLevelType::low);
    EXPECT_EQ(r.voltageUnit(), QALVoltageUnitType::kV); // start value is `V`
    EXPECT_EQ(r.valveSensorType, QALValveSensorModel::xxx);
    EXPECT_FALSE(r.hadValveData());
}

TEST(MarkJson, OutOfRangeIndexesAndSceneInfo)
{
    auto l = loadInfo(R"({"scenarioMode":2,"gasType":3,"gasPressure":100.0})",
                  R"({"severity":9,"valveMaintenanceRequired":5,"valveMaintenanceLevel":3,"valveType":10,)"
                  R"("valveSensorType":4,"info":{"gasType":5,"gasPressure":600.0,"gasLeakyType":7}})");
    ASSERT_TRUE(l->ok);
    const QALDataImageV1& r = *l->r;
    EXPECT_EQ(r.severity(), QALSeverityLevelType::normal);
    // An index out of range and an absent key have different fallbacks: here 5 and 3 give required
    // and high, while AbsentKeyDefaults gets no and low for the same two fields.
    EXPECT_EQ(r.valveMaintenanceRequired(), QALMaintenanceDefinedType::required);
    EXPECT_EQ(r.valveMaintenanceLevel(), QALMaintenanceLevelType::high);
    EXPECT_EQ(r.valveType, QALValveType::ball);
    // The scene's values in mark.json win over info.json.
    EXPECT_EQ(r.gasType(), QALScenarioSceneGasType::h2);
    EXPECT_EQ(r.gasPressure(), 600.0);
    EXPECT_EQ(r.gasLeakyType(), QALScenarioSceneGasLeakyType::none);
}

TEST(MarkJson, InfoIsReadOnlyInItsScenes)
{
    // In these scenes the nested object is ignored, so even the unreadable voltage does no harm.
    // The written file still has the info key, with an empty object.
    for (int scene : {0, 4, 5}) {
        auto l = loadInfo("{\"scenarioMode\":" + QByteArray::number(scene) + "}",
                      R"({"info":{"voltage":"bad","assertType":"pump","gasType":3}})");
        ASSERT_TRUE(l->ok) << scene;
        EXPECT_EQ(l->r->gasType(), QALScenarioSceneGasType::air);
        EXPECT_TRUE(l->r->mechanicalAssertType().isEmpty());
        EXPECT_EQ(l->r->scenarioInfo(), QALJson::object());
        EXPECT_EQ(l->r->toMarkJson()["info"].dump(), "{}");
    }
    LogCapture log;
    // In scenes 3 and 1 the nested object is read, so an array in its place or a null voltage
    // fails the load.
    EXPECT_FALSE(loadInfo(R"({"scenarioMode":3})", R"({"info":[1]})")->ok);
    EXPECT_FALSE(loadInfo(R"({"scenarioMode":1})", R"({"info":{"voltage":null}})")->ok);
}

TEST(MarkJson, ValveTestResult)
{
    {
        auto l = loadInfo("{}", R"({"valveTestResult":[1.5,2.5]})");
        ASSERT_TRUE(l->ok);
        EXPECT_EQ(l->r->valveTestResult, (QList<double>{1.5, 2.5}));
        EXPECT_TRUE(l->r->hadValveData());
    }
    {
        // A value that is no array is passed over and leaves the record without valve data. An
        // array with an integer in it, as in the last check, fails the load.
        auto l = loadInfo("{}", R"({"valveTestResult":"x"})");
        ASSERT_TRUE(l->ok);
        EXPECT_FALSE(l->r->hadValveData());
    }
    LogCapture log;
    EXPECT_FALSE(loadInfo("{}", R"({"valveTestResult":[1.5,2]})")->ok);
}

TEST(MarkJson, FallsBackToInfoJson)
{
    auto l = loadInfo(R"({"scenarioMode":2,"severity":2,"assertName":"A","description":"d","voltage":5.0,)"
                  R"("voltageUnit":1,"valveTestResult":[3.0],"gasPressure":100.0})",
                  QByteArray());
    ASSERT_TRUE(l->ok);
    const QALDataImageV1& r = *l->r;
    EXPECT_EQ(r.severity(), QALSeverityLevelType::normalFault);
    // Name and description are not taken from info.json, although it has both.
    EXPECT_TRUE(r.assertName().isEmpty());
    EXPECT_TRUE(r.description().isEmpty());
    EXPECT_EQ(r.voltage(), 5.0); // power fields whatever the scene
    EXPECT_EQ(r.voltageUnit(), QALVoltageUnitType::V);
    EXPECT_TRUE(r.hadValveData());
    // The default for an absent key, not the start value `no`.
    EXPECT_EQ(r.maintenanceRequired(), QALMaintenanceDefinedType::required);
}

TEST(MarkJson, BrokenFileEndsTheRead)
{
    LogCapture log;
    // info.json is a good empty object in these three, so the failure can only come from
    // mark.json.
    EXPECT_FALSE(loadInfo("{}", "{")->ok);
    EXPECT_FALSE(loadInfo("{}", "[]")->ok);
    EXPECT_FALSE(loadInfo("{}", R"({"assertName":null})")->ok);
}
