/*
 * Checks how a V0 device folder becomes a QALDataImageV0 record. A test writes the device's files
 * into a V0Folder, loads it, and compares the fields, the derived values and the log lines; two
 * tests go through QALDataControllerV0::importData instead, whose answer arrives on the event
 * loop. The fixture supplies the log capture, a folder and an OCR front-end without a library,
 * over which the OCR tests install a FakeTess of their own. The CO2 coefficient in QALConfig is
 * shared by the tests, so those that change it set it to 0.6 at the end.
 */
#include "devices/imager/data/v0/qal_data_image_v0.h"

#include "cfg/qal_config.h"
#include "cfg/qal_scenario_type_convert.h"
#include "data/qal_data_controller_v0.h"
#include "devices/imager/data/qal_tesseract_util.h"
#include "native/qal_doa_native.h"

#include "fake_tesseract.h"
#include "log_lines.h"
#include "v0_folder.h"

#include "testsupport/qt_wait.h"
#include "utils/picture/qal_picture_reader.h"
#include "utils/qal_import_result.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace {

// Members are built in this order and destroyed in reverse, so the log is captured before the OCR
// and the folder are set up and until both are gone.
class RecordV0 : public ::testing::Test {
protected:
    LogLines log;
    FakeTesseractScope noOcr{nullptr};
    V0Folder folder;
};

// A white JPEG, encoded in memory. Its size is what counts: the text comes from the fake engine,
// not from the pixels.
QByteArray photo(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPG");
    return bytes;
}

// An info.dat with the given key lines and point rows (header N counted).
QStringList infoDat(const QStringList& keys, const QStringList& rows)
{
    // The count includes this header: two key lines give LINECOUNT3, and the point rows start on
    // the fourth line.
    QStringList lines = {QStringLiteral("20230506123456.789\tLINECOUNT%1").arg(keys.size() + 1)};
    return lines + keys + rows;
}

// Seven tab-separated fields, the fewest a base row may have: ToleratedDeviceFileFaults shows one
// with six being dropped. The second field ends up in frequencyDown and the fourth in
// dynamicRange.
const QString baseRow = QStringLiteral("1\t2000\t8000\t12\t70.5\t320\t240");
// Eleven fields, as a gas row needs; GasPointsAndCost shows one with ten being dropped.
const QString gasRow = QStringLiteral("1\t20000\t40000\t10\t65.3\t320\t240\t2.5\t12.3\t45.6\t120");

// A 96 kHz mono float WAV of `seconds` with a tone.
QByteArray floatWav(int seconds)
{
    // Three seconds give 288000 samples of 4 bytes, with the 44-byte header 1152044 bytes.
    const int n = 96000 * seconds;
    QByteArray bytes(44 + 4 * n, '\0');
    memcpy(bytes.data(), "RIFF", 4);
    memcpy(bytes.data() + 8, "WAVEfmt ", 8);
    // Format code 3 is IEEE float. The sizes, the channel count and the sample rate stay zero in
    // this header, so the file suits only a reader that takes 96 kHz mono for granted.
    qToLittleEndian<quint16>(3, bytes.data() + 20);
    memcpy(bytes.data() + 36, "data", 4);
    // The sine is joined by a pulse of 4 samples every 960, which is every 10 ms or 100 times a
    // second at 96 kHz. The peak of 0.5 + 0.4 stays below full scale.
    for (int i = 0; i < n; ++i)
        qToLittleEndian<float>(float(0.5 * std::sin(i * 0.07) + (i % 960 < 4 ? 0.4 : 0.0)),
                               bytes.data() + 44 + 4 * i);
    return bytes;
}

} // namespace

