// The language tour: the program switched to another language while it runs,
// with data imported and a window open. Every screen, menu and dialog must
// follow at once and show its texts whole.

#include "tour_support.h"

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "data/qal_report_scroll_controller.h"
#include "pages/homepage/project/qal_project_menu_button.h"
#include "pages/homepage/qal_app_bar_title_widget.h"
#include "pages/homepage/qal_home_page.h"
#include "pages/homepage/qal_popup_menu.h"
#include "pages/homepage/qal_version_select_page.h"
#include "pages/homepage/setting/qal_user_setting_page_base.h"
#include "pages/workpage/import/qal_datalist_page.h"
#include "pages/workpage/import/qal_datalist_tool_menu.h"
#include "pages/workpage/import/qal_file_import_page.h"
#include "pages/workpage/report/page/qal_report_page_list_widget.h"
#include "qal_start_up.h"
#include "setting/qal_network_setting.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_constant.h"
#include "utils/qal_navigator.h"
#include "utils/qal_service_locator.h"
#include "utils/qal_tr.h"
#include "utils/qal_translation_store.h"
#include "utils/theme/qal_theme.h"

#include "testsupport/temp_dir.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using tour::click;

// The language the run switches into (the tour's language; without one,
// English, where the program starts) and the one it starts in.
QString target()
{
    return tour::language().isEmpty() ? QStringLiteral("en_US") : tour::language();
}
QString start()
{
    return target() == QLatin1String("zh_CN") ? QStringLiteral("en_US") : QStringLiteral("zh_CN");
}

class TourLanguage : public tour::Program {
protected:
    void SetUp() override
    {
        tour::Program::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(tour::switchLanguage(start()));
    }
    void TearDown() override
    {
        tour::setSwitchedFrom({});
        tour::Program::TearDown();
    }

    // Writes the window's picture and checks its texts, and those of the
    // report pages the canvas holds (widgets of their own in the scene).
    void look(const QString& name)
    {
        tour::shot(window.get(), QStringLiteral("language_") + name);
        for (QGraphicsView* view : window->findChildren<QGraphicsView*>()) {
            if (!view->isVisible() || !view->scene())
                continue;
            for (QGraphicsItem* item : view->scene()->items())
                if (auto* proxy = dynamic_cast<QGraphicsProxyWidget*>(item); proxy && proxy->widget())
                    tour::checkTexts(proxy->widget(), QStringLiteral("language_") + name + QStringLiteral("_page"));
        }
    }

    void switchTo(const QString& locale) { ASSERT_TRUE(tour::switchLanguage(locale)); }

    // The report built page `index` and is still.
    bool reportShows(int index)
    {
        return tour::waitFor([&] {
            auto* list = tour::find<QALReportPageListWiget>(window.get());
            return list && list->builtPage(index);
        }) && tour::settle();
    }
};

