// A settings save writes into a record only a setting the user changed that
// applies to it, and a save writes what the camera wrote and what the user
// edited: looking at the settings, or changing the language or a unit,
// leaves the camera's archives as they were; a changed gas setting reaches
// the gas measurements of its gas type only.

#include "settings_fixture.h"

#include "pages/homepage/project/qal_project_file.h"
#include "pages/homepage/project/qal_project_menu_button.h"
#include "utils/qal_json.h"
#include "utils/qal_tr.h"
#include "utils/qal_zip_file.h"

#include "samplegen/sample_gen.h"
#include "testsupport/qt_wait.h"

#include <QFileInfo>

#include <map>
#include <optional>

using Gas = QALScenarioSceneGasType;

namespace {

// A batch of the camera's archives imported, or a project of them opened:
// each read, decoded and its maps made in turn.
constexpr testsupport::WaitBound kArchivesBound = testsupport::buildBound().times(4);
// A project saved or a batch of one archive imported, its pictures with it.
constexpr testsupport::WaitBound kProjectBound = testsupport::buildBound().times(2);

const Gas kOtherGas = Gas::n2;

struct Archive {
    QString key;
    samplegen::Scene scene;
    Gas gas;
};

// Gas measurements of two gas types, and scenes that are no gas measurement
// though their files name the settings' gas type.
const Archive kArchives[] = {{"GAS_AIR", samplegen::Scene::gas, Gas::air},
                             {"GAS_OTHER", samplegen::Scene::gas, kOtherGas},
                             {"BASE", samplegen::Scene::base, Gas::air},
                             {"VALVE", samplegen::Scene::valve, Gas::air},
                             {"MECH", samplegen::Scene::mechanical, Gas::air}};

} // namespace

class SettingsSaveRecords : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        v1->onUnreadableMaps = [](const QList<QALImportResult>&) {};
        QStringList paths;
        ASSERT_TRUE(QDir().mkpath(dir.file("in")));
        for (const Archive& a : kArchives) {
            samplegen::SecondGenerationSpec s;
            s.fileName = a.key;
            s.scene = a.scene;
            s.infoOverride = {{"gasType", std::to_string(qalIndex(a.gas))}};
            samplegen::Members members = samplegen::secondGenerationMembers(s);
            // A gas measurement names its gas type with the scene's values.
            QALJson mark = QALJson::parse(members["mark/mark.json"].toStdString());
            if (mark.contains("info") && mark["info"].contains("gasType"))
                mark["info"]["gasType"] = qalIndex(a.gas);
            members["mark/mark.json"] = QByteArray::fromStdString(mark.dump());
            paths << archive(a.key);
            ASSERT_TRUE(samplegen::writeZip(paths.last(), members));
        }
        std::optional<QList<QALImportResult>> failures;
        ASSERT_TRUE(v1->importBatch(paths, [&](QList<QALImportResult> f) { failures = f; }));
        ASSERT_TRUE(testsupport::waitFor([&] { return failures.has_value(); }, kArchivesBound));
        ASSERT_TRUE(failures->isEmpty()) << failures->first().filePath.toStdString();
        ASSERT_EQ(v1->importedLength(), int(std::size(kArchives)));
        // The program's copy the player plays stands beside the recording.
        for (const auto& r : v1->importedDataMap.get().records())
            ASSERT_TRUE(testsupport::waitFor([&] { return QFileInfo::exists(r->newWavFullName()); }))
                << r->fileName.toStdString();
        for (const Archive& a : kArchives)
            m_before[a.key] = testsupport::readFile(archive(a.key));
    }
    void TearDown() override
    {
        QALProjectFile::forgetCurrent();
        SettingsTest::TearDown();
    }

    QString archive(const QString& key) const { return dir.file("in/" + key + ".qdat"); }
    std::shared_ptr<QALDataImageV1> record(const QString& key) const { return v1->recordOf(key); }

    std::string modifiedKeys() const
    {
        QStringList keys;
        for (const Archive& a : kArchives)
            if (record(a.key)->isModified)
                keys << a.key;
        return keys.join(' ').toStdString();
    }
    // The archives that differ from the ones imported.
    std::string rewrittenKeys() const
    {
        QStringList keys;
        for (const Archive& a : kArchives)
            if (testsupport::readFile(archive(a.key)) != m_before.at(a.key))
                keys << a.key;
        return keys.join(' ').toStdString();
    }

    // "Save Project" as the menu runs it: modified records saved, then the
    // project file written.
    void saveProject()
    {
        dialogs->nextSave = dir.file("p.qproj");
        std::optional<bool> saved;
        QALProjectMenuButton::_saveProject([&](bool ok) { saved = ok; });
        ASSERT_TRUE(testsupport::waitFor([&] { return saved.has_value(); }, kProjectBound));
        ASSERT_TRUE(*saved);
    }

    // "Open Project" as the menu runs it on an empty workspace; whether it
    // opened the project whole.
    bool openProject(const QString& file = QStringLiteral("p.qproj"))
    {
        v1->clearImported();
        QALOverlay::removeGroup(QALToastUtil::toastGroupKey, false);
        dialogs->nextOpen = dir.file(file);
        std::optional<bool> opened;
        QALProjectMenuButton::_openProject([&](bool ok) { opened = ok; });
        EXPECT_TRUE(testsupport::waitFor([&] { return opened.has_value(); }, kArchivesBound));
        return opened.value_or(false);
    }

    // info.json of a saved archive, and whether the archive holds `member`.
    QALJson savedInfo(const QString& key, const QString& member, bool* holds)
    {
        const QString out = dir.file("unpacked");
        EXPECT_TRUE(QDir().mkpath(out));
        EXPECT_TRUE(QALZipFile::unZipFile({archive(key), out}));
        *holds = QFileInfo::exists(out + "/" + key + "/" + member);
        return QALJson::parse(testsupport::readFile(out + "/" + key + "/info.json").toStdString(), nullptr, false);
    }

    std::map<QString, QByteArray> m_before;
};