TEST_F(RecordV0, ImageFromDeviceFiles)
{
    folder.infoDat(V0Folder::baseInfoDat());
    folder.write("M1.jpg", photo(1280, 720));
    // The tag texts are joined in name order without regard to case, so A.TXT comes before b.txt,
    // and are trimmed. The blank c.txt adds no line to the description but still counts among the
    // 3 files in the log.
    folder.writeText("tag/b.txt", QStringLiteral("  第二条 \n"));
    folder.writeText("tag/A.TXT", "first");
    folder.writeText("tag/c.txt", " ");

    QString error;
    const auto r = folder.load(&error);
    ASSERT_TRUE(r) << error.toStdString();
    EXPECT_EQ(r->fileName, "M1");
    EXPECT_EQ(r->albumName.get(), "M1");
    EXPECT_EQ(r->showName.get(), "M1");
    EXPECT_EQ(r->deviceType, QALDeviceType::firstGeneration);
    EXPECT_EQ(r->dataFileType, QALDataFileType::image);
    EXPECT_EQ(r->version.get(), "V1.0.5");
    EXPECT_EQ(r->deviceId.get(), "SN20230001");
    EXPECT_EQ(r->deviceName.get(), "CAM-1");
    EXPECT_EQ(r->infoDeviceType.get(), "CAM-1");
    EXPECT_EQ(r->dateTime.get(), "2023-05-06 12:34:56.789");
    EXPECT_EQ(r->scenarioMode.get(), QALScenarioSceneModeType::base);
    EXPECT_EQ(r->scenarioName.get(), QStringLiteral("基础"));
    ASSERT_EQ(r->detectionPoints.size(), 2);
    EXPECT_EQ(r->detectionPoints.at(1).positionX, 100);
    EXPECT_EQ(r->frequencyDown.get(), 2000.0);
    EXPECT_EQ(r->frequencyUp.get(), 8000.0);
    EXPECT_EQ(r->dynamicRange.get(), 12.0);
    EXPECT_EQ(r->distance.get(), 1.0);
    EXPECT_EQ(r->rx1, 0.5);
    EXPECT_EQ(r->description.get(), QStringLiteral("first\n第二条"));
    EXPECT_TRUE(log.contains(QStringLiteral("成功读取tag文件夹下的txt文件内容: 3个文件")));
    EXPECT_EQ(r->currencyLabel.get(), "$");
    EXPECT_EQ(r->cardMode.get(), QALAcquisitionCardSamplesType::k96000);
    EXPECT_EQ(r->powerACFrequency.get(), QALScenarioScenePowerFrequencyType::f50);
    // No OCR library here: the level is unknown, and the import goes on.
    EXPECT_EQ(r->maxdBSplash.get(), "N/A");
    EXPECT_TRUE(log.contains(QStringLiteral("Tesseract初始化失败")));
    // Filling the fields during the load must not count as an edit.
    EXPECT_FALSE(r->isModified);
    EXPECT_TRUE(r->toString().startsWith(
        QStringLiteral("QALDataImageV0(dateTime: 2023-05-06 12:34:56.789, version: V1.0.5, deviceId: SN20230001")));
    EXPECT_TRUE(r->toString().contains(QStringLiteral(", gasValue: 0.0 , ec: 0.0, sp: 0.0, detectionPoints: "
                                                      "[QALImagePointV0(seqNumber: 1, freqBandLow: 2000.0")));
}

// Shows which evidence decides the scene. A leak pressure alone leaves it at base; together with a
// currency it means gas. A pddtemp.txt outranks both and means power, so its seven-field row is
// accepted despite the gas keys. DJIType:89 gives power and a drone without any such file.
TEST_F(RecordV0, SceneRules)
{
    const struct {
        const char* name;
        QStringList keys;
        QString row;
        bool pddFile;
        QALScenarioSceneModeType scene;
        QALDeviceType device;
    } cases[] = {
        {"plain", {}, baseRow, false, QALScenarioSceneModeType::base, QALDeviceType::firstGeneration},
        {"pressure only", {"LeakPressure:600"}, baseRow, false, QALScenarioSceneModeType::base,
         QALDeviceType::firstGeneration},
        {"pressure and currency", {"LeakPressure:600", "LossUnit:1"}, gasRow, false, QALScenarioSceneModeType::gas,
         QALDeviceType::firstGeneration},
        {"pdd file", {"LeakPressure:600", "LossUnit:1"}, baseRow, true, QALScenarioSceneModeType::power,
         QALDeviceType::firstGeneration},
        {"drone", {"DJIType:89"}, baseRow, false, QALScenarioSceneModeType::power, QALDeviceType::drone},
    };
    for (const auto& c : cases) {
        // A folder of its own for each case, so that a pddtemp.txt does not carry over to the next
        // one.
        V0Folder f;
        f.infoDat(infoDat(c.keys, {c.row}));
        f.write("M1.jpg", photo(800, 450));
        // The file is empty: its presence alone decides.
        if (c.pddFile)
            f.write("pddtemp.txt", "");
        QString error;
        const auto r = f.load(&error);
        ASSERT_TRUE(r) << c.name << ": " << error.toStdString();
        EXPECT_EQ(r->scenarioMode.get(), c.scene) << c.name;
        EXPECT_EQ(r->scenarioName.get(), qalLabel(c.scene)) << c.name;
        EXPECT_EQ(r->deviceType, c.device) << c.name;
    }
}

