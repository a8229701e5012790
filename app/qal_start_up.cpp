#include "qal_start_up.h"

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "data/qal_media_binding.h"
#include "network_device/qal_network_controller.h"
#include "pages/homepage/home_loading_widget.h"
#include "pages/homepage/project/qal_project_file.h"
#include "pages/homepage/qal_version_select_page.h"
#include "data/qal_report_data.h"
#include "pages/workpage/report/qal_report_bindings.h"
#include "utils/qal_error_guard.h"
#include "utils/qal_run_in_pool.h"
#include "utils/qal_language.h"
#include "utils/qal_logger.h"
#include "utils/qal_navigator.h"
#include "utils/qal_service_locator.h"

#include <QFuture>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QCoreApplication>
#include <QStackedWidget>

#include <algorithm>
#include <memory>

QVector<QALStepRunner::Step> QALStartUp::steps()
{
    // The report fonts are found by asking fontconfig once per script, which
    // takes a while: that runs on a worker from the first step on, and the
    // report step only waits for it.
    struct Report {
        std::shared_ptr<QALReportData> data;
        QFuture<void> loaded;
        QALHandOff handOff; // the report data, back from the worker
    };
    auto report = std::make_shared<Report>();
    return {
        {QString(),
         [report] {
             QALConfig::appLoadingStatus().set(true);
             report->data = std::make_shared<QALReportData>();
             report->loaded = qalRunInPool([data = report->data] { data->initConfig(); }, report->handOff);
         },
         0},
        {QStringLiteral("注册程序异常捕获..."), {}, 10},
        {QStringLiteral("准备清理日志..."), [] { QALLoggerManager::deleteLogsOfBeforeDays(); }, 20},
        {QStringLiteral("准备加载应用程序基本信息..."), [] { QALConfig::loadApppInfo(); }, 30},
        {QStringLiteral("读取用户配置..."),
         [] {
             QALConfig::loadFromRegistry();
             QALConfig::registerWorker();
         },
         50},
        {QStringLiteral("设置语言..."), [] { applyLanguage(); }, 60},
        {QStringLiteral("加载分析算法库..."), [] { QALConfig::loadDoaLibrary(); }, 70},
        {QStringLiteral("初始化数据中心配置..."),
         [] {
             auto v1 = std::make_shared<QALDataController>();
             v1->initConfig();
             qalBindMediaPlayers(*v1);
             QALProjectFile::followArchiveMoves();
             QALServices::put(v1);
             auto v0 = std::make_shared<QALDataControllerV0>();
             v0->initConfig();
             QALServices::put(v0);
         },
         80},
        {QStringLiteral("初始化报告报表配置..."),
         [report] {
             if (!report->data) { // a chain without the first step
                 report->data = std::make_shared<QALReportData>();
                 report->data->initConfig();
             }
             report->loaded.waitForFinished();
             report->handOff.take();
             QALServices::put(report->data);
         },
         100},
    };
}

void QALStartUp::applyLanguage()
{
    QALConfig::runningLanguageType().set(QALLanguages::applyLanguage(QALConfig::language().get()));
}

void QALStartUp::doSthWhileStartApp(QALStepRunner* runner, std::function<void()> onDone)
{
    doSthWhileStartApp(runner, steps(), std::move(onDone));
}

void QALStartUp::doSthWhileStartApp(QALStepRunner* runner, QVector<QALStepRunner::Step> chain,
                                    std::function<void()> onDone)
{
    runner->run(
        std::move(chain), [](int progress) { QALConfig::appLoadingProcess().set(progress); },
        [onDone] {
            QALConfig::appLoadingStatus().set(false);
            if (onDone)
                onDone();
        },
        [](const QString& what, const QString& type) { QALErrorGuard::reportZoneError(what, type); });
}

void QALStartUp::allControllerBinding()
{
    QALServices::lazyPut<QALNetworkController>([] { return std::make_shared<QALNetworkController>(); });
    QALLoggerManager::warning(QStringLiteral("All controller binding"));
}

void QALStartUp::buildRoot(QMainWindow* window)
{
    auto* stack = new QStackedWidget(window);
    window->setCentralWidget(stack);
    QALNavigator::setStack(stack);
    QALLanguages::installTranslations();
    allControllerBinding();
    qalRegisterReportViews();
    // Records release native handles when they go; that must happen while
    // the program and its libraries are still there, not among the statics.
    static bool releaseHooked = false;
    if (!releaseHooked && QCoreApplication::instance()) {
        releaseHooked = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
            QALServices::releaseAll();
        });
    }
    QALNavigator::replaceAll(new HomeLoadingWidget);
    QALLoggerManager::warning(QStringLiteral("重组MyApp..."));
}

QRect QALStartUp::windowGeometry(QPoint origin, QSize size, const QRect& available)
{
    if (available.isEmpty())
        return QRect(origin, size);
    // A screen smaller than the design at its scale (1366 x 768 at 125 % is
    // 1093 x 614) takes the window whole: its title bar and its buttons are
    // the only way to move, close or reach the settings.
    const QSize s = size.boundedTo(available.size());
    const int x = std::clamp(origin.x(), available.left(), available.left() + available.width() - s.width());
    const int y = std::clamp(origin.y(), available.top(), available.top() + available.height() - s.height());
    return QRect(QPoint(x, y), s);
}

void QALStartUp::onWindowReady(QMainWindow* window, int pauseMs, std::optional<QVector<QALStepRunner::Step>> chain)
{
    QALLoggerManager::info(QStringLiteral(" ======== 准备设置应用窗口属性 ======== "));
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    // The least size is logical, as the window's own: Qt draws it at the
    // screen's scale.
    const QSize least = windowGeometry({}, QSize(kWindowWidth, kWindowHeight), room).size();
    window->setMinimumSize(least);
    if (window->width() < least.width() || window->height() < least.height())
        window->resize(window->size().expandedTo(least));
    if (screen) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(room.center());
        window->move(frame.topLeft());
    }
    window->setWindowTitle(QStringLiteral("Tarvik"));
    QALLoggerManager::info(QStringLiteral(" ======== 设置应用窗口属性  minSize=Size(%1.0, %2.0)   size=Size(%3.0, %4.0)"
                                          "   alignment=Alignment.center ======== ")
                               .arg(least.width())
                               .arg(least.height())
                               .arg(window->width())
                               .arg(window->height()));

    QALConfig::appLoadingStatus().watch(window, [](const bool& loading) {
        if (loading)
            return;
        QALLoggerManager::info(QStringLiteral(" 启动加载项准备完毕, 全屏显示应用主界面 "));
        QALNavigator::replaceAll(new QALVersionSelectPage);
    });

    // The chain starts first: showing and drawing the window then falls into
    // the first pause instead of coming before it.
    auto* runner = new QALStepRunner(window);
    runner->setPauseMs(pauseMs);
    doSthWhileStartApp(runner, chain ? std::move(*chain) : steps(),
                       [] { QALLoggerManager::warning(QStringLiteral(" ======== 用户配置加载完成 ======== ")); });
    window->show();
    QALLoggerManager::info(QStringLiteral(" ======== 展示应用窗口 ======== "));
}
