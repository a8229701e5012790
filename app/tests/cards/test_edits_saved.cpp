// Every field a user can change on a record's page, changed alone through
// its card: the record is marked, the report's save writes it, and the
// record opened again from its files reads it back.

#include "cards_fixture.h"

#include "data/qal_data_controller.h"
#include "data/qal_data_controller_v0.h"
#include "data/qal_data_list.h"
#include "pages/homepage/qal_app_bar_title_widget.h"
#include "pages/workpage/report/card/qal_report_base_info_card.h"
#include "pages/workpage/report/card/qal_report_valve_card.h"
#include "pages/workpage/report/card/qal_result_card.h"
#include "pages/workpage/report/card/testdata/qal_test_data_cards.h"
#include "pages/workpage/report/qal_report_tool_bar.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_constant.h"
#include "utils/qal_enum.h"
#include "utils/qal_service_locator.h"
#include "utils/qal_zip_file.h"

#include "testsupport/qt_wait.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

using namespace cards_test;

namespace {

QString savedText(const QString& s) { return s; }
// Seventeen significant digits tell any two different doubles apart, so a value that loses
// precision on its way through the files shows up as a different text.
QString savedText(double v) { return QString::number(v, 'g', 17); }
// Enums are compared by index, so the text does not depend on any label or language.
template <QALEnum E>
QString savedText(E v)
{
    return QString::number(qalIndex(v));
}
// An empty choice gets a word of its own, so it cannot be mistaken for a chosen type: type index 2
// at 40 percent reads "2 40", no choice reads "analysis".
QString savedText(const std::optional<QALPRPDChoice>& c)
{
    return c ? QStringLiteral("%1 %2").arg(qalIndex(c->type)).arg(c->percent) : QStringLiteral("analysis");
}

// The stored value of one field of a record, as text.
template <class Record>
using FieldOf = std::function<QString(Record&)>;

// Keeps the pointer to the member, not a value, so the same function reads the field before the
// edit, after it, and from the record opened again.
template <class Record, class T>
FieldOf<Record> storedField(Observable<T> Record::*member)
{
    return [member](Record& r) { return savedText((r.*member).get()); };
}

// Types " B" at the end of a kit text field and leaves it, as a user does.
void typeAtTheEndAndLeave(QALInputBox* box)
{
    ASSERT_NE(box, nullptr);
    QWidget* editor = box->editor();
    // A widget gets keyboard focus only in the active window, and activation may arrive late,
    // hence the wait before any key is sent.
    QApplication::setActiveWindow(editor->window());
    editor->setFocus();
    ASSERT_TRUE(testsupport::waitFor([&] { return editor->hasFocus(); }));
    // In a multi-line editor End stops at the end of the current line; Ctrl+End reaches the end of
    // the whole text.
    if (box->textEdit())
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    else
        QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, QStringLiteral(" B"));
    // Leaving the field comes before the caller reads the record, so an input that hands over its
    // text on losing focus has done so by then.
    editor->clearFocus();
    QCoreApplication::processEvents();
}

// Types a number other than the one shown into a number field and presses Enter.
void typeAnotherNumber(QALRowInputNumBox* box)
{
    ASSERT_NE(box, nullptr);
    // A field showing 3.5 gets 5.5. An empty or unreadable one converts to 0 and gets 2, so the
    // entry still differs from what was shown.
    const double now = shown(box).toDouble();
    commit(box, QString::number(now + 2.0));
}

// Picks the item after the one shown in a select box's list.
void pickNext(QALSelectScrollBox* box)
{
    ASSERT_NE(box, nullptr);
    const int n = int(box->items().size());
    ASSERT_GT(n, 1);
    // Wraps round at the end: with three items and the last one shown, (2 + 1) % 3 gives 0. If the
    // current item is not in the list, indexOf gives -1 and the first item is taken. The check for
    // more than one item above keeps the pick different from the current one.
    const int next = (int(box->items().indexOf(box->currentItem())) + 1) % n;
    box->openPopup();
    auto* list = qobject_cast<QALSelectListPopup*>(box->popup());
    ASSERT_NE(list, nullptr);
    QWidget* row = list->row(next);
    ASSERT_NE(row, nullptr);
    QTest::mousePress(row, Qt::LeftButton, {}, row->rect().center());
    QTest::mouseRelease(row, Qt::LeftButton, {}, row->rect().center());
    // The pick counts as finished when the list has closed; the caller reads the record and
    // deletes the card soon after.
    ASSERT_TRUE(testsupport::waitFor([&] { return !box->isOpen(); }));
}

