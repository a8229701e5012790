/*
 * Takes generated sample archives through the whole path of a record: unpack, load, analyse, edit,
 * save and import again. Each test has its own temporary folder, which also serves as the
 * configured work directory while the test runs. Loading the acoustic data and saving answer
 * through callbacks, so the tests wait for the answer before they check results. Before a second
 * import the work folder is emptied, so that what is read can only come from the saved archive.
 */
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/painter/qal_acoustic_overlay_model.h"

#include "cfg/qal_config.h"
#include "native/qal_doa_native.h"
#include "utils/qal_json.h"
#include "utils/qal_zip_file.h"

#include "samplegen/sample_gen.h"
#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"

#include "../cfg/log_capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

#include <gtest/gtest.h>

namespace {

// Unpacks an archive into `work` the way the import does and makes its record.
std::unique_ptr<QALDataImageV1> import(const QString& archive, const QString& work)
{
    // The archive is expected to unpack into a folder with its own base name. The record returned
    // is not loaded yet; the caller has to call loadInfo, and must first check for null, which
    // means that unpacking failed.
    if (!QALZipFile::unZipFile({archive, work}))
        return nullptr;
    const QString name = QFileInfo(archive).completeBaseName();
    const QString folder = work + "/" + name;
    // The kind is decided by the contents: a folder X with X.mp4 in it is a video, and anything
    // else counts as an image.
    const auto kind = QFileInfo::exists(folder + "/" + name + ".mp4") ? QALDataFileType::video : QALDataFileType::image;
    return std::make_unique<QALDataImageV1>(name, archive, folder, kind);
}

// The work directory is a setting shared by the whole process, so the fixture swaps it for the
// test and puts the old one back.
class Samples : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Kept before the assertion below can fail, because gtest runs TearDown even after a fatal
        // failure in SetUp, and TearDown writes this value back.
        m_workdir = QALConfig::workdirPath().get();
        QALConfig::workdirPath().set(m_dir.file("work"));
        QDir().mkpath(m_dir.file("work"));
        // The real library, as start-up opens it: one that does not load is
        // a fault of the build, not a reason to test nothing.
        ASSERT_TRUE(QALConfig::doa().isLoaded()) << QALConfig::doa().errorString().toStdString();
        // The handle outlasts a single test, so the library is loaded only if no earlier test has
        // done it.
        if (!QALConfig::gasLeakHandle())
            QALConfig::loadDoaLibrary();
    }
    void TearDown() override { QALConfig::workdirPath().set(m_workdir); }

    // Saves the record and waits for the save's answer.
    static bool save(QALDataImageV1& r)
    {
        bool ok = false, done = false;
        r.saveData([&](bool result, const QString&) {
            ok = result;
            done = true;
        });
        // The wait is evaluated first, so a save that gives no answer in time counts as failed and
        // ok is read only once it has been set.
        return testsupport::waitFor([&] { return done; }) && ok;
    }

    testsupport::TempDir m_dir;
    LogCapture m_log;
    QString m_workdir;
};

} // namespace

