/*
 * Exercises QALDataImageV1 mostly without the signal-processing library: peaks are put straight
 * into doaPeaksList and settings are changed through the record's properties. The tests then look
 * at what follows from them, namely the peaks available for display, the modified flag, the
 * selection signal and the watchers that clearMemory removes. Records come from RecordFolder,
 * either bare with their start values or loaded from a small info.json.
 */
#include "record_fixture.h"

#include "cfg/qal_config.h"
#include "devices/imager/painter/qal_acoustic_overlay_model.h"

#include "../cfg/log_capture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The load is checked with a non-fatal expectation, so a failed load is reported but the record is
// still handed back.
std::unique_ptr<QALDataImageV1> loaded(RecordFolder& f, const QByteArray& info = "{}")
{
    auto r = f.record(info);
    EXPECT_TRUE(r->loadInfo());
    return r;
}

} // namespace

TEST(DataImageV1, StartValuesAndPaths)
{
    RecordFolder f;
    // A null QByteArray writes no info.json, and loadInfo is not called, so the values below are
    // those the constructor gives.
    auto r = f.record(QByteArray());
    EXPECT_EQ(r->infoFileName(), QStringLiteral("F"));
    EXPECT_EQ(r->deviceType, QALDeviceType::secondGeneration);
    EXPECT_EQ(r->uvcCameraWidth(), 384);
    EXPECT_EQ(r->currencyList(), qalDefaultCurrencyRates());
    EXPECT_EQ(r->markPhotoIndexList(), (QList<int>{1, 2, 3, 4}));
    const QString d = f.folder();
    EXPECT_EQ(r->getThumbnailPath(), d + "/.thumbnail.jpg");
    EXPECT_EQ(r->getCameraPhoto(), d + "/F_1.jpg");
    EXPECT_EQ(r->getInfraredPhoto(), d + "/F_ir.jpg");
    EXPECT_EQ(r->getInfraredVideo(), d + "/F_ir.mp4");
    EXPECT_EQ(r->getValveImagePath(), d + "/valveTable.png");
    EXPECT_EQ(r->getMarkAudioFileName(), d + "/mark/mark.wav");
    // The replacement leaves the folder in place and drops the name before the suffix, so the
    // expected path ends in "/.qdat".
    EXPECT_EQ(r->saveTargetPath(), f.dir.file("F.qdat").replace("F.qdat", ".qdat"));
}

TEST(DataImageV1, PeakLevel)
{
    // Levels follow 20 * log10(peak) + 131.5 with the peak held at 1e-8 or more: zero and negative
    // input give -160 + 131.5 = -28.5, and 0.01 gives -40 + 131.5 = 91.5.
    EXPECT_DOUBLE_EQ(QALDataImageV1::peakLevel(0.0), -28.5);
    EXPECT_DOUBLE_EQ(QALDataImageV1::peakLevel(1e-8), -28.5);
    EXPECT_DOUBLE_EQ(QALDataImageV1::peakLevel(-1.0), -28.5);
    EXPECT_NEAR(QALDataImageV1::peakLevel(0.01), 91.5, 1e-9);
    // NaN must come through as NaN and not be turned into the floor level.
    EXPECT_TRUE(std::isnan(QALDataImageV1::peakLevel(std::nan(""))));
}

TEST(DataImageV1, AvailablePeaksAndSelectedPoint)
{
    RecordFolder f;
    auto r = f.record(QByteArray());
    EXPECT_EQ(qal_overlay::selectedPointMaxdB(*r), QStringLiteral("--"));
    r->threshold.set(60);
    // The list of available peaks ends at the first one below the threshold. With 70, 50 and 65 dB
    // against 60, the 65 dB peak is dropped although it is loud enough, which leaves one.
    r->doaPeaksList.update([&](QList<fpoint2d>& l) { l = QList<fpoint2d>{peakAt(70), peakAt(50), peakAt(65)}; });
    r->selectedPointIndex.set(2);
    EXPECT_EQ(r->doaPeaksAvailableList().size(), 1);
    EXPECT_EQ(qal_overlay::selectedPointMaxdB(*r), QStringLiteral("70.0")); // index past the count: the last reported
    // The stored index changes only here: the label above already fell back to the last point
    // while the index was still 2.
    r->checkSelectedPointIndex();
    EXPECT_EQ(r->selectedPointIndex(), 1);

    // At most six, and with focus but no outside display only the first.
    QList<fpoint2d> seven;
    for (int i = 0; i < 7; ++i)
        seven << peakAt(90 - i);
    r->doaPeaksList.update([&](QList<fpoint2d>& l) { l = seven; });
    EXPECT_EQ(r->doaPeaksAvailableList().size(), 6);
    r->selectedPointIndex.set(3);
    EXPECT_EQ(qal_overlay::selectedPointMaxdB(*r), QStringLiteral("90.0")) << "one point reported";
    // With three points reported, index 3 means the third peak, 90 - 2 = 88 dB. The available list
    // held six before this change too, so the point count limits the label and not that list.
    r->multiPoints.set(QALScenarioMultiPointType::three);
    EXPECT_EQ(qal_overlay::selectedPointMaxdB(*r), QStringLiteral("88.0"));
    r->focusWindowRadius.set(600); // every peak inside the circle
    r->focusMode.set(true);
    EXPECT_EQ(r->doaPeaksAvailableList().size(), 1);
    r->focusOutSideShowEnable.set(true);
    EXPECT_EQ(r->doaPeaksAvailableList().size(), 6);

    // An index past several reported peaks means the last of them.
    r->focusMode.set(false);
    r->doaPeaksList.update([&](QList<fpoint2d>& l) { l = QList<fpoint2d>{peakAt(90), peakAt(80), peakAt(70)}; });
    r->selectedPointIndex.set(5);
    EXPECT_EQ(qal_overlay::selectedPointMaxdB(*r), QStringLiteral("70.0")) << "index 5 of three reported peaks";

    // Nothing reaches the threshold: the index still ends at 1.
    r->doaPeaksList.update([&](QList<fpoint2d>& l) { l = QList<fpoint2d>{peakAt(10)}; });
    r->checkSelectedPointIndex();
    EXPECT_EQ(r->selectedPointIndex(), 1);
    EXPECT_EQ(qal_overlay::selectedPointMaxdB(*r), QStringLiteral("--"));
}