TEST_F(TourLanguage, EveryScreenFollowsASwitchWhileRunning)
{
    // The version page, switched there and back.
    switchTo(target());
    ASSERT_FALSE(HasFatalFailure());
    look("01_version");
    switchTo(start());
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(tour::chooseGeneration(false));
    auto* home = qobject_cast<QALHomePage*>(QALNavigator::current());

    // A few measurements in the panel and on the report.
    QALDataController* centre = QALDataController::to();
    ASSERT_NE(centre, nullptr);
    const QStringList paths = samplesOf(false);
    if (paths.isEmpty())
        GTEST_SKIP();
    ASSERT_NO_FATAL_FAILURE(importSamples(*centre, paths));
    QALOverlay::removeGroup("QALErrorListMsg", false);

    // The switch is made in the open settings window, which follows at once.
    QALAPPBarUserMenuButton::openSettings();
    ASSERT_TRUE(tour::waitFor([] { return tour::overlayShown("settingDialog"); }));
    switchTo(target());
    ASSERT_FALSE(HasFatalFailure());
    look("02_settings_switched");
    auto* settings = QALOverlay::groupContents("settingDialog").first()->findChild<QALUserSettingPageBase*>();
    ASSERT_NE(settings, nullptr);
    for (int i = 0;; ++i) {
        auto* tab = settings->findChild<QWidget*>(QStringLiteral("tab_%1").arg(i));
        if (!tab)
            break;
        click(tab);
        EXPECT_TRUE(tour::waitFor([&] { return settings->currentTab() == i; }) && tour::settle()) << i;
        look(QStringLiteral("03_settings_%1").arg(i));
    }
    QALOverlay::removeGroup("settingDialog", false);
    ASSERT_TRUE(tour::waitFor([] { return !QALOverlay::hasGroup("settingDialog"); }));

    // The home page with its data panel and report.
    look("04_home");
    auto* search = window->findChild<QLineEdit*>(QStringLiteral("searchText"));
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->placeholderText(), qalTr(QStringLiteral("请输入")));
    for (double zoom : {50.0, 100.0}) {
        QALConfig::setZoom(zoom);
        const int firstDetail = centre->contentsPages.get().isEmpty() ? 0 : int(centre->contentsPages.get().size()) + 1;
        centre->reportScrollController->jumpTo(centre->pageOffset(firstDetail, zoom));
        EXPECT_TRUE(reportShows(firstDetail)) << zoom;
        look(QStringLiteral("05_report_%1").arg(int(zoom)));
    }
    QALConfig::setZoom(100);
    centre->reportScrollController->jumpTo(0);
    EXPECT_TRUE(reportShows(0));
    look("05_report_cover");

    // The two menus of the title bar open whole on the screen, the About window.
    const QRect screen = window->screen()->availableGeometry();
    const QMarginsF shadow = QALPopupShadow::margins();
    const QMargins margins(qRound(shadow.left()), qRound(shadow.top()), qRound(shadow.right()), qRound(shadow.bottom()));
    for (QWidget* button : QList<QWidget*>{tour::find<QALAPPBarUserMenuButton>(home), tour::find<QALProjectMenuButton>(home)}) {
        click(button);
        QALPopupMenu* menu = QALPopupMenu::current();
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(tour::settle());
        const QRect card = menu->geometry().marginsRemoved(margins);
        EXPECT_TRUE(screen.contains(card)) << card.x() << "," << card.y() << " on " << screen.width() << "x"
                                           << screen.height();
        tour::shot(menu, QStringLiteral("language_06_%1").arg(QString::fromLatin1(button->metaObject()->className())));
        menu->close();
    }
    // Each window of the tool bar and the title bar, once open: looked at,
    // then closed.
    const auto visit = [&](const QString& groupKey, const std::function<void()>& open, const QString& name) {
        open();
        EXPECT_TRUE(tour::waitFor([&] { return tour::overlayShown(groupKey); })) << name.toStdString();
        look(name);
        QALOverlay::removeGroup(groupKey, false);
        EXPECT_TRUE(tour::waitFor([&] { return !QALOverlay::hasGroup(groupKey); })) << name.toStdString();
    };
    visit("aboutDialog", [] { QALAPPBarUserMenuButton::openAbout(); }, "07_about");

    // The data panel's tool bar: scene filter, time filter, import picker.
    auto* tools = tour::find<QALDataListToolMenuWidget>(window.get());
    ASSERT_NE(tools, nullptr);
    visit("QALAttachedPopup", [&] { tools->sceneButton()->openPopup(); }, "08_scene_filter");
    visit("QALDateTimeRangePicker", [&] { tools->_showDateTimePicker(); }, "08_time_filter");
    visit(QALFileImportPickerDialog::groupKey, [] { QALFileImportPickerDialog::open(false); }, "08_import_picker");
    visit(QALNetworkSetting::groupKey, [] { QALNetworkSetting::open(); }, "08_network_settings");

    // Collapsed panel.
    QALConfig::dataBarCollapseStatus().set(true);
    EXPECT_TRUE(tour::settle());
    look("09_collapsed");
    QALConfig::dataBarCollapseStatus().set(false);
}

} // namespace
