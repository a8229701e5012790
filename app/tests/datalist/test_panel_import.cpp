// The panel over real controllers: the empty and imported states, the
// counter, imports by the picker and by drops, and the batch's overlay and
// error list.

#include "datalist_fixture.h"

#include "pages/workpage/import/qal_datalist_centre.h"
#include "pages/workpage/import/qal_datalist_empty.h"
#include "pages/workpage/import/qal_datalist_imported.h"
#include "pages/workpage/import/qal_datalist_list_view.h"
#include "pages/workpage/import/qal_datalist_page_v0.h"
#include "pages/workpage/import/qal_datalist_preview_card.h"
#include "pages/workpage/import/qal_file_import_page.h"
#include "pages/workpage/import/qal_import_batch.h"
#include "pages/workpage/import/qal_import_data_card.h"
#include "pages/workpage/import/qal_import_data_card_v0.h"
#include "utils/qal_language.h"

#include "v0_exports.h"
#include "utils/qal_import_result.h"

#include <QFile>

using S = QALScenarioSceneModeType;

namespace {

// A first-generation export folder of every measurement, dropped and
// imported in one batch.
constexpr testsupport::WaitBound kExportFolderBound = testsupport::buildBound().times(2);

// Null while the empty area is shown, so tests refresh at least one record before they ask for it.
QALImportedDataArea* importedArea(QALImportedDataListWidget* panel)
{
    return qobject_cast<QALImportedDataArea*>(panel->currentArea());
}

// Tiles carry their Chinese label as object name. The newest picker is searched, and without an
// open picker the result is null.
QWidget* pickerTile(const QString& label)
{
    const auto pickers = QALOverlay::groupContents(QALFileImportPickerDialog::groupKey);
    return pickers.isEmpty() ? nullptr : pickers.last()->findChild<QWidget*>(label);
}

} // namespace

TEST_F(DataListTest, PanelSwapsAreasWithTheImportedRecordsAndCountsSelection)
{
    auto* panel = show(new QALImportedDataListWidget);
    EXPECT_NE(qobject_cast<QALImportEmptyArea*>(panel->currentArea()), nullptr);
    auto a = addV1("a", S::base);
    auto b = addV1("b", S::gas);
    auto c = addV1("c", S::power);
    // Waiting in newDataMap is not imported yet.
    EXPECT_FALSE(panel->showsImported());
    // Refreshing turns the waiting records into imported ones, and this makes the panel change its
    // area.
    v1->refresh();
    flush();
    // Fetched after the change, since the empty area was the current one before.
    QALImportedDataArea* area = importedArea(panel);
    ASSERT_NE(area, nullptr);
    ASSERT_NE(area->counter(), nullptr);
    EXPECT_EQ(area->listView()->keys().size(), 3);
    // The counter shows selected records over listed ones, and new records start selected.
    EXPECT_EQ(area->counter()->text(), "3/3");

    // Updates the counter at once, without a refresh: 2 of 3.
    c->isSelected.set(false);
    EXPECT_EQ(area->counter()->text(), "2/3");
    v1->showGas.set(false);
    // Setting a flag does not touch the list; this call applies it. The selected "b" leaves both
    // numbers, so with "a" selected and "c" not, 2/3 becomes 1/2.
    v1->updateFilterWithScene();
    EXPECT_EQ(area->counter()->text(), "1/2");
    for (auto flag : {&v1->showBase, &v1->showPower})
        flag->set(false);
    v1->updateFilterWithScene();
    // Everything filtered away: the imported area stays with an empty list.
    EXPECT_TRUE(panel->showsImported());
    EXPECT_TRUE(area->listView()->keys().isEmpty());
    EXPECT_EQ(area->counter()->text(), "0/0");

    // The scene passed along is read from the record while it is still there. The filters are
    // still off here, so records that are not listed can be removed too.
    for (const QString& key : QStringList{"a", "b", "c"})
        v1->removeData(key, v1->recordOf(key)->scenarioMode.get());
    flush();
    // The empty area returns when the last imported record is gone, not when the list is filtered
    // empty.
    EXPECT_NE(qobject_cast<QALImportEmptyArea*>(panel->currentArea()), nullptr);
}