// Loads one key line at a time and checks the field it ends up in. A PDDLength of 200 means 60 Hz,
// while 100 and 250 mean 50 Hz. LossUnit selects a currency label, and both 15 and -1 give the CNY
// one. A blank after the colon is accepted, as in "EC: 1.5", and an unknown key is passed over,
// which leaves the label at "$".
TEST_F(RecordV0, KeyLines)
{
    using F = QALScenarioScenePowerFrequencyType;
    const struct {
        const char* line;
        std::function<void(const QALDataImageV0&)> check;
    } cases[] = {
        {"PDDLength:200", [](const QALDataImageV0& r) { EXPECT_EQ(r.powerACFrequency.get(), F::f60); EXPECT_EQ(r.pddLength, 200); }},
        {"PDDLength:100", [](const QALDataImageV0& r) { EXPECT_EQ(r.powerACFrequency.get(), F::f50); }},
        {"PDDLength:250", [](const QALDataImageV0& r) { EXPECT_EQ(r.powerACFrequency.get(), F::f50); }},
        {"LossUnit:3", [](const QALDataImageV0& r) { EXPECT_EQ(r.currencyLabel.get(), QStringLiteral("GBP ￡")); }},
        {"LossUnit:15", [](const QALDataImageV0& r) { EXPECT_EQ(r.currencyLabel.get(), QStringLiteral("CNY ¥")); }},
        {"LossUnit:-1", [](const QALDataImageV0& r) { EXPECT_EQ(r.currencyLabel.get(), QStringLiteral("CNY ¥")); }},
        {"EC: 1.5", [](const QALDataImageV0& r) { EXPECT_EQ(r.ec.get(), 1.5); }},
        {"SP:6", [](const QALDataImageV0& r) { EXPECT_EQ(r.sp.get(), 6.0); }},
        {"GasValue:0.25", [](const QALDataImageV0& r) { EXPECT_EQ(r.gasValue.get(), 0.25); }},
        {"AnnualWorkTime:8760", [](const QALDataImageV0& r) { EXPECT_EQ(r.gasWorkingHours.get(), 8760.0); }},
        {"ry3:-2.5", [](const QALDataImageV0& r) { EXPECT_EQ(r.ry3, -2.5); }},
        {"unknown:1", [](const QALDataImageV0& r) { EXPECT_EQ(r.currencyLabel.get(), "$"); }},
    };
    for (const auto& c : cases) {
        V0Folder f;
        f.infoDat(infoDat({QString::fromUtf8(c.line)}, {baseRow}));
        f.write("M1.jpg", photo(64, 64));
        QString error;
        const auto r = f.load(&error);
        ASSERT_TRUE(r) << c.line << ": " << error.toStdString();
        c.check(*r);
    }
}

// Each of these faults must stop the load: no record comes back, the error text names the cause,
// and the log holds the failure line. Among them are a count of 9 lines in a file of two, and a
// file whose rows are a row of three fields and a bare heading, which leaves no point at all.
TEST_F(RecordV0, FatalDeviceFileFaults)
{
    const struct {
        const char* name;
        std::function<void(const V0Folder&)> prepare;
        const char* message;
    } cases[] = {
        {"no usrInfo.ini", [](const V0Folder& f) { f.removeUsrInfo(); }, "usrInfo.ini文件不存在"},
        {"no info.dat", [](const V0Folder& f) { QFile::remove(f.path("info.dat")); }, "info.dat文件不存在"},
        {"empty info.dat", [](const V0Folder& f) { f.write("info.dat", ""); }, "info.dat文件为空"},
        {"info.dat not UTF-8", [](const V0Folder& f) { f.write("info.dat", "20230506123456.789\tLINECOUNT1\n\xff\xfe"); }, "UTF-8"},
        {"no line count", [](const V0Folder& f) { f.infoDat({"20230506123456.789", baseRow}); }, "行数"},
        {"short count field", [](const V0Folder& f) { f.infoDat({"20230506123456.789\tLINE8", baseRow}); }, "行数"},
        {"count beyond the file", [](const V0Folder& f) { f.infoDat({"20230506123456.789\tLINECOUNT9", baseRow}); }, "行数"},
        {"bad number", [](const V0Folder& f) { f.infoDat(infoDat({"LossUnit:abc"}, {baseRow})); }, "LossUnit:abc"},
        {"no valid row", [](const V0Folder& f) { f.infoDat(infoDat({}, {"1\t2\t3", "seqNumber"})); }, "没有有效的数据点"},
    };
    for (const auto& c : cases) {
        V0Folder f;
        // A folder that would load is written first, so that the failure can come only from what
        // `prepare` breaks.
        f.infoDat(infoDat({}, {baseRow}));
        f.write("M1.jpg", photo(64, 64));
        c.prepare(f);
        // The log gathers lines over all cases; without this, the failure line of an earlier case
        // would satisfy the check below.
        log.clear();
        QString error;
        EXPECT_FALSE(f.load(&error)) << c.name;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << c.name << ": " << error.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("V0数据加载失败: M1, 错误: "))) << c.name;
    }
}

