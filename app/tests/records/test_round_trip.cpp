/*
 * Checks that what the record writes can be read back. fill sets the fields to unusual values,
 * toInfoJson and toMarkJson turn the record into JSON, encodeJson makes the bytes, and a second
 * record in a folder of its own loads them. Both records are then compared through their JSON.
 * Further tests cover values that change on the way, the exact text written, and numbers that JSON
 * cannot hold.
 */
#include "record_fixture.h"

#include "../cfg/log_capture.h"
#include "utils/qal_json.h"
#include "utils/qal_language_type.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Every stored field away from its start value.
void fill(QALDataImageV1& r, QALScenarioSceneModeType scene)
{
    r.dateTime.set("2024-03-15 10:20:30");
    r.albumName.set("20240315");
    r.infoFileName.set("F");
    r.showName.set("Pump 3");
    r.version.set("1.0.0");
    r.deviceId.set("SN1");
    r.deviceName.set("CAM");
    r.infoDeviceType.set("CAM-X");
    r.manufacturerName.set("M");
    r.scenarioName.set("气体");
    r.scenarioMode.set(scene);
    r.cardMode.set(QALAcquisitionCardSamplesType::k208000);
    r.language.set(QALLanguageType::danish);
    r.currency.set(QALScenarioSceneGasCurrencyType::brl);
    // Starts from the defaults and changes one rate, because a list of another length would be
    // replaced by the defaults on reading and the comparison would fail.
    QList<double> rates = qalDefaultCurrencyRates();
    rates[3] = 1.25;
    r.currencyList.set(rates);
    // Must stay between 1.0 and 6.0, the range the reader clamps to, or the copy would differ.
    r.zoomVal.set(2.5);
    r.frequencyDown.set(20000);
    r.frequencyUp.set(40000);
    r.showWaveForm.set(true);
    r.showFFT.set(true);
    r.showPRPD.set(true);
    r.showSpectrogram.set(true);
    r.firstMarkPhoto.set(true);
    r.fourthMarkPhoto.set(true);
    r.dynamicRange.set(6);
    r.threshold.set(60.5);
    // Has to be on for multiPoints to survive: when it is off, the reader answers unlimit whatever
    // number is stored.
    r.multiPointsEnable.set(true);
    r.multiPoints.set(QALScenarioMultiPointType::four);
    r.selectedPointIndex.set(3);
    r.nephogramColor.set(QALScenarioNephogramColorType::gary);
    r.focusMode.set(true);
    r.focusWindowRadius.set(120);
    r.focusOutSideShowEnable.set(true);
    r.steadyMode.set(true);
    r.offscreenMode.set(true);
    r.ultrasonicListening.set(true);
    r.ultrasonicListeningFreq.set(38000);
    r.distanceUnit.set(QALDistanceUnitType::ft);
    r.distance.set(2.75);
    r.maxdBSpl.set(91.5);
    r.maxdBSplExtern.set(51.5);
    r.uvcCameraManufacturerName.set("IR");
    r.uvcCameraWidth.set(160);
    r.uvcCameraHeight.set(120);
    r.uvcColor.set(QALScenarioIRColorType::ironGray);
    r.uvcTempeRange.set(QALScenarioTempRangeType::temp400);
    r.uvcTempeRangeMin.set(-40);
    r.uvcTempeRangeMax.set(400);
    r.uvcTempUnit.set(QALScenarioIRTempUnitType::k);
    // The twenty fields get 0.5, 1.5 and so on up to 19.5. As no two are equal, a pair of swapped
    // keys in the writer or the reader shows up in the comparison.
    int i = 0;
    for (auto* f : {&r.uvcDistance, &r.uvcEmissivity, &r.uvcHumidity, &r.uvcRectification, &r.uvcAmbientTemperature,
                    &r.uvcReflectionTemperature, &r.uvcReversal, &r.uvcCenterTemperature, &r.uvcMaxX, &r.uvcMaxY,
                    &r.uvcMaxTemperature, &r.uvcMinX, &r.uvcMinY, &r.uvcMinTemperature, &r.calibrationX,
                    &r.calibrationY, &r.calibrationSx, &r.calibrationSy, &r.calibrationRx, &r.calibrationRy})
        f->set(0.5 + i++);
    r.gasCost.set(1.5);
    r.gasType.set(QALScenarioSceneGasType::n2);
    r.gasSpecificPower.set(6.5);
    r.gasSpecificPowerUnit.set(QALScenarioSceneGasSpecificPowerUnitType::day);
    r.gasPrice.set(0.25);
    r.gasCo2Coefficient.set(0.7);
    r.gasEnergyCost.set(0.125);
    r.gasAutoDistanceEnable.set(true);
    r.gasPressure.set(600);
    r.gasPressureUnit.set(QALLeakQPressureUnitType::bar);
    r.gasLeakage.set(12.5);
    r.gasLeakageUnit.set(QALLeakQLeakRateUnitType::grh);
    r.gasLeakageBaseCoefficient = 1.5;
    r.gasLeakageCompensationCoefficient = 0.25;
    r.gasLeakyType.set(QALScenarioSceneGasLeakyType::vacuum);
    r.gasWorkingHours.set(8760);
    r.gasWorkingHoursUnit.set(QALScenarioSceneGasWorkingHoursUnitType::mouth);
    r.powerACFrequency.set(QALScenarioScenePowerFrequencyType::f60);
    r.prpdType = QALScenarioScenePowerPRPDType::suspension;
    r.prpdPercentage = 42.5;
    // Five entries with mixed flags and one fractional value. An empty list would not do here,
    // since it comes back as five default entries.
    r.multFrequencyList.set({{21, true}, {25, false}, {30, true}, {35, false}, {41.5, true}});
    r.multFrequencyValue.set(30);
    r.multFrequencySingleMode.set(true);
    // Both progress values lie inside 0 to 1, so the reader's clamping leaves them alone.
    r.playProgressValue.set(0.25);
    r.uvcPlayProgressValue.set(0.75);

    r.assertName.set("Compressor");
    r.assertId.set("A-3");
    r.severity.set(QALSeverityLevelType::seriousFault);
    r.maintenanceRequired.set(QALMaintenanceDefinedType::required);
    r.maintenanceLevel.set(QALMaintenanceLevelType::low);
    r.maintenanceSuggestion.set("tighten");
    // The quotes and the line break make the text depend on correct escaping in both directions.
    r.description.set("leak \"at\" flange\n");
    r.faultAnalysis.set("fa");
    r.faultHanding.set("fh");
    r.weather.set("sunny");
    r.valveNo.set("V7");
    r.valveMediumIndex = QALValveMediaType::liquid;
    r.valvePressure.set(3.5);
    r.valvePressureUnit.set(QALLeakQPressureUnitType::psi);
    r.valveType = QALValveType::steam;
    r.valveTestDuration = 30;
    r.valveThreshold1 = 1;
    r.valveThreshold2 = 2;
    r.valveTestResultType = QALValveResultStatus::unNormal;
    // The whole numbers 2.0 and 3.0 must be written with their decimal point, because the reader
    // refuses an integer in this list.
    r.valveTestResult = {1.5, 2.0, 3.0};
    r.valveFaultAnalysis.set("vfa");
    r.valveFaultHanding.set("vfh");
    r.valveSeverity.set(QALSeverityLevelType::unNormal);
    r.valveLocation.set("roof");
    r.valveMaintenanceRequired.set(QALMaintenanceDefinedType::required);
    r.valveMaintenanceLevel.set(QALMaintenanceLevelType::medium);
    r.voltage.set(110);
    r.voltageUnit.set(QALVoltageUnitType::kV);
    r.phaseType.set(QALPowerPhaseType::phaseC);
    r.assertType.set("transformer");
    r.mechanicalAssertType.set("pump");
    r.mechanicalSpeed.set(1480);
    r.mechanicalSpeedUnit.set(QALSpeedUnitType::rps);
}