using CardEdit = std::function<void(QWidget* card)>;

// Takes a finder instead of a box because the tables of cases are filled before any card exists;
// the box is looked up when the edit runs.
CardEdit editText(std::function<QALInputBox*(QWidget*)> find)
{
    return [find](QWidget* card) { typeAtTheEndAndLeave(find(card)); };
}
// The index counts the card's number fields alone. QList::value gives a null pointer when it is
// out of range, which the ASSERT in the typing helper turns into a test failure instead of a
// crash.
CardEdit editNumber(int i)
{
    return [i](QWidget* card) { typeAnotherNumber(numbers(*card).value(i)); };
}
// Counts select boxes separately from number fields, so editNumber(0) and editSelect(0) can both
// apply to one card.
CardEdit editSelect(int i)
{
    return [i](QWidget* card) { pickNext(selects(*card).value(i)); };
}
// The text boxes of a result card, top to bottom.
CardEdit editNote(int i)
{
    return editText([i](QWidget* card) {
        QList<QALInputBox*> boxes;
        // Single-line inputs have no textEdit() and are skipped. The order is that of the child
        // widgets, so a result card that creates its notes in another order shifts the index of
        // each note it moves.
        for (QALInputBox* box : card->findChildren<QALInputBox*>())
            if (box->textEdit())
                boxes << box;
        return boxes.value(i);
    });
}

// Tells build() which card to make. The two valve cards exist for second-generation records only;
// asking for one with a first-generation record gives a null card.
enum class EditedCard { info, testData, result, valveInfo, valveData };

// One row of a table: open a record of this scene, make this card, apply the edit, and compare the
// value before, after and once reopened. The name is used in the failure trace and also as a
// folder name, so names within a table must differ and be valid in a path.
template <class Record>
struct EditCase {
    const char* name;
    QALScenarioSceneModeType scene;
    EditedCard card;
    CardEdit edit;
    FieldOf<Record> value;
};