TEST_F(RecordV0, ToleratedDeviceFileFaults)
{
    // The header has a date in another form, which gives an empty dateTime instead of a failure.
    // Of the three rows, the first has six fields and the second has "x" where a number belongs,
    // so only baseRow becomes a point.
    folder.infoDat({"2023-05-06\tLINECOUNT1", "1\t2\t3\t4\t5\t6", "1\t2\t3\t4\t5\tx\t7", baseRow});
    folder.write("M1.jpg", photo(64, 64));
    // In GBK the byte 0x81 opens a two-byte character, and a blank cannot be its second byte, so
    // the text cannot be decoded.
    folder.write("itemInfo.ini", "[itemInfo]\ntype=1\n[Electric]\nfaultSite=\x81\x20\n");
    folder.writeText("tag/x.txt", "note");
    // 0xC3 opens a two-byte UTF-8 character, which "(" cannot complete. Only this file is dropped;
    // x.txt still gives the description.
    folder.write("tag/y.txt", "\xc3(");
    QString error;
    const auto r = folder.load(&error);
    ASSERT_TRUE(r) << error.toStdString();
    EXPECT_EQ(r->dateTime.get(), QString());
    EXPECT_TRUE(log.contains(QStringLiteral("解析日期时间失败: 2023-05-06, 错误: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("数据点格式错误: 1\t2\t3\t4\t5\t6")));
    EXPECT_TRUE(log.contains(QStringLiteral("解析数据点失败: ")));
    EXPECT_EQ(r->detectionPoints.size(), 1);
    // The undecodable itemInfo.ini counts as type 0 without values.
    EXPECT_TRUE(log.contains(QStringLiteral("读取INI文件失败")));
    EXPECT_EQ(r->faultSite.get(), QString());
    // Tells the fallback to type 0 from a read as type 1, which would give 0.0 for a missing
    // distance, as ItemInfoInGbk shows.
    EXPECT_EQ(r->distance.get(), 1.0);
    EXPECT_TRUE(log.contains(QStringLiteral("读取txt文件失败: ")));
    EXPECT_EQ(r->description.get(), "note");
}

// The type chooses the section that is read: 0 takes the gas type and fault site from GasLeak, 1
// takes the values of Electric, and 2 takes neither, even when both sections are there. A type
// that is no number counts as 0. With type 1, a missing distance or an unreadable voltage becomes
// 0.0; with the others the distance stays at 1.0.
TEST_F(RecordV0, ItemInfoInGbk)
{
    const struct {
        QString ini;
        QString gasType, faultSite;
        double distance, voltage;
        // Under type 1 the unit is compared with regard to case: "V" gives V, while "v" ends up as
        // kV.
        QALVoltageUnitType unit;
    } cases[] = {
        {QStringLiteral("[itemInfo]\r\ntype=0\r\n[GasLeak]\r\nairType=压缩空气\r\nfaultSite=法兰接口\r\n"),
         QStringLiteral("压缩空气"), QStringLiteral("法兰接口"), 1.0, 0.0, QALVoltageUnitType::V},
        {QStringLiteral("[itemInfo]\ntype=1\n[Electric]\ndistance=3.5\nvoltage=110\nelecUnit=kV\nfaultSite=母线\n"),
         QString(), QStringLiteral("母线"), 3.5, 110.0, QALVoltageUnitType::kV},
        {QStringLiteral("[itemInfo]\ntype=1\n[Electric]\nelecUnit=V\nvoltage=abc\n"), QString(), QString(), 0.0, 0.0,
         QALVoltageUnitType::V},
        {QStringLiteral("[itemInfo]\ntype=1\n[Electric]\nelecUnit=v\n"), QString(), QString(), 0.0, 0.0,
         QALVoltageUnitType::kV},
        {QStringLiteral("[itemInfo]\ntype=2\n[GasLeak]\nairType=氮气\n[Electric]\ndistance=9\n"), QString(), QString(),
         1.0, 0.0, QALVoltageUnitType::V},
        {QStringLiteral("[itemInfo]\ntype=x\n[GasLeak]\nairType=氮气\n"), QStringLiteral("氮气"), QString(), 1.0, 0.0,
         QALVoltageUnitType::V},
    };
    for (const auto& c : cases) {
        V0Folder f;
        f.infoDat(infoDat({}, {baseRow}));
        f.write("M1.jpg", photo(64, 64));
        f.writeGbk("itemInfo.ini", c.ini);
        const auto r = f.load();
        ASSERT_TRUE(r) << c.ini.toStdString();
        EXPECT_EQ(r->gasType.get(), c.gasType) << c.ini.toStdString();
        EXPECT_EQ(r->faultSite.get(), c.faultSite) << c.ini.toStdString();
        EXPECT_EQ(r->distance.get(), c.distance) << c.ini.toStdString();
        EXPECT_EQ(r->voltage.get(), c.voltage) << c.ini.toStdString();
        EXPECT_EQ(r->voltageUnit.get(), c.unit) << c.ini.toStdString();
    }
}

TEST_F(RecordV0, GasPointsAndCost)
{
    QStringList lines = V0Folder::gasInfoDat();
    lines.insert(9, QStringLiteral("9\t1\t2\t3\t4\t5\t6\t7\t8\t9")); // 10 values: not a gas row
    folder.infoDat(lines);
    folder.write("M1.jpg", photo(64, 64));
    // Set before the load, so that the CO2 figure computed there uses a known factor.
    QALConfig::gasCo2Coefficient().set(0.6);
    const auto r = folder.load();
    ASSERT_TRUE(r);
    EXPECT_TRUE(log.contains(QStringLiteral("气体模式数据点格式错误: 9\t1")));
    ASSERT_EQ(r->detectionPoints.size(), 2);
    EXPECT_EQ(r->scenarioMode.get(), QALScenarioSceneModeType::gas);
    EXPECT_EQ(r->currencyLabel.get(), "USD $");
    EXPECT_EQ(r->gasLeakage.get(), 2.0);
    // The level is worked out from 120, which is sixty times the leakage of 2.0: the same flow per
    // minute instead of per second.
    EXPECT_EQ(r->gasLeakageLevel.get(), QALScenarioTypeConvert::calculateLeakageLevel(120));
    EXPECT_EQ(r->distance.get(), 2.5);
    EXPECT_EQ(r->frequencyUp.get(), 40000.0);
    EXPECT_EQ(r->leakPressure.get(), 600.0);

    // Cost of the loaded values: Q 2 mL/s, S 6, H 8760 h, price 0.2, E 0.5.
    const double k = 60.0 / 1000.0 / 1000.0;
    // `k` turns mL/s into cubic metres per minute: 60 seconds over a million millilitres. So 2 ×
    // 0.00006 × 6 × 8760 gives about 6.307.
    const double power = 2.0 * k * 6.0 * 8760.0;
    // The leak pressure is relative to the air outside, so one atmosphere, 101.325 kPa, is added
    // before dividing by it: 701.325 × 2 / 101.325 is about 13.84 mL/s of expanded gas.
    const double qs = (600.0 + 101.325) * 2.0 / 101.325;
    EXPECT_DOUBLE_EQ(r->electricityConsumption.get(), power);
    // 0.0036 turns mL/s into cubic metres per hour. The lost gas costs about 87.31 and the
    // electricity 6.307 × 0.5, about 3.15, which makes about 90.46 together.
    EXPECT_DOUBLE_EQ(r->economicLoss.get(), 0.0036 * qs * 0.2 * 8760.0 + power * 0.5);
    EXPECT_DOUBLE_EQ(r->co2Emission.get(), power * 0.6);

    // Edits of the inputs, the global coefficient included, recompute and mark.
    r->setModified();
    // Without a leak all three results must fall to exactly zero, the gas part of the loss
    // included.
    r->gasLeakage.set(0.0);
    EXPECT_TRUE(r->isModified);
    EXPECT_EQ(r->electricityConsumption.get(), 0.0);
    EXPECT_EQ(r->economicLoss.get(), 0.0);
    EXPECT_EQ(r->co2Emission.get(), 0.0);
    r->gasLeakage.set(2.0);
    QALConfig::gasCo2Coefficient().set(0.5);
    EXPECT_DOUBLE_EQ(r->co2Emission.get(), power * 0.5);
    QALConfig::gasCo2Coefficient().set(0.6);
}

// Two rules meet here. The line "seqNumber" ends the key lines before the count does, so EC:9 is
// not read and ec stays 1. The rows still start after the five counted lines, so the row of ones,
// being the fifth, is no point and baseRow is the only one.
TEST_F(RecordV0, EarlySeqNumberEndsKeyLines)
{
    folder.infoDat({"20230506123456.789\tLINECOUNT5", "EC:1", "seqNumber", "EC:9", "1\t1\t1\t1\t1\t1\t1", baseRow});
    folder.write("M1.jpg", photo(64, 64));
    const auto r = folder.load();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ec.get(), 1.0);
    ASSERT_EQ(r->detectionPoints.size(), 1);
    EXPECT_EQ(r->frequencyDown.get(), 2000.0);
}

TEST_F(RecordV0, WhatMarksTheRecordAndClearingStopsWatching)
{
    folder.infoDat(V0Folder::gasInfoDat());
    folder.write("M1.jpg", photo(64, 64));
    auto r = folder.load();
    ASSERT_TRUE(r);
    // Called without an argument, setModified clears the flag, as the check after the two changes
    // below shows.
    r->setModified();
    // The level text and the currency label can change without marking the record.
    r->maxdBSplash.set("80dB");
    r->currencyLabel.set("EUR €");
    EXPECT_FALSE(r->isModified);
    // Each text the user types on the record's page marks it alone.
    for (Observable<QString>* typed : {&r->faultSite, &r->showName, &r->weather}) {
        r->setModified();
        typed->set(typed->get() + QStringLiteral(" B"));
        EXPECT_TRUE(r->isModified) << typed->get().toStdString();
    }

    r->setModified();
    // A change of the global coefficient recomputes the record's CO2 figure, and that counts as a
    // modification too.
    QALConfig::gasCo2Coefficient().set(0.7);
    EXPECT_TRUE(r->isModified);

    // Clearing ends the record's watching of its inputs and of the global coefficient, so the
    // changes below reach neither the flag nor co2Emission. The second call checks that clearing a
    // cleared record does no harm.
    r->clearMemory();
    r->clearMemory();
    r->setModified();
    const double co2 = r->co2Emission.get();
    QALConfig::gasCo2Coefficient().set(0.8);
    r->gasLeakage.set(5.0);
    EXPECT_FALSE(r->isModified);
    EXPECT_EQ(r->co2Emission.get(), co2);

    // A record that is gone no longer hears of the global coefficient.
    auto other = folder.load();
    ASSERT_TRUE(other);
    // The change of the coefficient below would call into the destroyed record if its watch were
    // still in place.
    other.reset();
    QALConfig::gasCo2Coefficient().set(0.6);
}

// Row i has the lower frequency 1000 + i and the dynamic range i, so the two values tell which row
// was picked: 1060 and 60 mean row 60.
TEST_F(RecordV0, FrameIndexPicksThePoint)
{
    QStringList rows;
    for (int i = 0; i < 100; ++i)
        rows << QStringLiteral("%1\t%2\t9000\t%3\t60\t1\t1").arg(i + 1).arg(1000 + i).arg(i);
    folder.infoDat(infoDat({}, rows));
    folder.write("M1.mp4", "");
    auto r = folder.load();
    ASSERT_TRUE(r);
    ASSERT_EQ(r->dataFileType, QALDataFileType::video);
    EXPECT_TRUE(r->fftDataList.get().isEmpty());
    EXPECT_EQ(r->prpdHandle, nullptr);

    // Progress 0: nothing changes.
    r->currentFrameIndex.set(3);
    EXPECT_EQ(r->frequencyDown.get(), 1000.0);

    r->playProgressValue.set(0.5);
    const struct {
        int frame;
        double low;
    } cases[] = {{40, 1060}, {90, 1090}, {99, 1099}, {100, 1099}, {150, 1099}, {0, 1099}};
    // The order matters, because the record keeps its state between the cases. At progress 0.5,
    // frame 40 picks row 60 rather than row 40, while 90 and 99 pick the rows of their own number.
    // Frames 100, 150 and 0 come after 99 and still show 1099, the values of the last row.
    for (const auto& c : cases) {
        // Cleared by hand, since setting the play progress above has marked the record.
        r->isModified = false;
        r->currentFrameIndex.set(c.frame);
        EXPECT_EQ(r->frequencyDown.get(), c.low) << c.frame;
        EXPECT_EQ(r->dynamicRange.get(), c.low - 1000) << c.frame;
        // The shown frame and the values it picks are not edits.
        EXPECT_FALSE(r->isModified) << c.frame;
    }
    // Moving the play position is.
    r->playProgressValue.set(0.25);
    EXPECT_TRUE(r->isModified);
}

TEST_F(RecordV0, VideoAudioWindowSpectraAndPrpd)
{
    folder.infoDat(infoDat({"PDDLength:240"}, {baseRow}));
    folder.write("pddtemp.txt", "");
    folder.write("M1.mp4", "");
    // Three seconds of sound are longer than the one-second window, so the play position can move
    // to another part of the file.
    folder.write("wav/single_pickup.wav", floatWav(3));
    auto r = folder.load();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->scenarioMode.get(), QALScenarioSceneModeType::power);
    // One second at 96 kHz: 93 whole blocks of 1024 samples.
    ASSERT_EQ(r->fftDataList.get().size(), 93);
    // A transform of 1024 real samples has 1024 / 2 + 1 = 513 distinct frequency bins.
    EXPECT_EQ(r->fftDataList.get().first().size(), 513);
    // The PRPD checks below need the native library; if it did not load, the test stops here with
    // the library's own message.
    ASSERT_TRUE(QALConfig::doa().isLoaded()) << QALConfig::doa().errorString().toStdString();
    EXPECT_NE(r->prpdHandle, nullptr);
    EXPECT_EQ(r->prpdData.get().data.size(), 2400);
    int spectra = 0;
    auto sub = r->fftDataList.watch([&](const auto&) { ++spectra; });
    r->playProgressValue.set(1.0);
    // One move of the play position must replace the spectra in one go, not notify the watcher
    // several times.
    EXPECT_EQ(spectra, 1);
    r->clearMemory();
    EXPECT_EQ(r->prpdHandle, nullptr);
    EXPECT_TRUE(r->fftDataList.get().isEmpty());
    // The handle is already null here; a repeated call must cope with that.
    r->clearMemory();
}

TEST_F(RecordV0, MarkAudioFiles)
{
    // There is no tag folder yet, which gives an empty list.
    EXPECT_TRUE(folder.record()->getMarkAudioFileList().isEmpty());
    folder.write("tag/b.WAV", "x");
    folder.write("tag/a.wav", "x");
    folder.write("tag/c.txt", "x");
    folder.write("tag/sub/d.wav", "x");
    // The extension is matched without regard to case, the text file is left out, the subfolder is
    // not searched, and the full paths come sorted by name.
    EXPECT_EQ(folder.record()->getMarkAudioFileList(), (QStringList{folder.path("tag/a.wav"), folder.path("tag/b.WAV")}));
}

// A tag folder that cannot be listed (here a link to itself, which no user
// can open) gives no voice marks and says so in the log; a missing one is
// no failure.
TEST_F(RecordV0, MarkAudioFolderThatCannotBeListed)
{
    log.clear();
    EXPECT_TRUE(folder.record()->getMarkAudioFileList().isEmpty());
    // The missing folder has to stay silent in the log, otherwise the same check after the link is
    // made would prove nothing.
    EXPECT_FALSE(log.contains(QStringLiteral("获取标记音频文件列表失败: ")));
    ASSERT_TRUE(QFile::link(folder.path("tag"), folder.path("tag")));
    EXPECT_TRUE(folder.record()->getMarkAudioFileList().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("获取标记音频文件列表失败: ")));
}