QByteArray encoded(const QALJson& j)
{
    // A fatal assertion is not possible in a function that returns a value, so a failed encoding
    // is reported here and an empty array handed on.
    const auto b = QALDataImageV1::encodeJson(j);
    EXPECT_TRUE(b.has_value());
    return b.value_or(QByteArray());
}

} // namespace

TEST(RecordFiles, WriterToReaderRoundTripPerScene)
{
    // The scene decides whether mark.json's nested info object is read, so the trip is made once
    // for each of these scenes.
    for (auto scene : {QALScenarioSceneModeType::power, QALScenarioSceneModeType::gas,
                       QALScenarioSceneModeType::mechanical, QALScenarioSceneModeType::valve}) {
        RecordFolder a;
        auto original = a.record(QByteArray());
        fill(*original, scene);
        const QByteArray info = encoded(original->toInfoJson());
        const QByteArray mark = encoded(original->toMarkJson());

        RecordFolder b;
        // The last argument matches the one in InfraredFlagKeptOnlyWithTemperatureFile, and the
        // next test passes false to show the difference.
        auto copy = b.record(info, mark, true);
        ASSERT_TRUE(copy->loadInfo()) << qalEnumName(scene).toStdString();
        // Comparing the JSON covers each key that is written. A field that the writers leave out
        // would not be noticed here.
        EXPECT_EQ(copy->toInfoJson(), original->toInfoJson()) << qalEnumName(scene).toStdString();
        EXPECT_EQ(copy->toMarkJson(), original->toMarkJson()) << qalEnumName(scene).toStdString();
        EXPECT_FALSE(copy->isModified);
    }
}

