#include "tour_support.h"

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "data/qal_data_controller_v0.h"
#include "data/qal_report_scroll_controller.h"
#include "pdf/capture/qal_pdf_prepare_images.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "pages/homepage/project/qal_project_menu_button.h"
#include "pages/homepage/qal_app_bar_title_widget.h"
#include "pages/homepage/qal_home_page.h"
#include "pages/homepage/qal_popup_menu.h"
#include "pages/homepage/qal_version_select_page.h"
#include "pages/homepage/setting/qal_user_setting_page_base.h"
#include "pages/workpage/import/qal_datalist_page.h"
#include "pages/workpage/import/qal_file_import_page.h"
#include "pages/workpage/qal_work_page.h"
#include "network_device/qal_network_controller.h"
#include "pages/workpage/report/page/qal_acoustics_info_page.h"
#include "pages/workpage/report/page/qal_image_content_page.h"
#include "pages/workpage/report/page/qal_infrared_info_page.h"
#include "pages/workpage/report/page/qal_valve_info_page.h"
#include "pages/workpage/report/page/qal_report_home_page.h"
#include "pages/workpage/report/page/qal_report_page_list_widget.h"
#include "pages/workpage/report/qal_report_tool_bar.h"
#include "qal_start_up.h"
#include "setting/qal_import_data_from_network.h"
#include "setting/qal_network_setting.h"
#include "utils/button/qal_elevated_button.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_constant.h"
#include "utils/qal_navigator.h"
#include "utils/qal_service_locator.h"
#include "utils/widget/qal_select_scroll_box.h"

#include "testsupport/fake_device.h"
#include "testsupport/temp_dir.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

using tour::click;

QWidget* questionButton(const char* name)
{
    const auto dialogs = QALOverlay::groupContents(QALToastUtil::smallConfirmGroupKey);
    return dialogs.isEmpty() ? nullptr : dialogs.last()->findChild<QWidget*>(name);
}

// The program started in the tour's language, when one is given. A
// language run shows every screen of the tour in that language; it exports
// only the first measurement, as the export's dialog is all it has to show
// of an export (the default run exports them all).
class Tour : public tour::Program {
protected:
    void SetUp() override
    {
        tour::Program::SetUp();
        if (HasFatalFailure())
            return;
        if (!tour::language().isEmpty()) {
            ASSERT_TRUE(tour::switchLanguage(tour::language()));
        }
    }

    static bool languageRun() { return !tour::language().isEmpty(); }