// Both controllers registered over an owned work directory, a shown window
// for the cards and the overlay layer, animations off.
class EditsSaved : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters here. Services start empty, the settings are remembered before any of
        // them is changed, and the work directory is set before the controllers are made and
        // configured.
        QALServices::resetForTesting();
        // Merging a record takes the device's and the gas settings from it:
        // the program's settings are given back after the case.
        keep(QALConfig::devName(), QALConfig::devType(), QALConfig::devId(), QALConfig::devVersion(),
             QALConfig::currency(), QALConfig::currencyList(), QALConfig::temperatureUnit(),
             QALConfig::distanceUnit(), QALConfig::gasPressureUnit(), QALConfig::gasLeakageUnit(),
             QALConfig::workHour(), QALConfig::gasWorkingHoursUnit(), QALConfig::workdirPath());
        // Without animations, pop-ups and overlays need not be waited for through a transition.
        // TearDown turns animations on again for the other tests.
        QALAnimations::setEnabled(false);
        window.resize(1280, 900);
        window.show();
        QALOverlay::setHost(&window);
        ASSERT_TRUE(createOwnedDirectory(dir.file(QStringLiteral("work"))));
        QALConfig::workdirPath().set(dir.file(QStringLiteral("work")));
        // Fixed units keep the distance and pressure figures in the cards independent of what the
        // settings held before.
        QALConfig::distanceUnit().set(QALDistanceUnitType::m);
        QALConfig::gasPressureUnit().set(QALLeakQPressureUnitType::kpa);
        v1 = std::make_shared<QALDataController>();
        v1->initConfig();
        QALServices::put(v1);
        v0 = std::make_shared<QALDataControllerV0>();
        v0->initConfig();
        QALServices::put(v0);
    }
    void TearDown() override
    {
        // A save can leave its loading toast behind. It is removed while the window is still the
        // overlay's host, and the host is cleared before the window, a member of this fixture, is
        // destroyed.
        QALOverlay::removeGroup(QALToastUtil::loadingGroupKey, false);
        QCoreApplication::processEvents();
        v0.reset();
        v1.reset();
        QALServices::resetForTesting();
        QALOverlay::setHost(nullptr);
        QALAnimations::setEnabled(true);
        // Runs after the controllers have been released, so the old settings come back when the
        // case has finished with them.
        for (const auto& giveBack : m_kept)
            giveBack();
    }

    // Adds one closure per setting through a fold over the comma operator. Each holds a reference
    // to the setting and a copy of its value at this moment, so keep() must run before the first
    // change, and the settings must outlive the fixture.
    template <class... T>
    void keep(Observable<T>&... settings)
    {
        (m_kept.push_back([&settings, was = settings.get()] { settings.set(was); }), ...);
    }

    // The card of the row, on the window at a report card's width.
    template <class Record>
    QWidget* build(EditedCard card, Record* r)
    {
        // Used with if constexpr so that the branch for the other generation is not compiled; its
        // card constructors would not take this record type.
        constexpr bool first = std::is_same_v<Record, QALDataImageV0>;
        QWidget* w = nullptr;
        switch (card) {
        case EditedCard::info:
            if constexpr (first)
                w = new QALReportBaseInfoCardV0(r, 40, 20);
            else
                w = new QALReportBaseInfoCard(r, 40, 20);
            break;
        case EditedCard::testData:
            w = qalMakeTestDataCard(r, first);
            break;
        case EditedCard::result:
            // Second-generation valve records have a result card class of their own; other scenes
            // share one maker that is told the generation.
            if constexpr (first)
                w = qalMakeResultCard(r, true);
            else
                w = r->scenarioMode() == QALScenarioSceneModeType::valve ? new QALValveResultCard(*r)
                                                                         : qalMakeResultCard(r, false);
            break;
        case EditedCard::valveInfo:
            if constexpr (!first)
                w = new QALReportValveCard(r, 600);
            break;
        case EditedCard::valveData:
            if constexpr (!first)
                w = new QALImageV1ValveTestData(r, 600);
            break;
        }
        // A card that does not exist for this generation ends up here, and the caller's
        // ASSERT_TRUE reports it.
        if (!w)
            return nullptr;
        // setParent() hides a widget, so show() has to follow it. The caller still owns the card:
        // deleting it also takes it off the window, which would otherwise delete it as a child.
        w->setParent(&window);
        w->resize(600, std::max(w->sizeHint().height(), 200));
        w->show();
        // Lets the layout and show events run, so the fields have their places before keys and
        // clicks are sent to them.
        QCoreApplication::processEvents();
        return w;
    }

    // The report tool bar's save: every modified record, and only those.
    static bool saveFromTheToolBar(bool firstGeneration)
    {
        // The save reports through its callback. The result is true when that came within the
        // wait, and says nothing about how many records were written.
        bool done = false;
        QALReportToolBar::_saveButtonClick(firstGeneration, [&done] { done = true; });
        return testsupport::waitFor([&] { return done; });
    }

    // A first-generation video measurement folder holding the program's own
    // files (a video: its record reads no level from a picture).
    static std::shared_ptr<QALDataImageV0> openV0(const QString& folder)
    {
        std::shared_ptr<QALDataImageV0> r(QALDataImageV0::forMeasurementFolder(folder));
        QString error;
        if (!r->loadInfo(&error)) {
            // ADD_FAILURE records the error and lets the function return null. The ASSERT macros
            // cannot be used here because they return void.
            ADD_FAILURE() << error.toStdString();
            return nullptr;
        }
        return r;
    }

    // Writes a minimal info.json, opens it, saves it through the program and opens the folder
    // again. The record handed out therefore comes from files the program wrote, not from the
    // short text below, and starts with no unsaved change.
    std::shared_ptr<QALDataImageV0> firstGenerationFolder(const QString& folder, QALScenarioSceneModeType scene)
    {
        QDir().mkpath(folder);
        testsupport::writeFile(folder + QStringLiteral("/F.mp4"), QByteArray());
        testsupport::writeFile(folder + QStringLiteral("/info.json"),
                               QStringLiteral(R"({"fileName":"F","showName":"F","scenarioMode":%1})")
                                   .arg(qalIndex(scene))
                                   .toUtf8());
        auto start = openV0(folder);
        if (!start || !start->saveData())
            return nullptr;
        return openV0(folder);
    }

    // A first-generation measurement folder as the camera writes it, with
    // its detection points (each gas point with a distance and a leak of its
    // own) and an empty video, so that no level is read from a picture.
    static void writeCameraFolder(const QString& folder, QALScenarioSceneModeType scene)
    {
        QDir().mkpath(folder);
        const bool gas = scene == QALScenarioSceneModeType::gas, power = scene == QALScenarioSceneModeType::power;
        // The device file belongs in the parent of the measurement folder: for "points gas/F" it
        // is "points gas/usrInfo.ini".
        testsupport::writeFile(QFileInfo(folder).path() + QStringLiteral("/usrInfo.ini"),
                               "[DeviceInfo]\r\nversion=V1.0.5\r\nsn=SN1\r\nmodel=CAM-1\r\n");
        // These lines and the power files below are what sets the scenes apart on disk; a base
        // measurement gets none of them.
        QStringList keys;
        if (gas)
            keys << "LeakPressure:600" << "LossUnit:2" << "GasValue:0.2" << "EC:0.5" << "SP:6" << "AnnualWorkTime:8760";
        if (power) {
            keys << "PDDLength:240";
            testsupport::writeFile(folder + QStringLiteral("/pddtemp.txt"), QByteArray());
            testsupport::writeFile(folder + QStringLiteral("/itemInfo.ini"),
                                   "[itemInfo]\r\ntype=1\r\n[Electric]\r\ndistance=3.5\r\nvoltage=110\r\n"
                                   "elecUnit=kV\r\nfaultSite=bus\r\n");
        }
        // The count is the number of setting lines plus one: 7 for gas with its six keys, 2 for
        // power, 1 for base.
        QStringList lines{QStringLiteral("20230506123456.789\tLINECOUNT%1").arg(keys.size() + 1)};
        lines << keys
              << QStringLiteral("seqNumber\tfreqBandLow\tfreqBandHigh\tdynamicRange\tmaxdBSpl\tpositionX\tpositionY\t"
                                "leakDistance\tleakLQR\tleakdBSpl\tleakValue");
        // The header names eleven columns in every scene, but a row has the last four only for
        // gas. The three gas points get distances 2.5, 3.5 and 4.5 and leaks 120, 90 and 60, so it
        // shows in the value which point, or which edit, it came from.
        for (int i = 0; i < 3; ++i) {
            QStringList row{QString::number(i + 1), "20000", "40000", "10", "65.3", "320", "240"};
            if (gas)
                row << QString::number(2.5 + i, 'f', 1) << "12.3" << "45.6" << QString::number(120 - 30 * i);
            lines << row.join(QLatin1Char('\t'));
        }
        testsupport::writeFile(folder + QStringLiteral("/info.dat"), lines.join(QStringLiteral("\r\n")).toUtf8());
        testsupport::writeFile(folder + QStringLiteral("/F.mp4"), QByteArray());
    }

    // The record of `folder` as the program's import makes it: a new record
    // read from disk by a data centre of its own, kept for the case.
    std::shared_ptr<QALDataImageV0> importV0(const QString& folder)
    {
        // Each import gets a new controller, so nothing can be answered from a record already held
        // in memory. The controllers stay in m_importers and keep their records until the fixture
        // goes.
        m_importers.push_back(std::make_unique<QALDataControllerV0>());
        QALDataControllerV0& importer = *m_importers.back();
        std::optional<QALQdatFileImportErrorCode> code;
        importer.importData(folder, [&](QALQdatFileImportErrorCode c) { code = c; });
        // The code stays empty until the callback runs, and the first test guards the dereference
        // in the second. Exactly one record is required, since first() below is meant to be the
        // only one.
        if (!testsupport::waitFor([&] { return code.has_value(); }) || *code != QALQdatFileImportErrorCode::ok ||
            importer.newDataMap.records().size() != 1) {
            ADD_FAILURE() << "could not import " << folder.toStdString();
            return nullptr;
        }
        return importer.newDataMap.records().first();
    }

    // A second-generation measurement unpacked from its archive.
    static std::shared_ptr<QALDataImageV1> openV1(const QString& archive, const QString& folder)
    {
        // The record needs both paths: the folder it reads from now and the archive that becomes
        // its originalPath, which the tests later unpack again.
        auto r = std::make_shared<QALDataImageV1>(QStringLiteral("F"), archive, folder, QALDataFileType::image);
        if (!r->loadInfo(nullptr, false)) {
            ADD_FAILURE() << "could not open " << folder.toStdString();
            return nullptr;
        }
        return r;
    }

    static std::shared_ptr<QALDataImageV1> unpackV1(const QString& archive, const QString& into)
    {
        QDir().mkpath(into);
        if (!QALZipFile::unZipFile({archive, into})) {
            ADD_FAILURE() << "could not unpack " << archive.toStdString();
            return nullptr;
        }
        // The archive holds a folder with its own base name, so F.qdat unpacked into "opened" is
        // read from "opened/F".
        return openV1(archive, into + QLatin1Char('/') + QFileInfo(archive).completeBaseName());
    }

    // Builds the starting archive by letting the program save a minimal record, then unpacks it
    // elsewhere. The result works from root/opened/F, not from root/work/F, so a field the archive
    // does not carry cannot be picked up from the first folder.
    std::shared_ptr<QALDataImageV1> secondGenerationArchive(const QString& root, QALScenarioSceneModeType scene)
    {
        const QString work = root + QStringLiteral("/work/F");
        const QString archive = root + QStringLiteral("/archives/F.qdat");
        QDir().mkpath(work);
        QDir().mkpath(root + QStringLiteral("/archives"));
        testsupport::writeFile(work + QStringLiteral("/info.json"),
                               QStringLiteral(R"({"fileName":"F","showName":"F","scenarioMode":%1})")
                                   .arg(qalIndex(scene))
                                   .toUtf8());
        auto start = openV1(archive, work);
        if (!start)
            return nullptr;
        // Two flags, because the callback arriving and the save succeeding are different things: a
        // failed save ends the wait at once, and ok then turns it into a null result.
        bool saved = false, ok = false;
        start->saveData([&](bool good, const QString&) {
            saved = true;
            ok = good;
        });
        if (!testsupport::waitFor([&] { return saved; }) || !ok)
            return nullptr;
        return unpackV1(archive, root + QStringLiteral("/opened"));
    }

    template <class Centre, class Record>
    static void importInto(Centre& centre, const std::shared_ptr<Record>& r)
    {
        // The record and the map must agree on the key. It is "F" in every case, which is why the
        // tests call clearImported() before the next record goes in.
        QALDataList::setKeyOf(*r, QStringLiteral("F"));
        centre.newDataMap.insert(QStringLiteral("F"), r);
        centre.refresh();
    }

    // The row's field changed alone through its card: the record is marked,
    // the tool bar's save writes it, and the record opened again holds it.
    template <class Centre, class Record, class Reopen>
    void editSaveAndReadBack(Centre& centre, const std::shared_ptr<Record>& r, const EditCase<Record>& c,
                             Reopen reopen)
    {
        // The import comes first, so the check below also shows that taking a record into the
        // controller does not mark it as modified.
        importInto(centre, r);
        ASSERT_FALSE(r->isModified);
        const QString before = c.value(*r);

        std::unique_ptr<QWidget> card(build(c.card, r.get()));
        ASSERT_TRUE(card);
        c.edit(card.get());
        // A fatal failure inside a typing helper only leaves that helper, so it has to be asked
        // for here to stop the case.
        ASSERT_FALSE(HasFatalFailure());
        const QString typed = c.value(*r);
        // Without this check a card that ignored the edit would pass: the old value would be saved
        // and read back unchanged.
        ASSERT_NE(typed, before) << "the card did not take the edit";
        EXPECT_TRUE(r->isModified);
        // The card is destroyed before the save, so what gets written can come only from the
        // record and not from an open field.
        card.reset();

        ASSERT_TRUE(saveFromTheToolBar(std::is_same_v<Record, QALDataImageV0>));
        EXPECT_FALSE(r->isModified);
        const auto again = reopen();
        ASSERT_TRUE(again);
        // Compares with the text taken right after the edit, so a value the card rounded or
        // adjusted on entry is judged by what the record stored.
        EXPECT_EQ(c.value(*again), typed) << "read back from " << r->originalPath.toStdString();
    }

    // Filled by keep() and run once by TearDown, one entry per setting.
    std::vector<std::function<void()>> m_kept;
    std::vector<std::unique_ptr<QALDataControllerV0>> m_importers;
    QWidget window;
    TempDir dir;
    // These are shared with QALServices, through which the program's own code finds them; TearDown
    // has to release both sides.
    std::shared_ptr<QALDataController> v1;
    std::shared_ptr<QALDataControllerV0> v0;
};

