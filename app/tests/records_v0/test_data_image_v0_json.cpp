/*
 * Runs first-generation records through load, edit, save and reload in a scratch folder, and
 * checks both the JSON text on disk and the fields read back. A record starts either from device
 * files such as info.dat or from a hand-written info.json and mark/mark.json; once saved, the JSON
 * alone must be enough to load it again. The tests fix which file wins when both hold a value,
 * which bad values are replaced by defaults and which make the load fail. They share a fixture
 * with a log capture and a folder, and a failed load is judged by its returned error and its log
 * lines.
 */
#include "devices/imager/data/v0/qal_data_image_v0.h"

#include "cfg/qal_scenario_type_convert.h"
#include "utils/qal_json.h"

#include "fake_tesseract.h"
#include "log_lines.h"
#include "v0_folder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// googletest builds a new fixture object for each test, so files and log lines of one test never
// reach the next.
class JsonV0 : public ::testing::Test {
protected:
    LogLines log;
    FakeTesseractScope noOcr{nullptr};
    V0Folder folder;
};

// A file that cannot be opened gives a default-constructed value instead of a test failure, so
// callers must notice it through their own checks on size or keys.
QALJson readJson(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QALJson();
    // The buffer has to stay alive through the parse, which works on the raw pointer range into
    // it.
    const QByteArray bytes = f.readAll();
    return QALJson::parse(bytes.constData(), bytes.constData() + bytes.size());
}

// Keeps the iteration order, so comparing the result with a list checks the order of the keys as
// well as their presence. The expected lists below are not alphabetical: they hold only while the
// JSON type keeps keys in the order written.
QStringList keysOf(const QALJson& object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

// One complete detection point. leakValue stands last so that a test can cut out that pair with
// its leading comma and still have well-formed JSON.
const char* const pointJson =
    R"({"seqNumber":1,"freqBandLow":20000.0,"freqBandHigh":40000.0,"dynamicRange":10.0,"maxdBSpl":65.3,)"
    R"("positionX":320,"positionY":240,"leakDistance":2.5,"leakLQR":12.3,"leakdBSpl":45.6,"leakValue":120.0})";

} // namespace

