/*
 * Checks how the infrared list file is loaded into and saved from QALDataInfraredImageV1. The
 * tests write JSON to a temporary directory, load it, and inspect the spots, areas, table rows and
 * flag, then compare saved files byte for byte. Failed loads are also checked for what stays in
 * the object and what reaches the log, failed saves for the file left on disk.
 */
#include "devices/imager/data/ir/qal_data_infrared_image_v1.h"

#include "utils/qal_logger.h"

#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <QStringList>

using testsupport::TempDir;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// The example document of the file, as the device and the application write it.
const QByteArray sample =
    R"({"SpList":[{"name":"Sp1","temperature":"36.5","emissivity":"0.95","x":120.0,"y":200.0,"userPosition":3}],)"
    R"("AreaList":[{"name":"Ar1","minTemperature":20.1,"minTemperatureX":10,"minTemperatureY":20,)"
    R"("maxTemperature":55.5,"maxTemperatureX":100,"maxTemperatureY":200,"left":10.0,"top":20.0,"right":60.0,"bottom":80.0}],)"
    R"("ItemList":[{"targetTemperature":"Sp1","temperature":"Ar1 MAX","mark":"hot"},)"
    R"({"targetTemperature":"","temperature":"","mark":""},{"targetTemperature":"","temperature":"","mark":""},)"
    R"({"targetTemperature":"","temperature":"","mark":""}],"showGlobalMaxMin":true})";


} // namespace

TEST(InfraredListFile, ReadsAndWritesTheSameBytes)
{
    TempDir dir;
    const QString in = dir.file("in.json"), out = dir.file("out.json");
    ASSERT_TRUE(writeFile(in, sample));

    QALDataInfraredImageV1 ir;
    int modified = 0;
    // The callback counts edits. It is set before loading, so a load that reported itself as a
    // change would be noticed.
    ir.setOwner(nullptr, [&] { ++modified; });
    ASSERT_TRUE(ir.loadData(in));
    EXPECT_EQ(modified, 0) << "loading is not an edit";

    ASSERT_EQ(ir.spList().size(), 1u);
    const auto& sp = *ir.spList()[0];
    EXPECT_EQ(sp.name(), QStringLiteral("Sp1"));
    EXPECT_DOUBLE_EQ(sp.x, 120.0);
    EXPECT_EQ(sp.userPosition(), QALSpUserPosition::left);
    ASSERT_EQ(ir.areaList().size(), 1u);
    const auto& area = *ir.areaList()[0];
    EXPECT_EQ(area.rect, (QALInfraredRect{10, 20, 60, 80}));
    EXPECT_EQ(area.maxPoint.x, 100);
    EXPECT_DOUBLE_EQ(area.minPoint.temperature, 20.1);
    EXPECT_EQ(ir.itemList()[0]->temperature(), QStringLiteral("Ar1 MAX"));
    EXPECT_TRUE(ir.showGlobalMaxMin());

    ASSERT_TRUE(ir.saveData(out));
    // Byte equality fixes the key order and the number style too: 120.0 must keep its fraction,
    // and the temperatures of a spot must stay quoted text.
    EXPECT_EQ(readFile(out), sample);

    // The rows read from the file belong to the owner like the first ones.
    ir.itemList()[2]->mark.set("edited");
    EXPECT_GT(modified, 0);
}