using Scene = QALScenarioSceneModeType;
using Gen0 = QALDataImageV0;
using Gen1 = QALDataImageV1;

// The cast is unchecked, so this finder and the next belong only in rows that build the
// first-generation info card.
QALInputBox* v0NameBox(QWidget* c) { return static_cast<QALReportBaseInfoCardV0*>(c)->nameBox(); }
QALInputBox* v0SiteBox(QWidget* c) { return static_cast<QALReportBaseInfoCardV0*>(c)->faultSiteBox(); }
// Valid only for a gas row with the test data card; in another scene the cast would be applied to
// a card of a different class.
QALInputBox* v0GasBox(QWidget* c) { return static_cast<QALImageV0GasTestData*>(c)->gasInput(); }

// Every field of a first-generation record a card lets the user change.
std::vector<EditCase<Gen0>> firstGenerationEdits()
{
    // Indexes follow the card's layout for that scene. In power, numbers 0 and 1 are distance and
    // voltage, and selects 0 to 2 are voltage unit, phase and discharge type; in gas, number 0 is
    // the distance and 1 the price. If a card's fields are reordered, the row edits the wrong one,
    // its stored value stays the same, and the check after the edit fails.
    return {
        {"file name", Scene::base, EditedCard::info, editText(v0NameBox), storedField(&Gen0::showName)},
        {"fault location", Scene::power, EditedCard::info, editText(v0SiteBox), storedField(&Gen0::faultSite)},
        {"distance", Scene::power, EditedCard::testData, editNumber(0), storedField(&Gen0::distance)},
        {"voltage", Scene::power, EditedCard::testData, editNumber(1), storedField(&Gen0::voltage)},
        {"voltage unit", Scene::power, EditedCard::testData, editSelect(0), storedField(&Gen0::voltageUnit)},
        {"phase", Scene::power, EditedCard::testData, editSelect(1), storedField(&Gen0::phaseType)},
        {"discharge type", Scene::power, EditedCard::testData, editSelect(2), storedField(&Gen0::prpdChoice)},
        {"gas", Scene::gas, EditedCard::testData, editText(v0GasBox), storedField(&Gen0::gasType)},
        {"gas price", Scene::gas, EditedCard::testData, editNumber(1), storedField(&Gen0::gasValue)},
        {"specific power", Scene::gas, EditedCard::testData, editNumber(2), storedField(&Gen0::sp)},
        {"specific power unit", Scene::gas, EditedCard::testData, editSelect(0), storedField(&Gen0::gasSpecificPowerUnit)},
        {"energy cost", Scene::gas, EditedCard::testData, editNumber(3), storedField(&Gen0::ec)},
        {"working hours", Scene::gas, EditedCard::testData, editNumber(4), storedField(&Gen0::gasWorkingHours)},
        {"working hours unit", Scene::gas, EditedCard::testData, editSelect(1), storedField(&Gen0::gasWorkingHoursUnit)},
        {"severity", Scene::power, EditedCard::result, editSelect(0), storedField(&Gen0::severity)},
        {"repair", Scene::power, EditedCard::result, editSelect(1), storedField(&Gen0::maintenanceRequired)},
        {"repair priority", Scene::power, EditedCard::result, editSelect(2), storedField(&Gen0::maintenanceLevel)},
        {"fault analysis", Scene::power, EditedCard::result, editNote(0), storedField(&Gen0::faultAnalysis)},
        {"fault handling", Scene::power, EditedCard::result, editNote(1), storedField(&Gen0::faultHanding)},
        {"repair advice", Scene::gas, EditedCard::result, editNote(2), storedField(&Gen0::maintenanceSuggestion)},
        {"text mark", Scene::base, EditedCard::result, editNote(3), storedField(&Gen0::description)},
        {"gas distance", Scene::gas, EditedCard::testData, editNumber(0), storedField(&Gen0::distance)},
    };
}

} // namespace