TEST(RecordFiles, RoundTripExceptions)
{
    RecordFolder a;
    auto original = a.record(QByteArray());
    fill(*original, QALScenarioSceneModeType::gas);
    // These settings do not come back as they were: two points with the switch off read as
    // unlimit, the camera flag is lost without the temperature file, and an empty frequency list
    // becomes five entries.
    original->multiPointsEnable.set(false);
    original->multiPoints.set(QALScenarioMultiPointType::two);
    original->uvcCameraConnected.set(true);
    original->multFrequencyList.set({});

    RecordFolder b;
    auto copy = b.record(encoded(original->toInfoJson()), encoded(original->toMarkJson()), false);
    ASSERT_TRUE(copy->loadInfo());
    EXPECT_EQ(copy->multiPoints(), QALScenarioMultiPointType::unlimit);
    EXPECT_FALSE(copy->uvcCameraConnected());
    EXPECT_EQ(copy->multFrequencyList().size(), 5);
}

TEST(RecordFiles, WrittenTextForm)
{
    RecordFolder a;
    auto r = a.record(QByteArray());
    // A whole number in a floating-point field, to check below that it is written as 1.0 and not
    // as 1. The reader tells the two apart in some places, such as the currency rates.
    r->gasLeakage.set(1.0);
    r->multiPoints.set(QALScenarioMultiPointType::unlimit);
    const QString info = QString::fromUtf8(encoded(r->toInfoJson()));
    // No value written here contains a space or a line break itself, so one found in the text
    // would come from the layout.
    EXPECT_FALSE(info.contains(' '));
    EXPECT_FALSE(info.contains('\n'));
    // Checking the start and the end of the text fixes the order of the keys as well as their
    // values.
    EXPECT_TRUE(info.startsWith(R"({"dateTime":"","albumName":"","fileName":"F",)"));
    EXPECT_TRUE(info.endsWith(R"("playProgressValue":0.0,"uvcPlayProgressValue":0.0})"));
    for (const char* part : {R"("gasCostUnit":0,)", R"("gasLeakage":1.0,)", R"("multiPoints":6,)",
                             R"("uvcCameraWidth":384,)", R"("zoomVal":1.0,)", R"("currencyList":[1.0,)"})
        EXPECT_TRUE(info.contains(QString::fromUtf8(part))) << part;
    // The number of top-level keys in each file. Adding or removing a stored field means changing
    // these counts too.
    EXPECT_EQ(r->toInfoJson().size(), 98u);
    EXPECT_EQ(r->toMarkJson().size(), 28u);
    const QString mark = QString::fromUtf8(encoded(r->toMarkJson()));
    EXPECT_TRUE(mark.contains(R"("valveSensorType":0,"valveType":0,"valveTestDuration":0,"valveThreshold1":0.0,)"));
    EXPECT_TRUE(mark.endsWith(R"("valveMaintenanceRequired":1,"valveMaintenanceLevel":0,"info":{}})"));
}

TEST(RecordFiles, NonFiniteValuesAreNotEncoded)
{
    RecordFolder a;
    auto r = a.record(QByteArray());
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        r->threshold.set(bad);
        QString error;
        // JSON has no form for NaN or infinity, so the encoder gives no bytes and explains why in
        // the optional error argument.
        EXPECT_FALSE(QALDataImageV1::encodeJson(r->toInfoJson(), &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
    // Made finite again, so that the value in valveTestResult is the only one left that cannot be
    // encoded.
    r->threshold.set(0);
    r->valveTestResult = {std::numeric_limits<double>::quiet_NaN()};
    EXPECT_FALSE(QALDataImageV1::encodeJson(r->toMarkJson()).has_value());
}