TEST(InfraredListFile, StrictTypesStopTheLoadAndKeepWhatWasRead)
{
    TempDir dir;
    const QString path = dir.file("ir_list_data.json");
    const QByteArray row = R"({"targetTemperature":"Sp1","temperature":"","mark":"m"})";
    // Each case pairs a document with the state expected afterwards, including after a failed
    // load. Reals need a fraction and whole numbers must not have one, so x as 12.0 loads and 12
    // does not. With five table rows, the spot and four rows stay, the fifth stops the load, and
    // the flag behind them remains false.
    struct Case {
        const char* what;
        QByteArray json;
        bool loads;
        std::size_t spots;
        QString row3Mark; // mark of the 4th table row afterwards
        bool flag;
    } cases[] = {
        {"real with fraction", R"({"SpList":[{"name":"Sp1","x":12.0}]})", true, 1, "", false},
        {"whole number for a real", R"({"SpList":[{"name":"Sp1","x":12}]})", false, 0, "", false},
        {"real for a whole number",
         R"({"AreaList":[{"name":"Ar1","minTemperatureX":1.0}],"showGlobalMaxMin":true})", false, 0, "", false},
        {"number for a text", R"({"SpList":[{"name":1}]})", false, 0, "", false},
        {"null", R"({"SpList":[{"name":"Sp1","temperature":null}]})", false, 0, "", false},
        {"five rows stop after the fourth",
         "{\"SpList\":[{\"name\":\"Sp1\"}],\"ItemList\":[" + row + "," + row + "," + row + "," + row + "," + row
             + "],\"showGlobalMaxMin\":true}",
         false, 1, "m", false},
        {"list of the wrong kind", R"({"SpList":{}})", false, 0, "", false},
        {"flag of the wrong kind", R"({"showGlobalMaxMin":1})", false, 0, "", false},
        {"not JSON", "{\"SpList\":[", false, 0, "", false},
        {"not an object", "[]", false, 0, "", false},
        {"empty object", "{}", true, 0, "", false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(writeFile(path, c.json));
        QALDataInfraredImageV1 ir;
        QStringList log;
        // The sink captures a log that lives for one iteration only, so it must be reset before
        // the next case or the end of the test.
        QALLoggerManager::setConsoleSink([&](const QString& l) { log << l; });
        EXPECT_EQ(ir.loadData(path), c.loads) << c.what;
        QALLoggerManager::setConsoleSink({});
        EXPECT_EQ(ir.spList().size(), c.spots) << c.what;
        // The table has four rows whatever the file held, which makes the index 3 below valid even
        // for "{}" or broken JSON.
        EXPECT_EQ(ir.itemList().size(), 4u) << c.what;
        EXPECT_EQ(ir.itemList()[3]->mark(), c.row3Mark) << c.what;
        EXPECT_EQ(ir.showGlobalMaxMin(), c.flag) << c.what;
        if (!c.loads) {
            EXPECT_TRUE(log.join('\n').contains("Failed to load infrared data from " + path + ": ")) << c.what;
        }
    }
}

TEST(InfraredListFile, MissingFileChangesNothingAndUnknownPositionsFallBack)
{
    TempDir dir;
    QALDataInfraredImageV1 ir;
    // Gives the object something to lose: the failed load must leave this point in place.
    ir.addNewPoint(1, 1, 20, 0.9);
    EXPECT_FALSE(ir.loadData(dir.file("absent.json")));
    EXPECT_EQ(ir.spList().size(), 1u);

    ASSERT_TRUE(writeFile(dir.file("p.json"), R"({"SpList":[{"name":"Sp1","userPosition":9},{"name":"Sp2"}]})"));
    ASSERT_TRUE(ir.loadData(dir.file("p.json")));
    // Both a position outside the known values, 9, and a missing one become auto_ without failing
    // the load.
    EXPECT_EQ(ir.spList()[0]->userPosition(), QALSpUserPosition::auto_);
    EXPECT_EQ(ir.spList()[1]->userPosition(), QALSpUserPosition::auto_);
}

TEST(InfraredListFile, SaveRefusesNonFiniteNumbersAndKeepsTheOldFile)
{
    TempDir dir;
    const QString path = dir.file("ir_list_data.json");
    ASSERT_TRUE(writeFile(path, sample));
    QALDataInfraredImageV1 ir;
    // JSON has no notation for NaN, so the save must fail with an error text instead of writing a
    // file that could not be read back.
    ir.addNewPoint(std::numeric_limits<double>::quiet_NaN(), 1, 20, 0.9);
    QString error;
    EXPECT_FALSE(ir.saveData(path, &error));
    EXPECT_FALSE(error.isEmpty());
    // The refusal must come without harm to the earlier file, which still holds the full sample.
    EXPECT_EQ(readFile(path), sample);
}
