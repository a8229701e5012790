/*
 * Runs small info.json texts through loadInfo and checks the record that comes back. Out-of-range
 * numbers are clamped or replaced by a fallback, some kinds of value are converted, and others
 * stop the read. A loaded case carries ok, the result of the read, beside r, the record, so a test
 * can still look at the fields after a failed read. Loading must leave the record unmodified.
 */
#include "record_fixture.h"

#include "../cfg/log_capture.h"
#include "utils/qal_language_type.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Cases hold bare members, so the failure message prints only what varies. An empty argument gives
// "{}", a valid object with all keys absent, which is not the same as having no file.
QByteArray obj(const QByteArray& members) { return "{" + members + "}"; }

std::string text(const QByteArray& b) { return b.toStdString(); }

} // namespace

TEST(InfoJson, ConversionsClampsAndFallbacks)
{
    using R = QALDataImageV1;
    // One row: the members to read and a predicate on the result. The predicate gets the record as
    // const, so it can inspect but not alter what isModified is checked on afterwards.
    struct Case {
        QByteArray members;
        std::function<bool(const R&)> check;
    } cases[] = {
        {R"("zoomVal":10)", [](const R& r) { return r.zoomVal() == 6.0; }},
        {R"("zoomVal":0.5)", [](const R& r) { return r.zoomVal() == 1.0; }},
        {R"("playProgressValue":1.7,"uvcPlayProgressValue":-2)",
         [](const R& r) { return r.playProgressValue() == 1.0 && r.uvcPlayProgressValue() == 0.0; }},
        {R"("multiPointsEnable":false,"multiPoints":3)",
         [](const R& r) { return r.multiPoints() == QALScenarioMultiPointType::unlimit; }},
        {R"("multiPointsEnable":true,"multiPoints":3)",
         [](const R& r) { return r.multiPoints() == QALScenarioMultiPointType::three; }},
        {R"("multiPointsEnable":true,"multiPoints":0)",
         [](const R& r) { return r.multiPoints() == QALScenarioMultiPointType::one; }},
        {R"("multiPointsEnable":true,"multiPoints":7)",
         [](const R& r) { return r.multiPoints() == QALScenarioMultiPointType::one; }},
        {R"("multiPointsEnable":true)", [](const R& r) { return r.multiPoints() == QALScenarioMultiPointType::one; }},
        {R"("scenarioMode":9)", [](const R& r) { return r.scenarioMode() == QALScenarioSceneModeType::base; }},
        {R"("scenarioMode":"2")", [](const R& r) { return r.scenarioMode() == QALScenarioSceneModeType::gas; }},
        {R"("language":40)", [](const R& r) { return r.language() == QALLanguageType::chineseSimplified; }},
        {R"("gasType":14,"gasLeakyType":-1)",
         [](const R& r) {
             // Both numbers lie outside their enums, one above and one below, and each field falls
             // back to its own value instead of failing the read.
             return r.gasType() == QALScenarioSceneGasType::air && r.gasLeakyType() == QALScenarioSceneGasLeakyType::none;
         }},
        // Absent keys where the reader's default differs from the start value.
        {"", [](const R& r) {
             // With no file at all, dynamicRange stays 0.5, distance 1.0 and the camera width 384,
             // as MissingFileKeepsStartValues shows. An empty object overwrites them with 0.0, 0.0
             // and 0.
             return r.language() == QALLanguageType::useSystem && r.dynamicRange() == 0.0 && r.distance() == 0.0
                    && r.uvcCameraWidth() == 0 && r.uvcCameraHeight() == 0 && r.gasCo2Coefficient() == 0.6
                    && r.uvcTempeRangeMax() == 700 && r.multFrequencyList().isEmpty();
         }},
        {R"("fileName":"IMG_1")",
         [](const R& r) { return r.infoFileName() == "IMG_1" && r.showName() == "IMG_1"; }},
        {R"("dateTime":"x")", [](const R& r) { return r.infoFileName().isEmpty() && r.showName().isEmpty(); }},
        {R"("fileName":"IMG_1","showName":"Pump 3")", [](const R& r) { return r.showName() == "Pump 3"; }},
        {R"("deviceId":5,"deviceName":8760.0)",
         [](const R& r) { return r.deviceId() == "5" && r.deviceName() == "8760.0"; }},
        {R"("threshold":"60.5","distance":3)", [](const R& r) { return r.threshold() == 60.5 && r.distance() == 3.0; }},
        {R"("selectedPointIndex":"2")", [](const R& r) { return r.selectedPointIndex() == 2; }},
        {R"("showFFT":"true","showPRPD":"1","showWaveForm":"yes","showSpectrogram":1)",
         [](const R& r) { return r.showFFT() && r.showPRPD() && !r.showWaveForm() && r.showSpectrogram(); }},
        {R"("gpsAltitude":12.5)", [](const R& r) { return r.gpsValid() && r.gpsAltitude() == 12.5; }},
        {R"("gpsAltitude":0.0)", [](const R& r) { return !r.gpsValid(); }},
        {R"("multFrequencyList":[{"value":1.0}])",
         [](const R& r) {
             // The single entry given does not survive: a list of five comes back, from 20 to 40.
             // An empty array gives five entries too, while a value that is no array leaves the
             // list empty.
             const auto& l = r.multFrequencyList();
             return l.size() == 5 && l[0] == QALMultFrequency{20, false} && l[4] == QALMultFrequency{40, false};
         }},
        {R"("multFrequencyList":[])", [](const R& r) { return r.multFrequencyList().size() == 5; }},
        {R"("multFrequencyList":[{"value":21.0,"enable":true},null,{"value":"bad"},{},{"value":50.0}])",
         [](const R& r) {
             // Entries are judged one by one. Of the five, null and "bad" are dropped, and {}
             // stays as a default entry of 20, disabled, which leaves 21, 20 and 50.
             const auto& l = r.multFrequencyList();
             return l.size() == 3 && l[0] == QALMultFrequency{21, true} && l[1] == QALMultFrequency{}
                    && l[2].value == 50.0;
         }},
        {R"("multFrequencyList":"x")", [](const R& r) { return r.multFrequencyList().isEmpty(); }},
        {R"("uvcCameraConnected":true)", [](const R& r) { return !r.uvcCameraConnected(); }},
        {R"("gasCostUnit":"whatever","prpdType":2,"prpdPercentage":40)",
         [](const R& r) { return r.prpdType == QALScenarioScenePowerPRPDType::alongSurface && r.prpdPercentage == 40.0; }},
    };
    for (const Case& c : cases) {
        LogCapture log;
        auto l = loadInfo(obj(c.members));
        // A row that does not load ends the test here, because the predicate would judge a
        // half-read record. A failed predicate only reports, and the next rows still run.
        ASSERT_TRUE(l->ok) << text(c.members);
        EXPECT_TRUE(c.check(*l->r)) << text(c.members);
        EXPECT_FALSE(l->r->isModified) << text(c.members);
    }
}