TEST(DataImageV1, WhichEditsMarkTheRecordModified)
{
    RecordFolder f;
    auto r = loaded(f, R"({"fileName":"F","showName":"F","scenarioMode":0})");
    EXPECT_FALSE(r->isModified);

    // None of these changes may count as an edit by the user, even though some go through the same
    // set and update calls as the edits below.
    r->currency.set(QALScenarioSceneGasCurrencyType::eur);
    r->currencyList.update([](QList<double>& l) { l[1] = 9.0; });
    r->uvcCameraWidth.set(100);
    r->uvcCameraHeight.set(100);
    r->gasLeakageBaseCoefficient = 3;
    r->valveTestDuration = 5;
    r->doaPeaksList.update([&](QList<fpoint2d>& l) { l = QList<fpoint2d>{peakAt(70)}; });
    r->economicLoss.set(5);
    r->gpsLatitude.set(3);
    EXPECT_FALSE(r->isModified);

    for (auto edit : std::initializer_list<std::function<void(QALDataImageV1&)>>{
             [](QALDataImageV1& x) { x.showName.set("Other"); },
             [](QALDataImageV1& x) { x.description.set("d"); },
             [](QALDataImageV1& x) { x.playProgressValue.set(0.5); },
             [](QALDataImageV1& x) { x.multFrequencyList.update([](auto& l) { l.append(QALMultFrequency{}); }); },
             [](QALDataImageV1& x) { x.mechanicalSpeedUnit.set(QALSpeedUnitType::rps); },
             [](QALDataImageV1& x) { x.scenarioMode.set(QALScenarioSceneModeType::valve); },
         }) {
        // The flag is cleared before each edit so that every one has to set it by itself. The
        // record is shared, so the edits add up.
        r->isModified = false;
        edit(*r);
        EXPECT_TRUE(r->isModified);
    }
}

TEST(DataImageV1, SelectionIsReported)
{
    RecordFolder f;
    auto r = loaded(f, R"({"scenarioMode":3})");
    // The spy is attached after loading, so the one signal it counts comes from the set below.
    // Argument 1 carries the record's name and argument 2 the new state.
    QSignalSpy spy(r.get(), &QALDataImageV1::selectionChanged);
    r->isSelected.set(false);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][1].toString(), QStringLiteral("F"));
    EXPECT_FALSE(spy[0][2].toBool());
}

TEST(DataImageV1, ClearMemoryDropsEveryWatcher)
{
    RecordFolder f;
    auto r = loaded(f, R"({"scenarioMode":2,"gasPressure":600.0})");
    r->gasLeakage.set(100);
    r->multFrequencyList.set({{}});
    r->doaPeaksList.update([&](QList<fpoint2d>& l) { l = QList<fpoint2d>{peakAt(70)}; });

    r->clearMemory();
    // The setup edits may have set the flag, so it is cleared to let the expectation below speak
    // for later changes only.
    r->isModified = false;
    EXPECT_TRUE(r->doaPeaksList().isEmpty());
    EXPECT_TRUE(r->multFrequencyList().isEmpty());
    EXPECT_TRUE(r->doaLeakageList().isEmpty());
    const double loss = r->economicLoss();
    // The working hours are a shared setting that outlives the record, so the old value is kept
    // and put back for the tests that follow.
    const double hours = QALConfig::workHour().get();
    QALConfig::workHour().set(hours + 1);
    QALConfig::workHour().set(hours);
    // On a loaded record this same edit sets isModified; after clearMemory it must not.
    r->showName.set("X");
    EXPECT_FALSE(r->isModified);
    EXPECT_EQ(r->economicLoss(), loss);
    r->clearMemory(); // twice is harmless

    // A deleted record is not reached by a later change of the settings.
    auto other = loaded(f, R"({"scenarioMode":2})");
    // The record is destroyed without clearMemory, so its destructor has to detach it from the
    // settings. The two sets below would otherwise call into a record that is gone.
    other.reset();
    QALConfig::workHour().set(hours + 1);
    QALConfig::workHour().set(hours);
}