TEST_F(EditsSaved, FirstGenerationFieldsAloneAreSavedAndReadBack)
{
    const std::vector<EditCase<Gen0>> cases = firstGenerationEdits();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a folder of its own, so a value saved by an earlier row cannot be read
        // back by a later one.
        const QString folder = dir.file(QStringLiteral("%1/F").arg(c.name));
        auto r = firstGenerationFolder(folder, c.scene);
        ASSERT_TRUE(r);
        editSaveAndReadBack(*v0, r, c, [&] { return openV0(folder); });
        // The ASSERTs in editSaveAndReadBack return from that method only. Stopping here avoids
        // running further cases on a controller that was not cleared.
        if (HasFatalFailure())
            return;
        v0->clearImported();
    }
}

// The same fields of records that carry the camera's detection points, which
// give the band, the leak and the distance of a record read from the
// camera's files: saved once by the program, edited, saved, and read back by
// a fresh import.
TEST_F(EditsSaved, FirstGenerationFieldsWithDetectionPointsAreReadBackByAFreshImport)
{
    for (const auto& c : firstGenerationEdits()) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.file(QStringLiteral("points %1/F").arg(c.name));
        writeCameraFolder(folder, c.scene);
        auto first = importV0(folder);
        ASSERT_TRUE(first);
        // The camera files contain no scenarioMode entry, so the import has to work the scene out
        // from the keys and files that were written; the cards depend on it.
        ASSERT_EQ(first->scenarioMode(), c.scene);
        ASSERT_EQ(first->detectionPoints.size(), 3);
        ASSERT_TRUE(first->saveData());
        // The folder now holds the camera's files beside those the program saved. Importing it
        // again makes both available to the reader, and an edited value must win over the one from
        // the detection points.
        auto r = importV0(folder);
        ASSERT_TRUE(r);
        editSaveAndReadBack(*v0, r, c, [&] { return importV0(folder); });
        if (HasFatalFailure())
            return;
        v0->clearImported();
    }
}