TEST_F(RecordV0, LevelTextFromThePhoto)
{
    FakeTess fake;
    // Takes over from the fixture's scope without a library; resetting the front-end makes it ask
    // for an engine again.
    FakeTesseractScope ocr(&fake);
    folder.infoDat(infoDat({}, {baseRow}));
    folder.write("M1.jpg", photo(1280, 720));
    auto r = folder.load();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->maxdBSplash.get(), "75.3dB");
    // The engine gets only the part of the photo that holds the level: from x 696 to 775 and y 57
    // to 72, so 79 by 15 pixels. The line break after "75.3dB" is trimmed.
    EXPECT_EQ(fake.width, 79);
    EXPECT_EQ(fake.height, 15);

    // A drone photo 1280 wide with type 89.
    V0Folder drone;
    drone.infoDat(infoDat({"DJIType:89"}, {baseRow}));
    drone.write("M1.jpg", photo(1280, 720));
    fake.text = "";
    r = drone.load();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->imageWidth, 1280);
    // The rectangle for type 89 at width 1280 runs from x 617 to 721 and y 0 to 28, so 104 by 28.
    EXPECT_EQ(fake.width, 104);
    EXPECT_EQ(fake.height, 28);
    // An empty recognition gives the same "N/A" as a missing library.
    EXPECT_EQ(r->maxdBSplash.get(), "N/A");

    // Video records never need the OCR.
    fake.creates = 0;
    // Drops the engine made for the photos, so that any use of the OCR by the video would have to
    // create one and show in the count.
    QALTesseractUtil::resetForTesting();
    V0Folder video;
    video.infoDat(infoDat({}, {baseRow}));
    video.write("M1.mp4", "");
    ASSERT_TRUE(video.load());
    EXPECT_EQ(fake.creates, 0);
}