// Goes from device files to saved JSON and back. The device files are deleted before the second
// load, so whatever that load returns must have come through the save.
TEST_F(JsonV0, SaveThenLoadFromTheApplicationFiles)
{
    folder.infoDat(V0Folder::gasInfoDat());
    // The two GasLeak values travel on: airType is expected as gasType in info.json and faultSite
    // as the record's faultSite.
    folder.writeGbk("itemInfo.ini", QStringLiteral("[itemInfo]\ntype=0\n[GasLeak]\nairType=压缩空气\nfaultSite=法兰接口\n"));
    folder.write("M1.mp4", "");
    auto r = folder.load();
    ASSERT_TRUE(r);
    r->assertName.set(QStringLiteral("空压机"));
    r->severity.set(QALSeverityLevelType::normalFault);
    r->maintenanceRequired.set(QALMaintenanceDefinedType::no);
    r->gasPressureUnit.set(QALLeakQPressureUnitType::bar);
    r->gasLeakyType.set(QALScenarioSceneGasLeakyType::pipe);
    // The count is only kept together with this switch; the end of the test turns it off and the
    // same saved count reads back as unlimited.
    r->multiPointsEnable.set(true);
    r->multiPoints.set(QALScenarioMultiPointType::three);
    r->playProgressValue.set(0.25);
    r->showName.set(QStringLiteral("显示名"));
    // Checked before the save so that the false value after it proves that saving cleared the
    // flag.
    ASSERT_TRUE(r->isModified);
    ASSERT_TRUE(r->saveData());
    EXPECT_FALSE(r->isModified);

    const QALJson info = readJson(folder.path("info.json"));
    // A key added to or removed from info.json changes this count. It is an ASSERT because the
    // lines below index by key, which has no meaning on a file that was not read.
    ASSERT_EQ(info.size(), 57u);
    EXPECT_EQ(keysOf(info).mid(0, 4), (QStringList{"dateTime", "albumName", "fileName", "showName"}));
    EXPECT_EQ(keysOf(info).last(), "playProgressValue");
    // The number kinds are part of the format: distance is written as a real number and djiType as
    // an integer, although the reader also takes other forms.
    EXPECT_TRUE(info["distance"].is_number_float());
    EXPECT_TRUE(info["djiType"].is_number_integer());
    EXPECT_EQ(info["multiPoints"], 3);
    EXPECT_EQ(info["gasType"], "压缩空气");
    const QALJson mark = readJson(folder.path("mark/mark.json"));
    EXPECT_EQ(keysOf(mark), (QStringList{"assertName", "assertId", "faultSite", "severity", "maintenanceRequired",
                                         "maintenanceLevel", "maintenanceSuggestion", "description", "faultAnalysis",
                                         "faultHanding", "weather", "info", "detectionPoints"}));
    EXPECT_EQ(keysOf(mark["info"]), (QStringList{"gasType", "gasPressure", "gasPressureUnit", "gasLeakyType"}));
    // Both points of the gas info.dat must arrive in mark.json.
    EXPECT_EQ(mark["detectionPoints"].size(), 2u);
    // Compact text, and no temporary file left beside the files.
    QFile raw(folder.path("info.json"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray text = raw.readAll();
    // Looks for the blanks that an indented or spaced writer puts after colons and commas, as in
    // {"a": 1, "b": 2}. This works only while no string value in the data contains these
    // sequences.
    EXPECT_FALSE(text.contains('\n') || text.contains("\": ") || text.contains(", \""));
    // Hidden files are listed too, so a leftover temporary file with a leading dot would show up.
    QStringList files = QDir(folder.dir()).entryList(QDir::Files | QDir::Hidden);
    // Sorts by character code, which puts the capital M of M1.mp4 before the lower-case names; the
    // directory's own order may ignore case.
    files.sort();
    EXPECT_EQ(files, (QStringList{"M1.mp4", "info.dat", "info.json", "itemInfo.ini"}));
    EXPECT_EQ(QDir(folder.path("mark")).entryList(QDir::Files), QStringList{"mark.json"});

    // From now on the device files are not needed.
    QFile::remove(folder.path("info.dat"));
    QFile::remove(folder.path("itemInfo.ini"));
    folder.removeUsrInfo();
    QString error;
    const auto again = folder.load(&error);
    ASSERT_TRUE(again) << error.toStdString();
    EXPECT_EQ(again->showName.get(), QStringLiteral("显示名"));
    EXPECT_EQ(again->dateTime.get(), r->dateTime.get());
    EXPECT_EQ(again->deviceId.get(), "SN20230001");
    EXPECT_EQ(again->scenarioMode.get(), QALScenarioSceneModeType::gas);
    EXPECT_EQ(again->currencyLabel.get(), "USD $");
    EXPECT_EQ(again->assertName.get(), QStringLiteral("空压机"));
    EXPECT_EQ(again->faultSite.get(), QStringLiteral("法兰接口"));
    EXPECT_EQ(again->severity.get(), QALSeverityLevelType::normalFault);
    EXPECT_EQ(again->maintenanceRequired.get(), QALMaintenanceDefinedType::no);
    EXPECT_EQ(again->gasPressureUnit.get(), QALLeakQPressureUnitType::bar);
    EXPECT_EQ(again->gasLeakyType.get(), QALScenarioSceneGasLeakyType::pipe);
    EXPECT_EQ(again->multiPoints.get(), QALScenarioMultiPointType::three);
    EXPECT_EQ(again->playProgressValue.get(), 0.25);
    EXPECT_EQ(again->detectionPoints, r->detectionPoints);
    EXPECT_EQ(again->gasLeakage.get(), 2.0);
    EXPECT_EQ(again->distance.get(), 2.5);
    // Comparing the whole JSON also covers the fields that have no line of their own above.
    EXPECT_EQ(again->toInfoJson(), r->toInfoJson());
    EXPECT_EQ(again->toMarkJson(), r->toMarkJson());

    // Without several cursors the count comes back as unlimited.
    again->multiPointsEnable.set(false);
    ASSERT_TRUE(again->saveData());
    EXPECT_EQ(folder.load()->multiPoints.get(), QALScenarioMultiPointType::unlimit);
}

TEST_F(JsonV0, InfoJsonReadingRules)
{
    // Each row is loaded from its own folder. The rows without a check hold a word where a number
    // is due, a null, a wrong type behind a good key, an array at the top level and text that
    // breaks off.
    const struct {
        const char* json;
        // Adds an info.dat with a drone's DJIType. The two rows with scenarioMode 3 differ only in
        // this flag and must give different scenes.
        bool drone;
        std::function<void(const QALDataImageV0&)> check; // null: the load fails
    } cases[] = {
        {R"({})", false, [](const QALDataImageV0& r) {
             // An empty object is a valid info.json: numbers become 0, texts empty, the currency a
             // bare dollar sign and the cursor count unlimited.
             EXPECT_EQ(r.dynamicRange.get(), 0.0);
             EXPECT_EQ(r.distance.get(), 0.0);
             EXPECT_EQ(r.infoFileName.get(), QString());
             EXPECT_EQ(r.currencyLabel.get(), "$");
             EXPECT_EQ(r.multiPoints.get(), QALScenarioMultiPointType::unlimit);
         }},
        {R"({"fileName":"F7"})", false, [](const QALDataImageV0& r) { EXPECT_EQ(r.showName.get(), "F7"); }},
        {R"({"playProgressValue":1.7,"cardMode":7,"nephogramColor":-1})", false, [](const QALDataImageV0& r) {
             // Out-of-range values do not fail the load: 1.7 is cut to 1.0, while the unknown
             // codes 7 and -1 each fall back to a fixed choice.
             EXPECT_EQ(r.playProgressValue.get(), 1.0);
             EXPECT_EQ(r.cardMode.get(), QALAcquisitionCardSamplesType::k96000);
             EXPECT_EQ(r.nephogramColor.get(), QALScenarioNephogramColorType::rainbow);
         }},
        {R"({"scenarioMode":3})", true, [](const QALDataImageV0& r) {
             EXPECT_EQ(r.scenarioMode.get(), QALScenarioSceneModeType::power);
         }},
        {R"({"scenarioMode":3})", false, [](const QALDataImageV0& r) {
             EXPECT_EQ(r.scenarioMode.get(), QALScenarioSceneModeType::mechanical);
         }},
        {R"({"djiType":"89","distance":5,"multiPointsEnable":true,"multiPoints":9})", false,
         [](const QALDataImageV0& r) {
             // A number written as text is accepted if it converts, so "89" gives 89 while "ab" in
             // a later row fails the load.
             EXPECT_EQ(r.djiType.get(), 89);
             EXPECT_EQ(r.distance.get(), 5.0);
             // With several cursors enabled, the unknown count 9 becomes one, not the unlimited
             // value used when they are disabled.
             EXPECT_EQ(r.multiPoints.get(), QALScenarioMultiPointType::one);
         }},
        // The level of the leak per minute, as a camera's point gives it.
        {R"({"gasLeakage":1000.0,"gasLeakageLevel":99.0})", false,
         [](const QALDataImageV0& r) { EXPECT_EQ(r.gasLeakageLevel.get(), 3.8); }},
        {R"({"djiType":"ab"})", false, nullptr},
        {R"({"dynamicRange":null})", false, nullptr},
        {R"({"showFFT":true,"distance":"far"})", false, nullptr},
        {R"([1,2])", false, nullptr},
        {R"({"dateTime":)", false, nullptr},
    };
    for (const auto& c : cases) {
        // A separate folder for each row keeps an info.dat written for a drone row out of the rows
        // after it.
        V0Folder f;
        f.writeText("info.json", QString::fromUtf8(c.json));
        f.write("M1.mp4", "");
        if (c.drone)
            f.infoDat({"DJIType:89"});
        // Without this, the failure line of an earlier row would satisfy the check of a later one.
        log.clear();
        QString error;
        const auto r = f.load(&error);
        if (c.check) {
            // Ends the whole test at the first row that does not load, since the check needs a
            // record to look at.
            ASSERT_TRUE(r) << c.json << ": " << error.toStdString();
            c.check(*r);
        } else {
            EXPECT_FALSE(r) << c.json;
            EXPECT_TRUE(log.contains(QStringLiteral("读取info.json失败: "))) << c.json;
        }
    }
}

// Once saved, the band, the leak and the distance are those of info.json,
// where the user's edits are; the points stay the camera's table.
TEST_F(JsonV0, SavedFieldsWinOverThePoints)
{
    // The values differ on purpose from those of the point, such as a band of 1 to 2 against 20000
    // to 40000, so each expectation shows which source was used.
    folder.writeText("info.json", R"({"scenarioMode":2,"frequencyDown":1.0,"frequencyUp":2.0,"dynamicRange":3.0,)"
                                  R"("gasLeakage":9.0,"distance":6.5,"gasType":"info","gasPressure":1.0})");
    folder.writeText("mark/mark.json", QStringLiteral(R"({"weather":"雨","info":{"gasType":"氮气","gasPressure":600.0,)"
                                                      R"("gasPressureUnit":3,"gasLeakyType":6},"detectionPoints":[)")
                                           + QString::fromUtf8(pointJson) + "]}");
    folder.write("M1.mp4", "");
    const auto r = folder.load();
    ASSERT_TRUE(r);
    ASSERT_EQ(r->detectionPoints.size(), 1);
    // The point keeps its own 2.5 although the record's distance is 6.5.
    EXPECT_EQ(r->detectionPoints.first().leakDistance, 2.5);
    EXPECT_EQ(r->frequencyDown.get(), 1.0);
    EXPECT_EQ(r->frequencyUp.get(), 2.0);
    EXPECT_EQ(r->dynamicRange.get(), 3.0);
    EXPECT_EQ(r->gasLeakage.get(), 9.0);
    // The leak is multiplied by 60 before the level is looked up, so 9.0 is rated as 540.
    EXPECT_EQ(r->gasLeakageLevel.get(), QALScenarioTypeConvert::calculateLeakageLevel(9.0 * 60.0));
    EXPECT_EQ(r->distance.get(), 6.5);
    // For the gas findings the order is the other way round: the info object of mark.json beats
    // the same keys in info.json, so neither "info" nor 1.0 survives.
    EXPECT_EQ(r->gasType.get(), QStringLiteral("氮气"));
    EXPECT_EQ(r->leakPressure.get(), 600.0);
    EXPECT_EQ(r->gasPressureUnit.get(), QALLeakQPressureUnitType::bar);
    EXPECT_EQ(r->gasLeakyType.get(), QALScenarioSceneGasLeakyType::vacuum);
    EXPECT_EQ(r->weather.get(), QStringLiteral("雨"));
    // Neither file has this key, so this is the reader's default.
    EXPECT_EQ(r->maintenanceRequired.get(), QALMaintenanceDefinedType::required);
    EXPECT_TRUE(log.contains(QStringLiteral("从mark.json成功读取1个检测点数据")));
}

TEST_F(JsonV0, BadPointKeepsTheListButTheRestIsRead)
{
    folder.writeText("info.json", R"({"scenarioMode":1,"frequencyDown":1.0})");
    QString broken = QString::fromUtf8(pointJson);
    // Removes one pair, which leaves the text well-formed. The failure then comes from the lacking
    // key and not from the parser.
    broken.replace(QStringLiteral(",\"leakValue\":120.0"), QString());
    folder.writeText("mark/mark.json", QStringLiteral(R"({"assertId":"A-3","detectionPoints":[)")
                                           + QString::fromUtf8(pointJson) + "," + broken
                                           + R"(],"info":{"voltage":110,"voltageUnit":1,"phaseType":2,"assertType":"CT"}})");
    folder.write("M1.mp4", "");
    const auto r = folder.load();
    ASSERT_TRUE(r);
    EXPECT_TRUE(log.contains(QStringLiteral("读取检测点数据失败: ")));
    // The intact point stood before the broken one and is dropped as well: the list is taken whole
    // or not at all.
    EXPECT_TRUE(r->detectionPoints.isEmpty());
    EXPECT_EQ(r->frequencyDown.get(), 1.0);
    EXPECT_EQ(r->assertId.get(), "A-3");
    // The info object follows the point list in the text, so these values show that reading went
    // on after the bad point.
    EXPECT_EQ(r->voltage.get(), 110.0);
    EXPECT_EQ(r->voltageUnit.get(), QALVoltageUnitType::V);
    EXPECT_EQ(r->phaseType.get(), QALPowerPhaseType::phaseC);
    EXPECT_EQ(r->assertType.get(), "CT");

    // Outside the point list nothing is forgiven, and such a failure has no
    // error line of its own: the load's caller tells it.
    for (const char* mark : {R"({"severity":"high"})", R"({"info":[1]})"}) {
        folder.writeText("mark/mark.json", mark);
        log.clear();
        QString error;
        EXPECT_FALSE(folder.load(&error)) << mark;
        EXPECT_FALSE(error.isEmpty()) << mark;
        // (A value that does not convert has its own line, from the converter.)
        const QStringList errors = log.lines().filter(QStringLiteral("\x1b[38;5;196m"));
        EXPECT_TRUE(errors.filter(QStringLiteral("mark.json")).isEmpty()) << mark << ": " << errors.join('\n').toStdString();
    }
}

TEST_F(JsonV0, FindingsFromInfoJsonWithoutMarkJson)
{
    folder.writeText("info.json", R"({"scenarioMode":1,"severity":2,"faultAnalysis":"old","voltage":35.0,"voltageUnit":1})");
    folder.write("M1.mp4", "");
    const auto r = folder.load();
    ASSERT_TRUE(r);
    // With no mark.json in the folder, the findings are taken from info.json itself.
    EXPECT_EQ(r->severity.get(), QALSeverityLevelType::normalFault);
    EXPECT_EQ(r->faultAnalysis.get(), "old");
    EXPECT_EQ(r->voltage.get(), 35.0);
    EXPECT_EQ(r->voltageUnit.get(), QALVoltageUnitType::V);
    // Keys the file lacks take the reader's defaults.
    EXPECT_EQ(r->maintenanceRequired.get(), QALMaintenanceDefinedType::required);
    EXPECT_EQ(r->phaseType.get(), QALPowerPhaseType::phaseA);
}

TEST_F(JsonV0, FailedSaveKeepsThePreviousFiles)
{
    folder.infoDat(V0Folder::baseInfoDat());
    folder.write("M1.mp4", "");
    auto r = folder.load();
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->saveData());
    const QByteArray before = testsupport::readFile(folder.path("info.json"));
    // JSON has no form for NaN, so one such field has to fail the whole save, and the error must
    // name the field.
    r->threshold.set(std::numeric_limits<double>::quiet_NaN());
    QString error;
    EXPECT_FALSE(r->saveData(&error));
    // The edits are not on disk, so the record must go on counting as modified.
    EXPECT_TRUE(r->isModified);
    EXPECT_EQ(testsupport::readFile(folder.path("info.json")), before);
    EXPECT_TRUE(error.contains("threshold")) << error.toStdString();
    // The previous files still load.
    EXPECT_TRUE(folder.load());
}

// A first-generation record keeps the user's discharge type pick through a
// save and a reopen; one never picked saves none and marks nothing.
TEST_F(JsonV0, ADischargeTypePickIsSavedWithTheRecord)
{
    // Type 0 with percentage 0.0 but without a chosen type must not be mistaken for a pick.
    folder.writeText("info.json", R"({"scenarioMode":1,"prpdType":0,"prpdPercentage":0.0})");
    folder.write("M1.mp4", "");
    auto r = folder.load();
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->isModified);
    EXPECT_EQ(r->prpdChoice.get(), std::nullopt);
    r->prpdData.set(QALPRPDDataType({}, 0, 0, 0, 0, 45, 35, 20));
    EXPECT_FALSE(r->isModified) << "the analysis' result is no edit";
    // Saving an unmodified record is allowed, and here it must not turn the computed result into a
    // pick.
    ASSERT_TRUE(r->saveData());
    auto again = folder.load();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->prpdChoice.get(), std::nullopt);
    EXPECT_FALSE(readJson(folder.path("info.json")).contains("prpdTypeChosen"));

    const QALPRPDChoice pick{QALScenarioScenePowerPRPDType::alongSurface, 45.0};
    again->prpdChoice.set(pick);
    EXPECT_TRUE(again->isModified);
    ASSERT_TRUE(again->saveData());
    const auto reopened = folder.load();
    ASSERT_TRUE(reopened);
    // Compares the whole choice, so the percentage 45.0 must survive along with the type.
    EXPECT_EQ(reopened->prpdChoice.get(), pick);
    EXPECT_FALSE(reopened->isModified);
}
