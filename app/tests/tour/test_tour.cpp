#include "tour_support.h"

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "data/qal_data_controller_v0.h"
#include "devices/pdf/imager/qal_pdf_prepare_images.h"
#include "devices/pdf/imager/qal_pdf_prepare_images_v0.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "pages/homepage/project/qal_project_menu_button.h"
#include "pages/homepage/qal_app_bar_title_widget.h"
#include "pages/homepage/qal_home_page.h"
#include "pages/homepage/qal_popup_menu.h"
#include "pages/homepage/qal_version_select_page.h"
#include "pages/workpage/qal_work_page.h"
#include "qal_start_up.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_constant.h"
#include "utils/qal_navigator.h"
#include "utils/qal_service_locator.h"

#include "testsupport/temp_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

void click(QWidget* w)
{
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

QWidget* questionButton(const char* name)
{
    const auto dialogs = QALOverlay::groupContents(QALToastUtil::smallConfirmGroupKey);
    return dialogs.isEmpty() ? nullptr : dialogs.last()->findChild<QWidget*>(name);
}

// Start-up as the program runs it, up to the version page.
class Tour : public ::testing::Test {
protected:
    void SetUp() override
    {
        setTarvikBaseDirPath(dir.path());
        dialogs = std::make_shared<tour::ScriptedDialogs>();
        QALServices::put<IQALFileDialogs>(dialogs);
        window = std::make_unique<QMainWindow>();
        window->resize(1440, 900);
        QALStartUp::buildRoot(window.get());
        window->show();
        QALStartUp::onWindowReady(window.get(), 0);
        ASSERT_TRUE(tour::waitFor([] { return qobject_cast<QALVersionSelectPage*>(QALNavigator::current()); }));
        window->resize(1440, 900);
    }
    void TearDown() override
    {
        QALOverlay::removeGroup(QALToastUtil::smallConfirmGroupKey, false);
        window.reset();
        // What the program does as it quits.
        QALServices::releaseAll();
        setTarvikBaseDirPath({});
    }

    QString prefix() const { return QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
    void shot(const QString& name) { tour::shot(window.get(), prefix() + "_" + name); }

    QALHomePage* choose(bool firstGeneration)
    {
        auto* page = qobject_cast<QALVersionSelectPage*>(QALNavigator::current());
        EXPECT_NE(page, nullptr);
        shot("01_version");
        (firstGeneration ? page->firstGenerationButton() : page->secondGenerationButton())->tap();
        tour::spin(50);
        auto* home = qobject_cast<QALHomePage*>(QALNavigator::current());
        EXPECT_NE(home, nullptr);
        EXPECT_EQ(QALConfig::analysisType().get(), firstGeneration ? QALAnalysisType::v0 : QALAnalysisType::v1);
        return home;
    }

    template <class Centre>
    void importSamples(Centre& centre, const QStringList& paths)
    {
        ASSERT_FALSE(paths.isEmpty());
        bool done = false;
        QList<QALImportResult> failures;
        ASSERT_TRUE(centre.importBatch(paths, [&](QList<QALImportResult> f) {
            failures = f;
            done = true;
        }));
        ASSERT_TRUE(tour::waitFor([&] { return done; }, 180000));
        for (const QALImportResult& f : failures)
            ADD_FAILURE() << f.filePath.toStdString() << " " << int(f.code);
        EXPECT_EQ(centre.importedLength(), paths.size());
    }

    // The user menu, the About window and the settings window.
    void visitMenus(QALHomePage* home)
    {
        click(tour::find<QALAPPBarUserMenuButton>(home));
        ASSERT_NE(QALPopupMenu::current(), nullptr);
        tour::shot(QALPopupMenu::current(), prefix() + "_04_user_menu");
        QALPopupMenu::current()->close();
        QALAPPBarUserMenuButton::openAbout();
        tour::spin(250);
        EXPECT_TRUE(QALOverlay::hasGroup("aboutDialog"));
        shot("05_about");
        QALOverlay::removeGroup("aboutDialog", false);
        QALAPPBarUserMenuButton::openSettings();
        tour::spin(250);
        EXPECT_TRUE(QALOverlay::hasGroup("settingDialog"));
        shot("06_settings");
        QALOverlay::removeGroup("settingDialog", false);
        tour::spin(50);
    }

    void collapseAndExpand(QALHomePage* home)
    {
        QALConfig::dataBarCollapseStatus().set(true);
        tour::spin(50);
        shot("07_collapsed");
        click(home->findChild<QWidget*>("expandButton"));
        tour::spin(50);
        EXPECT_FALSE(QALConfig::dataBarCollapseStatus().get());
    }

    // The close flow through the window manager: close icon keeps the
    // window, a failing save keeps it, "否" closes it.
    template <class Centre>
    void closeWithModifiedRecords(Centre& centre, const QString& samplesDir)
    {
        auto record = centre.importedDataMap.get().records().first();
        record->isModified = true;
        window->close();
        tour::spin(50);
        ASSERT_EQ(QALOverlay::groupSize(QALToastUtil::smallConfirmGroupKey), 1);
        shot("09_close_question");
        click(questionButton("close"));
        tour::spin(300);
        EXPECT_TRUE(window->isVisible());

        // The measurement files are gone: the save fails and nothing closes.
        QDir(samplesDir).removeRecursively();
        window->close();
        tour::spin(50);
        click(questionButton("yes"));
        ASSERT_TRUE(tour::waitFor([&] { return !QALOverlay::hasGroup(QALToastUtil::loadingGroupKey); }));
        tour::spin(300);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(record->isModified);

        window->close();
        tour::spin(50);
        click(questionButton("no"));
        tour::spin(300);
        EXPECT_FALSE(window->isVisible());
    }


    // A PDF and a Word report of every imported measurement, through the
    // export dialog with its captures, into the output folder.
    template <class Page, class Centre>
    void exportReports(Centre& centre)
    {
        centre.selectAll();
        for (const char* ext : {"pdf", "docx"}) {
            const QString target = tour::outputDir() + "/" + prefix() + "_report." + ext;
            QFile::remove(target);
            Page::open(target);
            ASSERT_TRUE(QALOverlay::hasGroup(QALToastUtil::largeGroupKey));
            tour::spin(400);
            shot(QStringLiteral("10_export_") + ext);
            ASSERT_TRUE(tour::waitFor([] { return !QALOverlay::hasGroup(QALToastUtil::largeGroupKey); }, 600000));
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << target.toStdString();
            EXPECT_TRUE(file.read(4).startsWith(QByteArray(ext[0] == 'p' ? "%PDF" : "PK")));
            for (const auto& record : centre.importedDataMap.get().records()) {
                const QImage cloud(QDir(record->dataDir).filePath("cloud.png"));
                EXPECT_FALSE(cloud.isNull()) << record->dataDir.toStdString();
            }
            EXPECT_EQ(QALConfig::exportProgress().get(), 0);
        }
    }

    testsupport::TempDir dir;
    std::shared_ptr<tour::ScriptedDialogs> dialogs;
    std::unique_ptr<QMainWindow> window;
};

TEST_F(Tour, SecondGeneration)
{
    QALHomePage* home = choose(false);
    ASSERT_NE(home, nullptr);
    EXPECT_NE(tour::find<QALProjectMenuButton>(home), nullptr);
    shot("02_home");
    QALDataController* centre = QALDataController::to();
    ASSERT_NE(centre, nullptr);
    const QString samplesDir = dir.path() + "/samples";
    const QStringList paths = tour::samples(false, samplesDir);
    importSamples(*centre, paths);
    shot("03_imported");
    visitMenus(home);
    collapseAndExpand(home);
    exportReports<PDFGeneratePage>(*centre);

    // Save the project, empty the workspace, open the project again.
    QALConfig::reportTitle().set("Tour report");
    dialogs->nextSave = dir.file("tour.qproj");
    bool saved = false;
    QALProjectMenuButton::_saveProject([&](bool ok) { saved = ok; });
    ASSERT_TRUE(tour::waitFor([&] { return saved; }, 60000));
    ASSERT_TRUE(QFileInfo::exists(dir.file("tour.qproj")));
    centre->clearImported();
    EXPECT_EQ(centre->importedLength(), 0);
    QALConfig::reportTitle().set("Changed");
    dialogs->nextOpen = QStringList{dir.file("tour.qproj")};
    bool opened = false;
    QALProjectMenuButton::_openProject([&](bool ok) { opened = ok; });
    ASSERT_TRUE(tour::waitFor([&] { return opened; }, 180000));
    EXPECT_EQ(centre->importedLength(), paths.size());
    EXPECT_EQ(QALConfig::reportTitle().get(), "Tour report");
    shot("08_project_reopened");

    if (qEnvironmentVariableIsEmpty("TARVIK_TOUR_SAMPLES"))
        closeWithModifiedRecords(*centre, samplesDir);
}

TEST_F(Tour, FirstGeneration)
{
    QALHomePage* home = choose(true);
    ASSERT_NE(home, nullptr);
    EXPECT_NE(qobject_cast<QALHomeV0Page*>(home), nullptr);
    EXPECT_EQ(tour::find<QALProjectMenuButton>(home), nullptr);
    shot("02_home");
    QALDataControllerV0* centre = QALDataControllerV0::to();
    ASSERT_NE(centre, nullptr);
    importSamples(*centre, tour::samples(true, dir.path() + "/samples"));
    shot("03_imported");
    visitMenus(home);
    collapseAndExpand(home);
    exportReports<PDFGeneratePageV0>(*centre);
    // Nothing modified: the window closes without a question.
    window->close();
    tour::spin(100);
    EXPECT_EQ(QALOverlay::groupSize(QALToastUtil::smallConfirmGroupKey), 0);
    EXPECT_FALSE(window->isVisible());
}

} // namespace