TEST_F(SettingsSaveRecords, UnchangedOrLanguageAndUnitsOnlyLeaveTheArchivesAsTheCameraWroteThem)
{
    // The records' own values differ from the settings' (6.0 against 12.0):
    // a look at the settings must not carry the settings' values into them.
    ASSERT_NE(record("GAS_AIR")->gasSpecificPower(), QALUserSettingState::fromConfig().gasConfig(Gas::air).gasSpecificPower);

    QALUserSettingModel::apply(QALUserSettingState::fromConfig(), v1.get());
    EXPECT_EQ(modifiedKeys(), "") << "saved unchanged";

    QALUserSettingState s = QALUserSettingState::fromConfig();
    s.language = qalIndex(QALLanguageType::englishUS);
    s.distanceUnit = qalIndex(QALDistanceUnitType::ft);
    s.gasLeakageUnit = qalIndex(QALLeakQLeakRateUnitType::ccm);
    s.temperatureUnit = qalIndex(QALScenarioIRTempUnitType::f);
    QALUserSettingModel::apply(s, v1.get());
    EXPECT_EQ(modifiedKeys(), "") << "language and units changed";
    // Units are how values are shown: the records show them.
    EXPECT_EQ(record("BASE")->distanceUnit(), QALDistanceUnitType::ft);

    saveProject();
    EXPECT_EQ(rewrittenKeys(), "");
    // The dialog names what it saves.
    ASSERT_EQ(dialogs->saveTitles.size(), 1);
    EXPECT_EQ(dialogs->saveTitles[0], qalTr(QStringLiteral("保存工程")));
}

TEST_F(SettingsSaveRecords, ChangedGasSettingsReachOnlyTheGasMeasurementsOfTheirGasType)
{
    QALUserSettingState s = QALUserSettingState::fromConfig();
    QALGasConfig& air = s.gasConfig(Gas::air);
    air.gasSpecificPower = 9.5;
    air.gasPrice = 0.35;
    s.gasType = Gas::air;
    QALUserSettingModel::apply(s, v1.get());
    EXPECT_EQ(modifiedKeys(), "GAS_AIR");
    EXPECT_DOUBLE_EQ(record("GAS_AIR")->gasSpecificPower(), 9.5);
    EXPECT_DOUBLE_EQ(record("GAS_AIR")->gasPrice(), 0.35);
    EXPECT_DOUBLE_EQ(record("GAS_OTHER")->gasSpecificPower(), 6.0);
    EXPECT_DOUBLE_EQ(record("BASE")->gasSpecificPower(), 0.0);

    // Saved again unchanged: the edit stays the only one.
    QALUserSettingModel::apply(QALUserSettingState::fromConfig(), v1.get());
    EXPECT_EQ(modifiedKeys(), "GAS_AIR");

    // The save writes the edit and leaves out the player's copy, which the
    // program makes again from the recording.
    saveProject();
    EXPECT_EQ(rewrittenKeys(), "GAS_AIR");
    EXPECT_EQ(modifiedKeys(), "");
    bool holdsCopy = true;
    const QALJson info = savedInfo("GAS_AIR", "GAS_AIR_new.wav", &holdsCopy);
    EXPECT_FALSE(holdsCopy);
    EXPECT_DOUBLE_EQ(info.value("gasSpecificPower", 0.0), 9.5);
    EXPECT_DOUBLE_EQ(info.value("gasPrice", 0.0), 0.35);
}