TEST_F(Samples, EveryGeneratedSampleLoads)
{
    const QStringList archives = samplegen::generateSecondGenerationSet(m_dir.file("samples"));
    ASSERT_EQ(archives.size(), 12);
    int n = 0;
    for (const QString& archive : archives) {
        SCOPED_TRACE(archive.toStdString());
        auto r = import(archive, m_dir.file("work"));
        ASSERT_TRUE(r);
        ASSERT_TRUE(r->loadInfo());
        // The archives come in pairs, an image and then a video for each scene. Number 7, counted
        // from 0, is thus the video of scene 3.
        const auto scene = QALScenarioSceneModeType(n / 2);
        EXPECT_EQ(r->scenarioMode(), scene);
        EXPECT_EQ(r->dataFileType, n % 2 ? QALDataFileType::video : QALDataFileType::image);
        EXPECT_EQ(r->showName(), QFileInfo(archive).completeBaseName());
        EXPECT_TRUE(QFileInfo::exists(r->newWavFullName()));
        // 96000 / 1024 is 93.75, and the incomplete last block is not counted.
        EXPECT_EQ(r->fftDataList().size(), 93); // one second at 96 kHz in blocks of 1024
        if (scene == QALScenarioSceneModeType::power) {
            EXPECT_NE(r->prpdHandle, nullptr);
            EXPECT_EQ(r->prpdData().data.size(), 2400);
        }
        if (scene == QALScenarioSceneModeType::valve) {
            EXPECT_TRUE(r->hadValveData());
        }

        bool done = false;
        r->loadDoaData([&] { done = true; });
        ASSERT_TRUE(testsupport::waitFor([&] { return done; }));
        ASSERT_EQ(r->doaPeaksList().size(), 3);
        // The level is compared with a tolerance, while the overlay must show it rounded to
        // exactly one decimal.
        EXPECT_NEAR(QALDataImageV1::peakLevel(r->doaPeaksList()[0].value), 91.5, 0.01);
        EXPECT_EQ(qal_overlay::selectedPointMaxdB(*r), QStringLiteral("91.5"));
        if (scene == QALScenarioSceneModeType::gas) {
            // Two peaks reach the 60 dB threshold; two points are summed.
            EXPECT_TRUE(testsupport::waitFor([&] { return r->doaLeakageList().size() == 3; }));
            // Leakage and loss are checked only after the wait above, since the leakage list is
            // filled some time after the peaks have arrived.
            EXPECT_GT(r->gasLeakage(), 0.0);
            EXPECT_GT(r->economicLoss(), 0.0);
        }
        r->updateDoaEngImage();
        EXPECT_EQ(r->doaImage().size(), QSize(960, 600));
        r->clearMemory();
        ++n;
    }
}

TEST_F(Samples, SavedSampleImportsAgainWithItsEdits)
{
    samplegen::SecondGenerationSpec spec;
    spec.fileName = "IMG_1";
    spec.scene = samplegen::Scene::mechanical;
    spec.withMark = false;
    const QString archive = samplegen::writeSecondGeneration(m_dir.file("user"), spec);
    auto r = import(archive, m_dir.file("work"));
    ASSERT_TRUE(r && r->loadInfo());
    r->mechanicalSpeed.set(1480);
    r->mechanicalSpeedUnit.set(QALSpeedUnitType::rps);
    r->showName.set("Pump 3");
    ASSERT_TRUE(save(*r));
    // Saving names the archive after the new display name. As this is the only file left,
    // IMG_1.qdat is gone.
    EXPECT_EQ(QDir(m_dir.file("user")).entryList(QDir::Files), QStringList{"Pump 3.qdat"});
    r->clearMemory();
    r.reset();

    QDir(m_dir.file("work")).removeRecursively();
    QDir().mkpath(m_dir.file("work"));
    ASSERT_TRUE(QALZipFile::unZipFile({m_dir.file("user/Pump 3.qdat"), m_dir.file("work")}));
    // Built by hand, because import would name the record after the archive, "Pump 3", while its
    // files still go by IMG_1.
    QALDataImageV1 again("IMG_1", m_dir.file("user/Pump 3.qdat"), m_dir.file("work/Pump 3"), QALDataFileType::image);
    ASSERT_TRUE(again.loadInfo());
    EXPECT_EQ(again.infoFileName(), QStringLiteral("IMG_1"));
    EXPECT_EQ(again.showName(), QStringLiteral("Pump 3"));
    EXPECT_EQ(again.mechanicalSpeed(), 1480.0);
    EXPECT_EQ(again.mechanicalSpeedUnit(), QALSpeedUnitType::rps);
    EXPECT_TRUE(QFileInfo::exists(m_dir.file("work/Pump 3/.thumbnail.jpg")));
}