    QString prefix() const { return QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
    void shot(const QString& name) { tour::shot(window.get(), prefix() + "_" + name); }

    QALHomePage* choose(bool firstGeneration)
    {
        shot("01_version");
        tour::chooseGeneration(firstGeneration);
        return qobject_cast<QALHomePage*>(QALNavigator::current());
    }

    // Imports through the data panel, with a picture of each step; no
    // error is told, and every measurement is in the panel.
    template <class Centre>
    void importSamples(Centre& centre, const QStringList& paths)
    {
        ASSERT_NO_FATAL_FAILURE(tour::Program::importSamples(centre, paths, prefix()));
        EXPECT_FALSE(QALOverlay::hasGroup("QALErrorListMsg"));
        EXPECT_FALSE(QALOverlay::hasGroup(QALFileImportPickerDialog::groupKey));
        EXPECT_EQ(centre.importedLength(), paths.size());
    }

    // The user menu, the About window and the settings window.
    // The report with the imported samples at 50, 100 and 200 %, scrolled to
    // the first detail page.
    template <class Centre>
    void visitReport(Centre& centre)
    {
        for (double zoom : {50.0, 100.0, 200.0}) {
            QALConfig::setZoom(zoom);
            const int firstDetail = centre.contentsPages.get().isEmpty() ? 0 : int(centre.contentsPages.get().size()) + 1;
            centre.reportScrollController->jumpTo(centre.pageOffset(firstDetail, zoom));
            EXPECT_TRUE(reportShows(firstDetail)) << zoom;
            shot(QStringLiteral("10_report_%1").arg(int(zoom)));
        }
        QALConfig::setZoom(100);
        centre.reportScrollController->jumpTo(0);
        EXPECT_TRUE(reportShows(0));
    }

    // The report has built page `index` and is still.
    bool reportShows(int index)
    {
        return tour::waitFor([&] {
            auto* list = tour::find<QALReportPageListWiget>(window.get());
            return list && list->builtPage(index);
        }) && tour::settle();
    }

    void visitMenus(QALHomePage* home)
    {
        click(tour::find<QALAPPBarUserMenuButton>(home));
        ASSERT_NE(QALPopupMenu::current(), nullptr);
        ASSERT_TRUE(tour::settle());
        tour::shot(QALPopupMenu::current(), prefix() + "_04_user_menu");
        QALPopupMenu::current()->close();
        QALAPPBarUserMenuButton::openAbout();
        EXPECT_TRUE(tour::waitFor([] { return tour::overlayShown("aboutDialog"); }));
        shot("05_about");
        QALOverlay::removeGroup("aboutDialog", false);
        QALAPPBarUserMenuButton::openSettings();
        EXPECT_TRUE(tour::waitFor([] { return tour::overlayShown("settingDialog"); }));
        shot("06_settings");
        visitSettingTabs();
        QALOverlay::removeGroup("settingDialog", false);
        EXPECT_TRUE(tour::waitFor([] { return !QALOverlay::hasGroup("settingDialog"); }));
    }

    // One picture per tab of the open settings window ("<name>_<n>").
    void visitSettingTabs(const QString& name = QStringLiteral("06_settings"))
    {
        const auto windows = QALOverlay::groupContents("settingDialog");
        ASSERT_EQ(windows.size(), 1);
        auto* page = windows.first()->findChild<QALUserSettingPageBase*>();
        ASSERT_NE(page, nullptr);
        for (int i = 0;; ++i) {
            auto* tab = page->findChild<QWidget*>(QStringLiteral("tab_%1").arg(i));
            if (!tab)
                break;
            click(tab);
            EXPECT_TRUE(tour::waitFor([&] { return page->currentTab() == i; })) << i;
            EXPECT_TRUE(tour::settle());
            shot(QStringLiteral("%1_%2").arg(name).arg(i));
        }
    }

    // The settings window of a generation, opened after a switch into the
    // run's language from each language the gate's language runs take: a
    // text it shows in every language (a temperature symbol) is no text of
    // the language before.
    void settingsAfterEachSwitch(bool firstGeneration)
    {
        ASSERT_NE(choose(firstGeneration), nullptr);
        const QString target = languageRun() ? tour::language() : QStringLiteral("en_US");
        const QStringList from = QString::fromUtf8(TARVIK_TOUR_LANGUAGES).split(QLatin1Char(','));
        for (const QString& before : from) {
            if (before == target)
                continue;
            SCOPED_TRACE(before.toStdString() + " -> " + target.toStdString());
            ASSERT_TRUE(tour::switchLanguage(before));
            ASSERT_TRUE(tour::switchLanguage(target));
            QALAPPBarUserMenuButton::openSettings();
            ASSERT_TRUE(tour::waitFor([] { return tour::overlayShown("settingDialog"); }));
            visitSettingTabs(QStringLiteral("06_settings_from_") + before);
            QALOverlay::removeGroup("settingDialog", false);
            ASSERT_TRUE(tour::waitFor([] { return !QALOverlay::hasGroup("settingDialog"); }));
        }
    }

    void collapseAndExpand(QALHomePage* home)
    {
        QALConfig::dataBarCollapseStatus().set(true);
        EXPECT_TRUE(tour::settle());
        shot("07_collapsed");
        click(home->findChild<QWidget*>("expandButton"));
        EXPECT_TRUE(tour::waitFor([] { return !QALConfig::dataBarCollapseStatus().get(); }));
    }

    // The close flow through the window manager: close icon keeps the
    // window, a failing save keeps it, "否" closes it.
    template <class Centre>
    void closeWithModifiedRecords(Centre& centre, const QString& samplesDir)
    {
        const auto questionOpen = [] { return tour::overlayShown(QALToastUtil::smallConfirmGroupKey); };
        const auto questionGone = [] { return !QALOverlay::hasGroup(QALToastUtil::smallConfirmGroupKey); };
        auto record = centre.importedDataMap.get().records().first();
        record->isModified = true;
        window->close();
        ASSERT_TRUE(tour::waitFor(questionOpen));
        ASSERT_EQ(QALOverlay::groupSize(QALToastUtil::smallConfirmGroupKey), 1);
        shot("09_close_question");
        click(questionButton("close"));
        ASSERT_TRUE(tour::waitFor(questionGone) && tour::settle());
        EXPECT_TRUE(window->isVisible());

        // The measurement files are gone: the save fails and nothing closes.
        QDir(samplesDir).removeRecursively();
        window->close();
        ASSERT_TRUE(tour::waitFor(questionOpen));
        click(questionButton("yes"));
        ASSERT_TRUE(tour::waitFor([&] { return !QALOverlay::hasGroup(QALToastUtil::loadingGroupKey); }));
        ASSERT_TRUE(tour::waitFor(questionGone) && tour::settle());
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(record->isModified);

        window->close();
        ASSERT_TRUE(tour::waitFor(questionOpen));
        click(questionButton("no"));
        EXPECT_TRUE(tour::waitFor([&] { return !window->isVisible(); }));

        // Shown again: the title bar's close button, "是", and the save
        // succeeds into a folder that exists again; then the window closes.
        window->show();
        ASSERT_TRUE(tour::waitFor([&] { return window->isVisible(); }));
        QDir().mkpath(QFileInfo(record->originalPath).absolutePath());
        auto* home = qobject_cast<QALHomePage*>(QALNavigator::current());
        ASSERT_NE(home, nullptr);
        click(home->titleBar()->closeButton());
        ASSERT_TRUE(tour::waitFor([] { return QALOverlay::groupSize(QALToastUtil::smallConfirmGroupKey) == 1; }));
        click(questionButton("yes"));
        ASSERT_TRUE(tour::waitFor([&] { return !window->isVisible(); }, tour::kSaveBound));
        EXPECT_FALSE(record->isModified);
        EXPECT_TRUE(QFileInfo::exists(record->originalPath));
    }

    // The report's own pages at their body size: cover, first contents
    // page and the acoustic page of each imported record (in a language run,
    // of one record per kind: a page's texts follow its kind).
    template <class Centre>
    void shotReportPages(Centre& centre)
    {
        const QSize body(1470 - 112, 2079 - 56 - 56 - 4);
        std::set<std::pair<int, int>> kindsShown;
        const auto wanted = [&](int page, const QALBaseData& record) {
            const int kind = int(record.scenarioMode.get()) * 16 + int(record.dataFileType);
            return !languageRun() || kindsShown.insert({page, kind}).second;
        };
        const auto take = [&](QWidget* page, const QString& name) {
            std::unique_ptr<QWidget> owner(page);
            page->resize(body);
            page->setAttribute(Qt::WA_DontShowOnScreen);
            page->show();
            EXPECT_TRUE(tour::settle()) << name.toStdString();
            tour::shot(page, prefix() + "_report_" + name);
        };
        take(new QALReportHomePage, "cover");
        if (!centre.contentsPages().isEmpty()) {
            if constexpr (std::is_same_v<Centre, QALDataControllerV0>)
                take(new QALImageContentPageV0(0, centre.getGasSum(), &centre), "contents");
            else
                take(new QALImageContentPage(0, centre.getGasSum(), &centre), "contents");
        }
        for (const auto& record : centre.importedDataMap.get().records()) {
            if (!wanted(0, *record))
                continue;
            const QString name = "acoustic_" + record->fileName;
            if constexpr (std::is_same_v<Centre, QALDataControllerV0>)
                take(new QALAcousticsInfoPageV0(record.get(), 1), name);
            else if (record->scenarioMode() != QALScenarioSceneModeType::valve)
                take(new QALAcousticsInfoPage(record.get(), 1), name);
        }
        // The infrared and valve pages of the report's detail pages.
        if constexpr (!std::is_same_v<Centre, QALDataControllerV0>) {
            for (const auto& item : centre.getViewDataList()) {
                if (!wanted(1 + int(item.displayType), *item.data))
                    continue;
                if (item.displayType == QALDisplayType::infrared)
                    take(new QALInfraredInfoPage(item.data.get(), 1), "infrared_" + item.data->fileName);
                else if (item.displayType == QALDisplayType::valve)
                    take(new QALValveInfoPage(item.data.get(), 1), "valve_" + item.data->fileName);
            }
        }
    }

    void saveAndReopenProject(QALDataController& centre, qsizetype records)
    {
        QALConfig::reportTitle().set("Tour report");
        dialogs->nextSave = dir.file("tour.qproj");
        bool saved = false;
        QALProjectMenuButton::_saveProject([&](bool ok) { saved = ok; });
        ASSERT_TRUE(tour::waitFor([&] { return saved; }, tour::kSaveBound));
        ASSERT_TRUE(QFileInfo::exists(dir.file("tour.qproj")));
        centre.clearImported();
        EXPECT_EQ(centre.importedLength(), 0);
        QALConfig::reportTitle().set("Changed");
        dialogs->nextOpen = QStringList{dir.file("tour.qproj")};
        bool opened = false;
        QALProjectMenuButton::_openProject([&](bool ok) { opened = ok; });
        ASSERT_TRUE(tour::waitFor([&] { return opened; }, tour::kSampleSetBound));
        EXPECT_EQ(centre.importedLength(), records);
        EXPECT_EQ(QALConfig::reportTitle().get(), "Tour report");
        ASSERT_TRUE(tour::settle());
        shot("08_project_reopened");
    }

    // A PDF and a Word report of every imported measurement (of the first
    // in a language run), through the tool bar's buttons and the export
    // dialog with its captures, into the output folder.
    template <class Centre>
    void exportReports(Centre& centre)
    {
        centre.selectAll();
        auto exported = centre.importedDataMap.get().records();
        if (languageRun()) {
            for (const auto& record : exported.mid(1))
                record->isSelected.set(false);
            exported = exported.mid(0, 1);
        }
        for (const char* ext : {"pdf", "docx"}) {
            const QString target = tour::outputDir() + "/" + prefix() + "_report." + ext;
            QFile::remove(target);
            auto* bar = tour::find<QALReportToolBar>(window.get());
            ASSERT_NE(bar, nullptr);
            dialogs->nextSave = target;
            click(ext[0] == 'p' ? static_cast<QWidget*>(bar->pdfButton()) : bar->wordButton());
            // The dialog as it opens: a short export may close it before
            // its fade-in is over.
            const auto dialogs = QALOverlay::groupContents(QALToastUtil::largeGroupKey);
            ASSERT_EQ(dialogs.size(), 1);
            tour::shot(dialogs.first(), prefix() + "_10_export_" + ext);
            ASSERT_TRUE(tour::waitFor([] { return !QALOverlay::hasGroup(QALToastUtil::largeGroupKey); }, tour::kSetExportBound));
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << target.toStdString();
            EXPECT_TRUE(file.read(4).startsWith(QByteArray(ext[0] == 'p' ? "%PDF" : "PK")));
            for (const auto& record : exported) {
                const QImage cloud(QDir(QALCapturePage::captureDirOf(*record)).filePath("cloud.png"));
                EXPECT_FALSE(cloud.isNull()) << record->dataDir.toStdString();
            }
            EXPECT_EQ(QALConfig::exportProgress().get(), 0);
        }
        centre.selectAll();
    }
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
    const QStringList paths = samplesOf(false);
    if (paths.isEmpty())
        GTEST_SKIP();
    importSamples(*centre, paths);
    ASSERT_FALSE(HasFatalFailure());
    shot("03_imported");
    visitReport(*centre);
    shotReportPages(*centre);
    visitMenus(home);
    collapseAndExpand(home);
    exportReports(*centre);

    // Save the project, empty the workspace, open the project again (not in
    // a language run: it shows nothing but the report already seen).
    if (!languageRun())
        saveAndReopenProject(*centre, paths.size());
    ASSERT_FALSE(HasFatalFailure());

    // Import from the network: a fake device on loopback is found and connected.
    testsupport::FakeDevice device;
    ASSERT_TRUE(device.start());
    device.password = QALConfig::devicePassword().get();
    device.albums = {{"Tour", {{"20240105_130709_1", "qdat", {}}, {"20240105_131502_2", "qdat", {}}}, {}}};
    QALImportDataFromNetwork::Options network;
    network.udp.bindAddress = QHostAddress(QHostAddress::LocalHost);
    network.udp.port = 0;
    network.udp.windowMs = 300;
    network.http.port = device.port();
    QALImportDataFromNetwork* importDialog = QALImportDataFromNetwork::open(network);
    importDialog->scan();
    testsupport::FakeAnnouncer(importDialog->udpListen()->localPort()).announce("SN0001");
    const auto idle = [] { return !QALOverlay::hasGroup(QALToastUtil::loadingGroupKey); };
    ASSERT_TRUE(tour::waitFor([&] { return QALNetworkController::to()->currentDevice.get() && idle(); }));
    // The search has ended: the camera it heard is listed and can be connected to.
    EXPECT_EQ(importDialog->deviceBox()->items(), QStringList{"QAL7300-SN0001"});
    ASSERT_TRUE(importDialog->connectButton()->isEnabled());
    tour::click(importDialog->connectButton());
    ASSERT_TRUE(tour::waitFor([&] { return !QALNetworkController::to()->albums.get().isEmpty() && idle(); }));
    ASSERT_TRUE(tour::settle());
    shot("10_import_from_network");
    QALOverlay::removeGroup(QALImportDataFromNetwork::groupKey, false);
    ASSERT_TRUE(tour::waitFor([] { return !QALOverlay::hasGroup(QALImportDataFromNetwork::groupKey); }));

    closeWithModifiedRecords(*centre, samplesDir);
}

TEST_F(Tour, SecondGenerationSettingsAfterEachSwitch)
{
    settingsAfterEachSwitch(false);
}

TEST_F(Tour, FirstGenerationSettingsAfterEachSwitch)
{
    settingsAfterEachSwitch(true);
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
    const QStringList paths = samplesOf(true);
    if (paths.isEmpty())
        GTEST_SKIP();
    importSamples(*centre, paths);
    ASSERT_FALSE(HasFatalFailure());
    shot("03_imported");
    visitReport(*centre);
    shotReportPages(*centre);
    visitMenus(home);
    collapseAndExpand(home);
    // The network settings only read the adapter list here.
    QALNetworkSetting::open();
    EXPECT_TRUE(tour::waitFor([] { return tour::overlayShown(QALNetworkSetting::groupKey); }));
    shot("08_network_settings");
    QALOverlay::removeGroup(QALNetworkSetting::groupKey, false);
    EXPECT_TRUE(tour::waitFor([] { return !QALOverlay::hasGroup(QALNetworkSetting::groupKey); }));
    exportReports(*centre);
    // Nothing modified: the window closes without a question.
    window->close();
    EXPECT_TRUE(tour::waitFor([&] { return !window->isVisible(); }));
    EXPECT_EQ(QALOverlay::groupSize(QALToastUtil::smallConfirmGroupKey), 0);

    // Shown again, a fault location changed alone is unsaved: the title
    // bar's close asks, "否" closes.
    window->show();
    ASSERT_TRUE(tour::waitFor([&] { return window->isVisible(); }));
    auto record = centre->importedDataMap.get().records().first();
    ASSERT_FALSE(record->isModified);
    record->faultSite.set(record->faultSite() + QStringLiteral(" B"));
    click(home->titleBar()->closeButton());
    ASSERT_TRUE(tour::waitFor([] { return tour::overlayShown(QALToastUtil::smallConfirmGroupKey); }));
    EXPECT_TRUE(window->isVisible());
    click(questionButton("no"));
    EXPECT_TRUE(tour::waitFor([&] { return !window->isVisible(); }));
}

} // namespace