TEST(InfoJson, InfraredFlagKeptOnlyWithTemperatureFile)
{
    // The table above reads the same member without the third argument and gets false. The JSON
    // value alone is therefore not enough to keep the flag.
    auto l = loadInfo(obj(R"("uvcCameraConnected":true)"), {}, true);
    ASSERT_TRUE(l->ok);
    EXPECT_TRUE(l->r->uvcCameraConnected());
}

TEST(InfoJson, CurrencyRates)
{
    // Builds 19 rates, 1.0 followed by 1.5 up to 18.5, so that from index 1 on, index i holds i +
    // 0.5. Every number has a decimal point, which matters in the last block.
    QByteArray rates19 = "[1.0";
    for (int i = 1; i < 19; ++i)
        rates19 += "," + QByteArray::number(i) + ".5";
    rates19 += "]";
    {
        auto l = loadInfo(obj(R"("currency":1,"currencyList":)" + rates19));
        ASSERT_TRUE(l->ok);
        EXPECT_EQ(l->r->currency(), QALScenarioSceneGasCurrencyType::rmb);
        EXPECT_EQ(l->r->currencyList().size(), 19);
        EXPECT_EQ(l->r->currencyList()[18], 18.5);
    }
    {
        LogCapture log;
        QByteArray rates18 = rates19;
        // Takes off the last rate only, leaving 18. A wrong count does not fail the read: the
        // default rates step in and a message is logged.
        rates18.replace(",18.5", "");
        auto l = loadInfo(obj(R"("currencyList":)" + rates18));
        ASSERT_TRUE(l->ok);
        EXPECT_EQ(l->r->currencyList(), qalDefaultCurrencyRates());
        EXPECT_TRUE(log.contains(QStringLiteral("读取货币汇率出错，使用默认")));
    }
    {
        QByteArray withInteger = rates19;
        // Without its decimal point the first rate parses as an integer, and that ends the read,
        // although the count is right. A plain field such as "distance":3 is more lenient and
        // accepts an integer.
        withInteger.replace("[1.0", "[1");
        auto l = loadInfo(obj(R"("currencyList":)" + withInteger));
        EXPECT_FALSE(l->ok);
    }
}