// A discharge type the user picked is saved with the record and comes back
// with it, whatever the analysis finds then. The analysis' own type is made
// again on every load: it is shown until a pick, never saved as one, and the
// camera's own type and share are written back as it wrote them. Opening a
// record marks nothing.
TEST_F(Samples, ADischargeTypePickIsSavedAndTheAnalysisTypeIsNot)
{
    using T = QALScenarioScenePowerPRPDType;
    // No pick and a pick of none are different things: nullopt leaves the choice to the analysis,
    // while none is a decision by the user that has to be saved.
    struct Case {
        const char* name;
        std::optional<QALPRPDChoice> pick;
    };
    const Case cases[] = {
        {"never picked", std::nullopt},
        {"suspension with 45 %", QALPRPDChoice{T::suspension, 45.0}},
        {"none", QALPRPDChoice{T::none, 0.0}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        samplegen::SecondGenerationSpec spec;
        spec.fileName = QString("PD_%1").arg(++n);
        spec.scene = samplegen::Scene::power;
        spec.infoOverride = {{"prpdType", "1"}, {"prpdPercentage", "60.0"}}; // the camera's own
        const QString archive = samplegen::writeSecondGeneration(m_dir.file("user"), spec);
        auto r = import(archive, m_dir.file("work"));
        ASSERT_TRUE(r && r->loadInfo());
        EXPECT_FALSE(r->isModified) << "opening is no edit";
        EXPECT_EQ(r->prpdChoice(), std::nullopt);
        // As long as nothing is picked, the type shown is the one from the analysis, together with
        // its highest share, not the 60 % in the file.
        EXPECT_EQ(qalShownPRPD(*r), (QALPRPDChoice{r->prpdData().type(), r->prpdData().maxPercent()}));

        // Corona leads with 45 %, as an analysis may find.
        r->prpdData.set(QALPRPDDataType({}, 0, 0, 0, 0, 45, 35, 20));
        EXPECT_FALSE(r->isModified) << "the analysis' result is no edit";
        if (c.pick)
            r->prpdChoice.set(*c.pick);
        EXPECT_EQ(r->isModified, c.pick.has_value());
        r->assertName.set("Transformer 2"); // saved with or without a pick
        ASSERT_TRUE(save(*r));
        EXPECT_FALSE(r->isModified);
        r->clearMemory();
        r.reset();

        QDir(m_dir.file("work")).removeRecursively();
        QDir().mkpath(m_dir.file("work"));
        // The same path still works, because the edit changed assertName and not the display name
        // that names the archive.
        auto again = import(archive, m_dir.file("work"));
        ASSERT_TRUE(again && again->loadInfo());
        EXPECT_EQ(again->assertName(), QStringLiteral("Transformer 2"));
        EXPECT_FALSE(again->isModified);
        EXPECT_EQ(again->prpdChoice(), c.pick);
        // The analysis has run again during this load, so the expected value is taken from the new
        // record and not from the 45 % set before saving.
        const QALPRPDDataType analysed = again->prpdData();
        EXPECT_EQ(qalShownPRPD(*again), c.pick.value_or(QALPRPDChoice{analysed.type(), analysed.maxPercent()}));
        // The file as saved.
        QFile file(QDir(again->dataDir).filePath("info.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QALJson info = QALJson::parse(bytes.constData(), bytes.constData() + bytes.size());
        // Without a pick the camera's 1 and 60.0 are still in the file. With one, the same two
        // keys hold the pick, for instance 45.0 for suspension.
        EXPECT_EQ(info["prpdType"], c.pick ? qalIndex(c.pick->type) : 1);
        EXPECT_EQ(info["prpdPercentage"], c.pick ? c.pick->percent : 60.0);
        // A saved pick uses the same keys as the camera's own values, so the presence of this
        // extra key is what tells them apart.
        EXPECT_EQ(info.contains("prpdTypeChosen"), c.pick.has_value());
        again->clearMemory();
    }
}