TEST_F(SettingsSaveRecords, AProjectKeepsARenamedRecordAndTellsAMissingOneAsMissing)
{
    QALProjectFile::followArchiveMoves();
    saveProject();

    // The record renamed and saved as the tool bar saves it: the archive
    // moves to the new name, and the project follows it.
    record("BASE")->showName.set(QStringLiteral("BASE_RENAMED"));
    std::optional<QList<QALSaveFailure>> failures;
    v1->saveImportedModified([&](QList<QALSaveFailure> f) { failures = f; });
    ASSERT_TRUE(testsupport::waitFor([&] { return failures.has_value(); }, kProjectBound));
    ASSERT_TRUE(failures->isEmpty());
    ASSERT_FALSE(QFileInfo::exists(archive("BASE")));
    ASSERT_TRUE(QFileInfo::exists(archive("BASE_RENAMED")));
    EXPECT_TRUE(testsupport::waitFor(
        [&] { return testsupport::readFile(dir.file("p.qproj")).contains("in/BASE_RENAMED.qdat"); }));

    EXPECT_TRUE(openProject());
    QStringList opened;
    for (const auto& r : v1->importedDataMap.get().records())
        opened << QFileInfo(r->originalPath).fileName();
    opened.sort();
    EXPECT_EQ(opened.join(' ').toStdString(), "BASE_RENAMED.qdat GAS_AIR.qdat GAS_OTHER.qdat MECH.qdat VALVE.qdat");
    EXPECT_TRUE(toasts().contains(qalTr(QStringLiteral("工程打开成功")) + ": " + dir.file("p.qproj")))
        << toasts().join('|').toStdString();

    // An archive gone since: told as missing, and the open says how many of
    // the project's measurements it opened, never that it succeeded.
    ASSERT_TRUE(QFile::remove(archive("MECH")));
    EXPECT_FALSE(openProject());
    EXPECT_EQ(v1->importedLength(), 4);
    const QStringList told = toasts();
    EXPECT_TRUE(told.contains(qalProjectOpenedPartlyText(4, 5))) << told.join('|').toStdString();
    for (const QString& t : told)
        EXPECT_FALSE(t.startsWith(qalTr(QStringLiteral("工程打开成功")))) << t.toStdString();
    std::optional<QList<QALImportResult>> missing;
    ASSERT_TRUE(v1->importBatch({archive("MECH")}, [&](QList<QALImportResult> f) { missing = f; }));
    ASSERT_TRUE(testsupport::waitFor([&] { return missing.has_value(); }, kProjectBound));
    ASSERT_EQ(missing->size(), 1);
    EXPECT_EQ(missing->first().code, QALQdatFileImportErrorCode::notFound);
}

// "Open Project" names what it opens, and a "Save Project" after it proposes
// the opened project's file, not a new one.
TEST_F(SettingsSaveRecords, SavingAnOpenedProjectProposesItsFile)
{
    saveProject();
    ASSERT_TRUE(QFile::copy(dir.file("p.qproj"), dir.file("q.qproj")));
    EXPECT_TRUE(openProject(QStringLiteral("q.qproj")));
    ASSERT_EQ(dialogs->openTitles.size(), 1);
    EXPECT_EQ(dialogs->openTitles[0], qalTr(QStringLiteral("打开工程")));
    saveProject();
    ASSERT_FALSE(dialogs->saveProposals.isEmpty());
    EXPECT_EQ(dialogs->saveProposals.last(), dir.file("q.qproj"));
}