TEST(InfoJson, BadValuesEndTheReadKeepingEarlierFields)
{
    // Each row sets a bad value between two good members. An index written as 2.0 is refused,
    // though the text "2" is accepted in the table above, and "6O" ends in a letter, not a zero.
    struct Case {
        QByteArray members;
    } cases[] = {
        {R"("dateTime":"D","selectedPointIndex":2.0,"uvcPlayProgressValue":0.5)"},
        {R"("dateTime":"D","selectedPointIndex":null,"uvcPlayProgressValue":0.5)"},
        {R"("dateTime":"D","threshold":"6O","uvcPlayProgressValue":0.5)"},
        {R"("dateTime":"D","assertEnumType":"x","uvcPlayProgressValue":0.5)"},
        {R"("dateTime":"D","zoomVal":true,"uvcPlayProgressValue":0.5)"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        auto l = loadInfo(obj(c.members));
        EXPECT_FALSE(l->ok) << text(c.members);
        EXPECT_EQ(l->r->dateTime(), QStringLiteral("D")) << text(c.members);
        // Still 0.0 and not 0.5, which shows that the read stopped at the bad value instead of
        // skipping it and going on.
        EXPECT_EQ(l->r->uvcPlayProgressValue(), 0.0) << text(c.members);
    }
    // The first text is cut short. The other two are valid JSON, but their top level is not an
    // object.
    for (const QByteArray& broken : {QByteArray("{"), QByteArray("[1,2]"), QByteArray("\"x\"")}) {
        LogCapture log;
        EXPECT_FALSE(loadInfo(broken)->ok) << text(broken);
    }
}

TEST(InfoJson, NamesThatWouldLeaveTheFolderAreRefused)
{
    // A parent path, an empty name and a backslash. The raw string keeps both backslashes, and
    // JSON turns them into one, so the name read is a\b.
    for (const char* members : {R"("fileName":"../x")", R"("fileName":"")", R"("fileName":"a\\b")"}) {
        LogCapture log;
        EXPECT_FALSE(loadInfo(obj(members))->ok) << members;
    }
}

// The device's display name may hold anything; it becomes a path only when a
// save names the archive after it, and that save refuses it.
TEST(InfoJson, AnyDisplayNameLoads)
{
    for (const char* shown : {"A/B 3", "", "../../evil"}) {
        LogCapture log;
        // The name is pasted into the JSON unescaped, so a new case must not contain quotes or
        // backslashes. The empty name stays empty here; only an absent showName takes over the
        // file name.
        auto l = loadInfo(obj(QStringLiteral(R"("fileName":"F","showName":"%1")").arg(shown).toUtf8()));
        EXPECT_TRUE(l->ok) << shown;
        EXPECT_EQ(l->r->showName(), QString::fromUtf8(shown));
        EXPECT_EQ(l->r->infoFileName(), QStringLiteral("F"));
    }
}

TEST(InfoJson, MissingFileKeepsStartValues)
{
    // An empty byte array stands for no info.json at all. That is no error: the read succeeds and
    // the start values remain.
    auto l = loadInfo(QByteArray());
    ASSERT_TRUE(l->ok);
    EXPECT_EQ(l->r->infoFileName(), QStringLiteral("F"));
    EXPECT_EQ(l->r->dynamicRange(), 0.5);
    EXPECT_EQ(l->r->distance(), 1.0);
    EXPECT_EQ(l->r->language(), QALLanguageType::chineseSimplified);
    EXPECT_EQ(l->r->uvcCameraWidth(), 384);
}