TEST_F(EditsSaved, SecondGenerationFieldsAloneAreSavedAndReadBack)
{
    // Turns a getter of the info card into an edit. The getter is called on the card built for the
    // case, so the rows can name it before any card exists.
    const auto infoBox = [](QALInputBox* (QALReportBaseInfoCard::*box)() const) {
        return editText([box](QWidget* c) { return (static_cast<QALReportBaseInfoCard*>(c)->*box)(); });
    };
    // Indexes differ from the first generation: the power card has voltage as number 0, while
    // distance and gas pressure are numbers 0 and 1 of the gas card. Valve rows use the same
    // select and note positions as other scenes but check the valve fields, so a valve card
    // writing to the common severity would fail.
    const EditCase<Gen1> cases[] = {
        {"file name", Scene::base, EditedCard::info, infoBox(&QALReportBaseInfoCard::nameBox), storedField(&Gen1::showName)},
        {"asset name", Scene::base, EditedCard::info, infoBox(&QALReportBaseInfoCard::assetNameBox), storedField(&Gen1::assertName)},
        {"asset ID", Scene::base, EditedCard::info, infoBox(&QALReportBaseInfoCard::assetIdBox), storedField(&Gen1::assertId)},
        {"weather", Scene::base, EditedCard::info, infoBox(&QALReportBaseInfoCard::weatherBox), storedField(&Gen1::weather)},
        {"voltage", Scene::power, EditedCard::testData, editNumber(0), storedField(&Gen1::voltage)},
        {"voltage unit", Scene::power, EditedCard::testData, editSelect(0), storedField(&Gen1::voltageUnit)},
        {"phase", Scene::power, EditedCard::testData, editSelect(1), storedField(&Gen1::phaseType)},
        {"discharge type", Scene::power, EditedCard::testData, editSelect(2), storedField(&Gen1::prpdChoice)},
        {"distance", Scene::gas, EditedCard::testData, editNumber(0), storedField(&Gen1::distance)},
        {"gas pressure", Scene::gas, EditedCard::testData, editNumber(1), storedField(&Gen1::gasPressure)},
        {"leak type", Scene::gas, EditedCard::testData, editSelect(0), storedField(&Gen1::gasLeakyType)},
        {"gas", Scene::gas, EditedCard::testData, editSelect(1), storedField(&Gen1::gasType)},
        {"speed", Scene::mechanical, EditedCard::testData, editNumber(0), storedField(&Gen1::mechanicalSpeed)},
        {"speed unit", Scene::mechanical, EditedCard::testData, editSelect(0), storedField(&Gen1::mechanicalSpeedUnit)},
        {"severity", Scene::base, EditedCard::result, editSelect(0), storedField(&Gen1::severity)},
        {"repair", Scene::base, EditedCard::result, editSelect(1), storedField(&Gen1::maintenanceRequired)},
        {"repair priority", Scene::base, EditedCard::result, editSelect(2), storedField(&Gen1::maintenanceLevel)},
        {"fault analysis", Scene::power, EditedCard::result, editNote(0), storedField(&Gen1::faultAnalysis)},
        {"fault handling", Scene::power, EditedCard::result, editNote(1), storedField(&Gen1::faultHanding)},
        {"repair advice", Scene::gas, EditedCard::result, editNote(2), storedField(&Gen1::maintenanceSuggestion)},
        {"text mark", Scene::mechanical, EditedCard::result, editNote(3), storedField(&Gen1::description)},
        {"valve location", Scene::valve, EditedCard::valveInfo,
         editText([](QWidget* c) { return static_cast<QALReportValveCard*>(c)->locationBox(); }),
         storedField(&Gen1::valveLocation)},
        {"valve number", Scene::valve, EditedCard::valveData,
         editText([](QWidget* c) { return static_cast<QALImageV1ValveTestData*>(c)->valveNoBox(); }),
         storedField(&Gen1::valveNo)},
        {"valve pressure", Scene::valve, EditedCard::valveData,
         [](QWidget* c) { typeAnotherNumber(static_cast<QALImageV1ValveTestData*>(c)->pressureBox()); },
         storedField(&Gen1::valvePressure)},
        {"valve severity", Scene::valve, EditedCard::result, editSelect(0), storedField(&Gen1::valveSeverity)},
        {"valve repair", Scene::valve, EditedCard::result, editSelect(1), storedField(&Gen1::valveMaintenanceRequired)},
        {"valve repair priority", Scene::valve, EditedCard::result, editSelect(2), storedField(&Gen1::valveMaintenanceLevel)},
        {"valve fault analysis", Scene::valve, EditedCard::result, editNote(0), storedField(&Gen1::valveFaultAnalysis)},
        {"valve fault handling", Scene::valve, EditedCard::result, editNote(1), storedField(&Gen1::valveFaultHanding)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = dir.file(QString::fromUtf8(c.name));
        auto r = secondGenerationArchive(root, c.scene);
        ASSERT_TRUE(r);
        // Unpacks the saved archive into a third folder, "again". Reading from "opened" could find
        // the edit in the working files even if the archive had not been rewritten.
        editSaveAndReadBack(*v1, r, c, [&] { return unpackV1(r->originalPath, root + QStringLiteral("/again")); });
        if (HasFatalFailure())
            return;
        v1->clearImported();
    }
}

// Closing the window asks while a text typed alone on a first-generation
// record's page is unsaved, and only then.
TEST_F(EditsSaved, FirstGenerationCloseAsksAfterATextAlone)
{
    // A null finder means that nothing is typed; the same value later decides whether a question
    // is expected.
    const struct {
        const char* name;
        std::function<QALInputBox*(QWidget*)> box;
    } cases[] = {{"nothing typed", nullptr}, {"file name", v0NameBox}, {"fault location", v0SiteBox}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.file(QStringLiteral("close %1/F").arg(c.name));
        // This pointer keeps the record alive until the end of the pass, so the card, destroyed
        // before it, still has its record after clearImported().
        auto r = firstGenerationFolder(folder, Scene::power);
        ASSERT_TRUE(r);
        importInto(*v0, r);
        std::unique_ptr<QWidget> card(build(EditedCard::info, r.get()));
        ASSERT_TRUE(card);
        if (c.box) {
            typeAtTheEndAndLeave(c.box(card.get()));
            ASSERT_FALSE(HasFatalFailure());
        }
        // The request goes to a window made for the case, because with nothing to save it really
        // closes, and the fixture's window must stay as the overlay's host.
        QWidget closing;
        closing.show();
        QALAPPBarTitleWidget::requestClose(&closing, true);
        QCoreApplication::processEvents();
        const auto questions = QALOverlay::groupContents(QALToastUtil::smallConfirmGroupKey);
        // One question and a window still open after typing; no question and a closed window
        // otherwise. Checking both catches a window that asks but closes anyway.
        EXPECT_EQ(questions.size(), c.box ? 1 : 0);
        EXPECT_EQ(closing.isVisible(), c.box != nullptr);
        for (QWidget* q : questions) {
            const auto texts = q->findChildren<QALText*>();
            EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](QALText* t) {
                return t->sourceText() == QStringLiteral("数据文件已经修改,是否需要保存?");
            }));
        }
        // The question is taken away unanswered, so the next case counts from zero. Clearing the
        // controller then drops the unsaved record, which would otherwise make a later close ask
        // as well.
        QALOverlay::removeGroup(QALToastUtil::smallConfirmGroupKey, false);
        QCoreApplication::processEvents();
        v0->clearImported();
    }
}