TEST_F(DataListTest, FirstGenerationAreaHasNoCounter)
{
    addV0("a", S::base);
    v0->refresh();
    auto* panel = show(new QALImportedDataListWidgetV0);
    QALImportedDataArea* area = importedArea(panel);
    ASSERT_NE(area, nullptr);
    // The counter is missing altogether in this generation, so code that uses it has to check for
    // null.
    EXPECT_EQ(area->counter(), nullptr);
    EXPECT_EQ(area->listView()->keys(), QStringList{"a"});
}

TEST_F(DataListTest, ListMakesCardsOnlyForTheRowsInView)
{
    // Padded to three digits, r000 to r299, so that the keys have equal length.
    for (int i = 0; i < 300; ++i)
        addV1(QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0')), S::base);
    v1->refresh();
    auto* panel = show(new QALImportedDataListWidget);
    QALDataListView* list = importedArea(panel)->listView();
    EXPECT_EQ(list->keys().size(), 300);
    // The limit of 20 is far above what fits in view and far below 300, so the check does not
    // depend on the exact card height.
    const int alive = int(list->cards().size());
    EXPECT_GT(alive, 0);
    EXPECT_LT(alive, 20);
    ASSERT_TRUE(list->scrollToKey(list->keys().last()));
    flush();
    EXPECT_NE(list->cardOf(list->keys().last()), nullptr);
    // The first row has scrolled out of view and its card must be gone, so a card pointer must not
    // be kept across scrolling.
    EXPECT_EQ(list->cardOf(list->keys().first()), nullptr);
    // Counts the real child widgets, not the list's own record of them. Cards that were dropped
    // from the list but never deleted would show here.
    EXPECT_LT(list->findChildren<QALDataListPreviewCard*>().size(), 20);
}

TEST_F(DataListTest, PickerImportsChosenFilesAndStaysOpenOnFailures)
{
    auto* panel = show(new QALImportedDataListWidget);
    // With nothing imported, a click on the empty area opens the picker.
    click(panel->currentArea());
    ASSERT_EQ(QALOverlay::groupSize(QALFileImportPickerDialog::groupKey), 1);

    // A cancelled dialog imports nothing.
    click(pickerTile("从本地导入"));
    flush();
    // No answer was prepared for the dialog, so it counts as cancelled. It was opened, and the
    // picker is still there for another try.
    EXPECT_EQ(dialogs->opened, 1);
    EXPECT_EQ(QALOverlay::groupSize(QALFileImportPickerDialog::groupKey), 1);

    // Three files, one not an archive: the two import, the picker stays
    // under the error list.
    const QString bad = dir.file("in/broken.qdat");
    QDir().mkpath(dir.file("in"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a zip");
    f.close();
    // The bad file stands between two good ones, so an import that stopped at the first error
    // would bring in one record instead of two.
    dialogs->nextOpen = QStringList{qdat("one"), bad, qdat("two")};
    QList<double> progress;
    // Watched from before the click, so no step is missed. With three files the values seen are
    // 1/3 and 2/3; the 0 before the first file does not appear.
    QALSubscription watch = v1->importProgress.watch([&](double p) { progress << p; });
    click(pickerTile("从本地导入"));
    // The error list comes at the end of the batch, so the checks below see the final state.
    ASSERT_TRUE(waitFor([&] { return !errorRows().isEmpty(); }));
    EXPECT_FALSE(QALOverlay::hasGroup(QALToastUtil::loadingGroupKey));
    QString heading;
    const auto rows = errorRows(&heading);
    EXPECT_EQ(heading, "本地导入: 存在错误");
    ASSERT_EQ(rows.size(), 1);
    // The first column of a row holds the full path of the file that failed.
    EXPECT_EQ(rows[0][0], bad);
    EXPECT_EQ(v1->importedLength(), 2);
    EXPECT_TRUE(panel->showsImported());
    EXPECT_EQ(QALOverlay::groupSize(QALFileImportPickerDialog::groupKey), 1);
    // i / n before each file: never 100 %.
    EXPECT_EQ(progress, (QList<double>{1.0 / 3, 2.0 / 3}));
    // Cleared by hand, so that the later check for an empty error list speaks about the next
    // import alone.
    QALOverlay::removeGroup("QALErrorListMsg", false);

    // Every file good: the picker closes. The tile under the list opens it.
    QALOverlay::removeGroup(QALFileImportPickerDialog::groupKey, false);
    flush();
    click(importedArea(panel)->importTile());
    ASSERT_EQ(QALOverlay::groupSize(QALFileImportPickerDialog::groupKey), 1);
    dialogs->nextOpen = QStringList{qdat("three")};
    click(pickerTile("从本地导入"));
    ASSERT_TRUE(waitFor([&] { return v1->importedLength() == 3; }));
    flush();
    EXPECT_TRUE(errorRows().isEmpty());
    // The picker may close a little after the record is imported, so its end is awaited.
    EXPECT_TRUE(waitFor([] { return !QALOverlay::hasGroup(QALFileImportPickerDialog::groupKey); }));
}

TEST_F(DataListTest, NetworkTileOrderPerGeneration)
{
    QList<bool> opened;
    // Replaces the real window by a recorder. The check inside runs at the moment of opening,
    // which is the point where the two generations differ.
    QALFileImportPickerDialog::setNetworkWindowOpener([&](bool first) {
        opened << first;
        // The second-generation picker has gone by now; the first stays.
        EXPECT_EQ(QALOverlay::groupSize(QALFileImportPickerDialog::groupKey), first ? 1 : 0);
    });
    QALFileImportPickerDialog::open(false);
    click(pickerTile("从网络导入"));
    flush();
    QALFileImportPickerDialog::open(true);
    click(pickerTile("网络设置"));
    flush();
    EXPECT_EQ(opened, (QList<bool>{false, true}));
    // The first generation's picker is still open after its network window was asked for.
    EXPECT_EQ(QALOverlay::groupSize(QALFileImportPickerDialog::groupKey), 1);
    // The opener is shared by all pickers and refers to a local list, so it must not outlast this
    // test.
    QALFileImportPickerDialog::setNetworkWindowOpener({});
}

TEST_F(DataListTest, DropOnImportedAreaImportsInDropOrder)
{
    // One imported record is needed for the panel to show the imported area, which is the drop
    // target here.
    addV1("x", S::base);
    v1->refresh();
    auto* panel = show(new QALImportedDataListWidget);
    const QString fresh = qdat("fresh");
    const QString twice = qdat("twice");
    std::optional<QALQdatFileImportErrorCode> first;
    // Imported once beforehand, so that the same file in the later drop is a duplicate and gets an
    // error row.
    v1->importData(twice, [&](QALQdatFileImportErrorCode c) { first = c; });
    ASSERT_TRUE(waitFor([&] { return first.has_value(); }));
    // A direct import leaves the record waiting; the refresh puts it among the imported ones.
    v1->refresh();
    const QString other = dir.file("in/notes.txt");
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("text");
    f.close();

    // Dropped on the import tile: the whole column is the target.
    dropOn(importedArea(panel)->importTile(), {fresh, twice, other});
    ASSERT_TRUE(waitFor([&] { return !errorRows().isEmpty(); }));
    QString heading;
    const auto rows = errorRows(&heading);
    EXPECT_EQ(heading, "直接拖入: 文件导入失败");
    // Two of the three files fail, the duplicate and the text file, and their rows keep the order
    // of the drop.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][0], twice);
    EXPECT_EQ(rows[1][0], other);
    // "x", "twice" from before and "fresh" from the drop. The two failures did not stop the good
    // file.
    EXPECT_EQ(v1->importedLength(), 3);
    EXPECT_FALSE(QALOverlay::hasGroup(QALToastUtil::loadingGroupKey));
}

TEST_F(DataListTest, EmptyAreaHighlightsWhileDraggedOverAndImportsTheDrop)
{
    auto* panel = show(new QALImportedDataListWidget);
    auto* empty = qobject_cast<QALImportEmptyArea*>(panel->currentArea());
    ASSERT_NE(empty, nullptr);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(qdat("dragged"))});
    // Built by hand and sent straight to the area, without a real drag. The event refers to the
    // mime data and does not own it, so that has to live as long.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(empty, &enter);
    EXPECT_TRUE(empty->isHighlighted());
    EXPECT_EQ(empty->image(), "images/file_in.png");
    // Leaving without a drop must restore the normal picture and import nothing.
    QDragLeaveEvent leave;
    QApplication::sendEvent(empty, &leave);
    EXPECT_FALSE(empty->isHighlighted());
    EXPECT_EQ(empty->image(), "images/file_out.png");

    // The same file that qdat() created for the drag above, now named by its path.
    dropOn(empty, {dir.file("in/dragged.qdat")});
    ASSERT_TRUE(waitFor([&] { return panel->showsImported(); }));
    EXPECT_EQ(v1->importedLength(), 1);
}

TEST_F(DataListTest, FirstGenerationDropsAreCheckedBeforeAnyImport)
{
    QString error;
    // Returns the folders of the single measurements; the export folder to be dropped is their
    // parent.
    const QStringList measurements = samplegen::writeFirstGenerationExports(dir.file("export"), &error);
    ASSERT_FALSE(measurements.isEmpty()) << error.toStdString();
    const QString exportDir = QFileInfo(measurements.first()).absolutePath();
    // Two faulty exports: "noini" is empty, and "onlyfiles" has the usrInfo.ini but no measurement
    // folder beside it.
    QDir().mkpath(dir.file("noini"));
    QDir().mkpath(dir.file("onlyfiles"));
    QFile ini(dir.file("onlyfiles/usrInfo.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.close();

    auto* panel = show(new QALImportedDataListWidgetV0);
    const struct {
        QStringList paths;
        QString toast;
    } cases[] = {
        {{exportDir, dir.file("noini")}, "错误: 只能导入一个文件夹"},
        {{dir.file("noini")}, "错误: usrInfo.ini 文件不存在"},
        {{dir.file("onlyfiles")}, "错误: 文件夹为空"},
    };
    for (const auto& c : cases) {
        // Earlier messages are removed, so that each case is compared with its own toast alone.
        QALOverlay::removeGroup(QALToastUtil::toastGroupKey, false);
        dropOn(panel->currentArea(), c.paths);
        // Read without waiting, as the refusal has to come during the drop itself, before a
        // loading overlay or a batch is started.
        EXPECT_EQ(toasts(), QStringList{c.toast}) << c.toast.toStdString();
        EXPECT_FALSE(QALOverlay::hasGroup(QALToastUtil::loadingGroupKey));
        EXPECT_FALSE(v0->isBatchRunning());
        EXPECT_EQ(v0->importedLength(), 0);
    }

    // The picker tells a missing usrInfo.ini, and stays open without a word
    // for an export without folders.
    const struct {
        QString folder;
        QStringList toasts;
    } picked[] = {
        {dir.file("noini"), {"错误: usrInfo.ini 文件不存在"}},
        {dir.file("onlyfiles"), {}},
    };
    // Opened once for both folders, since a refused choice has to leave it open.
    QALFileImportPickerDialog::open(true);
    for (const auto& p : picked) {
        QALOverlay::removeGroup(QALToastUtil::toastGroupKey, false);
        // Prepares the folder that the next directory dialog gives back.
        dialogs->nextDirectory = p.folder;
        click(pickerTile("从本地导入"));
        EXPECT_EQ(toasts(), p.toasts) << p.folder.toStdString();
        EXPECT_EQ(QALOverlay::groupSize(QALFileImportPickerDialog::groupKey), 1);
        EXPECT_FALSE(QALOverlay::hasGroup(QALToastUtil::loadingGroupKey));
        EXPECT_EQ(v0->importedLength(), 0);
    }
    QALOverlay::removeGroup(QALFileImportPickerDialog::groupKey, false);
    flush();

    // A real export, with a hidden folder beside the measurements.
    QDir().mkpath(exportDir + "/.Trash-1000");
    // Stands for a folder that a drive brings along. It and the hidden one must be left out, or
    // the number of folders would exceed that of the measurements.
    QDir().mkpath(exportDir + "/System Volume Information");
    QStringList folders;
    ASSERT_TRUE(QALImportBatch::expandExportFolder(exportDir, &folders));
    EXPECT_EQ(folders.size(), measurements.size());
    dropOn(panel->currentArea(), {exportDir});
    ASSERT_TRUE(waitFor([&] { return panel->showsImported(); }, kExportFolderBound));
    // The panel changes its area as soon as records are imported, which may be before the batch
    // has ended, so the end is awaited separately.
    EXPECT_TRUE(waitFor([&] { return !v0->isBatchRunning(); }, kExportFolderBound));
    EXPECT_FALSE(QALOverlay::hasGroup(QALToastUtil::loadingGroupKey));
}

TEST_F(DataListTest, SecondBatchWhileOneRunsIsRefused)
{
    // The guard marks a batch as running for as long as the test holds it, without importing
    // anything.
    QALImportBatchGuard running = v1->tryBeginImportBatch();
    ASSERT_TRUE(running);
    bool failed = false;
    QALImportBatch::run(QALDataListCentre::of(false), {qdat("late")}, QALImportBatch::dropHeading,
                        [&](bool f) { failed = f; });
    // Checked with no turn of the event loop in between, so the refusal has to call back before
    // run() returns.
    EXPECT_TRUE(failed);
    EXPECT_EQ(toasts(), QStringList{"正在导入数据，请稍后再试"});
    EXPECT_FALSE(QALOverlay::hasGroup(QALToastUtil::loadingGroupKey));
    running.reset();
    // With the guard released the event loop runs once more, to show that the refused file was
    // dropped and not queued for later.
    flush();
    EXPECT_EQ(v1->importedLength(), 0);
}

// The import tile says all of "drag ... or click to select" in its two lines
// in every language of the table, at the width of the list's column (German
// lost "Auswählen." at 14 px).
TEST_F(DataListTest, ImportTileShowsItsWholeTextInEveryLanguage)
{
    QALLanguages::installTranslations();
    QALDataImportCard secondGeneration;
    QALDataImportCardV0 firstGeneration;
    // The cast gives both list elements the same type, which the loop over a braced list needs.
    for (QALDataImportCard* tile : {&secondGeneration, static_cast<QALDataImportCard*>(&firstGeneration)})
        tile->resize(330, 120);
    // Runs over the numeric values from the first to the last named language. A language added
    // after Danish would not be covered until the end is moved.
    for (int l = int(QALLanguageType::chineseSimplified); l <= int(QALLanguageType::danish); ++l) {
        QALLanguages::applyLanguage(QALLanguageType(l));
        // Adds the language's number to a failure message, as the checks alone would not tell
        // which one failed.
        SCOPED_TRACE(l);
        EXPECT_TRUE(secondGeneration.showsWholeText());
        EXPECT_TRUE(firstGeneration.showsWholeText());
    }
    // The language is global, and other tests compare Chinese texts.
    QALLanguages::applyLanguage(QALLanguageType::chineseSimplified);
}