// The level text of a photo is read off the event loop: while the engine
// recognises, the window keeps answering (a timer keeps firing), and the
// import files the record with its level on the event loop once it is read.
TEST_F(RecordV0, ImportKeepsTheEventLoopTurningWhileTheLevelIsRead)
{
    FakeTess fake;
    FakeTesseractScope ocr(&fake);
    std::mutex mutex;
    std::condition_variable changed;
    // Both flags are shared between the recognising thread and the test and are touched only with
    // `mutex` held.
    bool inside = false, release = false;
    fake.onRecognize = [&] {
        std::unique_lock lock(mutex);
        inside = true;
        changed.notify_all();
        // Bounded: a recognition on the event loop fails the test, not hangs it.
        (void)testsupport::waitOnCondition(changed, lock, [&] { return release; });
        // Cleared when the wait ends for any reason, so isInside() is true only while the
        // recognition is really being held up.
        inside = false;
    };
    const auto isInside = [&] {
        std::lock_guard lock(mutex);
        return inside;
    };
    folder.infoDat(infoDat({}, {baseRow}));
    folder.write("M1.jpg", photo(1280, 720));

    int ticks = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    QALDataControllerV0 controller;
    // Stays empty until the callback runs, which tells "no answer yet" from any result code.
    std::optional<QALQdatFileImportErrorCode> result;
    Qt::HANDLE answeredOn = nullptr;
    controller.importData(folder.dir(), [&](QALQdatFileImportErrorCode code) {
        result = code;
        answeredOn = QThread::currentThreadId();
    });
    ASSERT_TRUE(testsupport::waitFor(isInside)) << "the engine was never reached while the loop turned";
    // Ticks from before the recognition prove nothing, so counting starts here: three more must
    // come while the engine is still held.
    const int ticksAtEntry = ticks;
    EXPECT_TRUE(testsupport::waitFor([&] { return ticks >= ticksAtEntry + 3 && isInside(); }));
    EXPECT_FALSE(result.has_value()) << "answered before the level was read";
    {
        std::lock_guard lock(mutex);
        // Set under the mutex the worker waits with, so the change cannot slip in between its look
        // at the flag and its going to sleep.
        release = true;
        changed.notify_all();
    }
    ASSERT_TRUE(testsupport::waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(*result, QALQdatFileImportErrorCode::ok);
    // The callback must run on the thread of the event loop, although the level was read on
    // another one.
    EXPECT_EQ(answeredOn, QThread::currentThreadId());
    ASSERT_EQ(controller.newDataMap.records().size(), 1);
    EXPECT_EQ(controller.newDataMap.records().first()->maxdBSplash.get(), "75.3dB");
}

// A drone's photo tells where its level stands by its width, read from its
// header on the OCR thread: the import reads no picture file on the
// window's thread.
TEST_F(RecordV0, ADronePhotosWidthIsReadOffTheWindowsThread)
{
    FakeTess fake;
    FakeTesseractScope ocr(&fake);
    // Atomic, because the hook runs on whichever thread reads a picture.
    std::atomic<int> reads{0}, readsOnWindow{0};
    QALPictureReader::setFileReadHookForTesting([&](const QString&) {
        ++reads;
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            ++readsOnWindow;
    });
    // The hook is global and refers to the counters above. The guard removes it before they are
    // destroyed, even when an assertion leaves the test early.
    const auto unhook = qScopeGuard([] { QALPictureReader::setFileReadHookForTesting({}); });
    folder.infoDat(infoDat({"DJIType:89"}, {baseRow}));
    folder.write("M1.jpg", photo(1280, 720));
    QALDataControllerV0 controller;
    std::optional<QALQdatFileImportErrorCode> result;
    controller.importData(folder.dir(), [&](QALQdatFileImportErrorCode code) { result = code; });
    ASSERT_TRUE(testsupport::waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(*result, QALQdatFileImportErrorCode::ok);
    // Shows that the hook saw a read at all; without this, zero reads on the window's thread would
    // mean nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(readsOnWindow.load(), 0);
    // The rectangle of a 1280-wide photo of type 89.
    EXPECT_EQ(fake.width, 104);
    EXPECT_EQ(fake.height, 28);
}

// Calls the static ocrRect directly, so it needs neither the fixture nor a folder. The width
// chooses the columns, and type 89 has its text higher up than the other types at the same width.
// A width of -1 gives the same columns as 1920.
TEST(RecordV0Rect, DroneTable)
{
    const struct {
        int dji, width;
        QRectF rect;
    } cases[] = {
        {89, 800, QRectF(QPointF(305, 0), QPointF(369, 18))},    {1, 800, QRectF(QPointF(305, 54), QPointF(369, 72))},
        {89, 1024, QRectF(QPointF(493, 0), QPointF(577, 30))},   {1, 1024, QRectF(QPointF(493, 60), QPointF(577, 90))},
        {89, 1280, QRectF(QPointF(617, 0), QPointF(721, 28))},   {0, 1280, QRectF(QPointF(617, 80), QPointF(721, 106))},
        {89, 1920, QRectF(QPointF(926, 0), QPointF(1080, 46))},  {7, -1, QRectF(QPointF(926, 119), QPointF(1080, 165))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QALDataImageV0::ocrRect(true, c.dji, c.width), c.rect) << c.dji << " " << c.width;
    // With the first argument false, the same type and width give another rectangle, the 79 by 15
    // one that LevelTextFromThePhoto sees for an ordinary photo.
    EXPECT_EQ(QALDataImageV0::ocrRect(false, 89, 1280), QRectF(QPointF(696, 57), QPointF(775, 72)));
}
