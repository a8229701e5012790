// The tour of what an import tells the user beyond its codes: archives whose
// acoustic map cannot be read are named in the error list once the maps of
// the batch are read.

#include "tour_support.h"

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "pages/homepage/qal_home_page.h"
#include "pages/homepage/qal_version_select_page.h"
#include "pages/workpage/import/qal_datalist_page.h"
#include "pages/workpage/import/qal_file_import_page.h"
#include "qal_start_up.h"
#include "samplegen/sample_gen.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/modal_window/qal_error_list_msg_widget.h"
#include "utils/qal_constant.h"
#include "utils/qal_navigator.h"
#include "utils/qal_service_locator.h"

#include "testsupport/temp_dir.h"

#include <QMainWindow>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(TourImportFaults, RecordsWithoutAReadableMapAreNamed)
{
    testsupport::TempDir dir;
    setTarvikBaseDirPath(dir.path());
    auto dialogs = std::make_shared<tour::ScriptedDialogs>();
    QALServices::put<IQALFileDialogs>(dialogs);
    auto window = std::make_unique<QMainWindow>();
    window->resize(1440, 900);
    QALStartUp::buildRoot(window.get());
    window->show();
    QALStartUp::onWindowReady(window.get(), 0);
    ASSERT_TRUE(tour::waitFor([] { return qobject_cast<QALVersionSelectPage*>(QALNavigator::current()); }));
    qobject_cast<QALVersionSelectPage*>(QALNavigator::current())->secondGenerationButton()->tap();
    ASSERT_TRUE(tour::waitFor([] { return qobject_cast<QALHomePage*>(QALNavigator::current()); }));
    QALDataController* centre = QALDataController::to();
    ASSERT_NE(centre, nullptr);

    // One good measurement and one whose .doa is garbage.
    QStringList paths;
    for (const QString& name : {QStringLiteral("Good"), QStringLiteral("Broken")}) {
        samplegen::SecondGenerationSpec s;
        s.fileName = name;
        s.seconds = 0.2;
        s.frames = 2;
        samplegen::Members m = samplegen::secondGenerationMembers(s);
        if (name == QLatin1String("Broken"))
            m[name + ".doa"] = QByteArray(4096, 'j');
        paths << dir.path() + "/in/" + name + ".qdat";
        QDir().mkpath(dir.path() + "/in");
        ASSERT_TRUE(samplegen::writeZip(paths.last(), m));
    }

    // As a user imports: the panel's area, the picker, the local tile.
    auto* panel = tour::find<QALImportedDataListWidget>(window.get());
    ASSERT_NE(panel, nullptr);
    QTest::mouseClick(panel->currentArea(), Qt::LeftButton, {}, panel->currentArea()->rect().center());
    const auto pickers = QALOverlay::groupContents(QALFileImportPickerDialog::groupKey);
    ASSERT_EQ(pickers.size(), 1);
    ASSERT_TRUE(tour::waitFor([] { return tour::overlayShown(QALFileImportPickerDialog::groupKey); }));
    dialogs->nextOpen = paths;
    QWidget* local = pickers.first()->findChild<QWidget*>("从本地导入");
    ASSERT_NE(local, nullptr);
    QTest::mouseClick(local, Qt::LeftButton, {}, local->rect().center());

    ASSERT_TRUE(tour::waitFor(
        [&] { return centre->importedLength() == 2 && !centre->isBatchRunning() && centre->pendingDoaLoads.get() == 0; },
        120000));
    ASSERT_TRUE(tour::waitFor([] { return tour::overlayShown("QALErrorListMsg"); }));
    const auto lists = QALOverlay::groupContents("QALErrorListMsg");
    ASSERT_EQ(lists.size(), 1);
    auto* table = lists.first()->findChild<QTableWidget*>();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 1);
    QString row;
    for (int c = 0; c < table->columnCount(); ++c)
        if (table->item(0, c))
            row += table->item(0, c)->text() + " ";
    EXPECT_TRUE(row.contains("Broken.qdat")) << row.toStdString();
    EXPECT_FALSE(row.contains("Good.qdat")) << row.toStdString();
    tour::shot(window.get(), "ImportFaults_01_unreadable_maps");

    QALOverlay::removeGroup("QALErrorListMsg", false);
    window.reset();
    QALServices::releaseAll();
    setTarvikBaseDirPath({});
}

} // namespace
