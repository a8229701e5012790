#include "app/app_entry.h"
#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "pages/homepage/home_loading_widget.h"
#include "pages/homepage/qal_version_select_page.h"
#include "qal_start_up.h"
#include "utils/qal_constant.h"
#include "utils/qal_navigator.h"
#include "utils/qal_safe_file.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/widget/qal_text.h"

#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"

#include "../cfg/log_capture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <sys/resource.h>

namespace {

// A start of the whole program, under a sanitizer on a busy machine, takes
// a good part of a minute at worst.
constexpr testsupport::WaitBound kProgramBound = testsupport::buildBound().times(2);

bool waitUntil(const std::function<bool()>& done, testsupport::WaitBound bound = testsupport::buildBound())
{
    return testsupport::waitFor(done, bound);
}

TEST(StartUp, ProgressRisesThroughEveryStepToTheVersionPage)
{
    testsupport::TempDir dir;
    setTarvikBaseDirPath(dir.path());
    QMainWindow window;
    QALStartUp::buildRoot(&window);
    ASSERT_NE(qobject_cast<HomeLoadingWidget*>(QALNavigator::current()), nullptr);

    QList<int> progress;
    auto sub = QALConfig::appLoadingProcess().watch([&](const int& p) { progress << p; });
    QALStartUp::onWindowReady(&window, 0);
    ASSERT_TRUE(waitUntil([] { return !QALConfig::appLoadingStatus().get(); }));
    QCoreApplication::processEvents();

    EXPECT_EQ(progress, QList<int>({10, 20, 30, 50, 60, 70, 80, 100}));
    EXPECT_NE(qobject_cast<QALVersionSelectPage*>(QALNavigator::current()), nullptr);
    EXPECT_EQ(window.windowTitle(), "Tarvik");
    // The window's size where the screen has room for it (the headless
    // screen has 800 x 600).
    const QRect room = window.screen()->availableGeometry();
    EXPECT_EQ(window.minimumSize(), QSize(1280, 720).boundedTo(room.size()));
    // The empty work directory setting was replaced by the default, made empty and ours.
    EXPECT_EQ(QALConfig::workdirPath().get(), dir.path() + "/workdir");
    EXPECT_TRUE(isOwnedDirectory(QALConfig::workdirPath().get()));
    setTarvikBaseDirPath({});
}

TEST(StartUp, WorkDirectoryOfOursIsEmptiedAUsersFolderIsNot)
{
    testsupport::TempDir dir;
    const QString mine = dir.path() + "/mine";
    QALConfig::workdirPath().set(mine);
    qalPrepareWorkDirectory();
    testsupport::writeFile(mine + "/sub/a.txt", "x");
    qalPrepareWorkDirectory();
    EXPECT_FALSE(QFile::exists(mine + "/sub/a.txt"));
    EXPECT_TRUE(isOwnedDirectory(mine));

    // A stored folder that is neither empty nor ours is refused as the
    // settings refuse it: the default takes its place, and the user is told.
    setTarvikBaseDirPath(dir.path());
    QMainWindow window;
    window.resize(1280, 720);
    window.show();
    QALOverlay::setHost(&window);
    const QString users = dir.path() + "/users";
    testsupport::writeFile(users + "/thesis.doc", "precious");
    QALConfig::workdirPath().set(users);
    qalPrepareWorkDirectory();
    EXPECT_TRUE(QFile::exists(users + "/thesis.doc"));
    EXPECT_FALSE(isOwnedDirectory(users));
    EXPECT_EQ(QALConfig::workdirPath().get(), defaultWorkDirPath());
    EXPECT_TRUE(isOwnedDirectory(defaultWorkDirPath()));
    QStringList told;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* t : QALOverlay::groupContents(QALToastUtil::toastGroupKey))
            for (QALText* text : t->findChildren<QALText*>())
                told << text->sourceText();
        return !told.isEmpty();
    }));
    EXPECT_TRUE(told.join("|").contains(users)) << told.join("|").toStdString();
    QALOverlay::removeGroup(QALToastUtil::toastGroupKey, false);
    QALOverlay::setHost(nullptr);
    setTarvikBaseDirPath({});
    QALConfig::workdirPath().set(QString());
}

// Records the window's state when it is first shown.
struct FirstShow : QObject {
    bool shown = false;
    QString title;
    QSize minimumSize;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !shown) {
            auto* w = static_cast<QWidget*>(watched);
            shown = true;
            title = w->windowTitle();
            minimumSize = w->minimumSize();
        }
        return false;
    }
};

TEST(StartUp, WindowIsShownOnlyOnceItIsSetUp)
{
    testsupport::TempDir dir;
    setTarvikBaseDirPath(dir.path());
    // The single-instance lock of this test's own.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QDir().mkpath(dir.path() + "/runtime");
    QFile::setPermissions(dir.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path() + "/runtime"));
    {
        QMainWindow window;
        window.setWindowTitle("ANALYSIS");
        FirstShow probe;
        window.installEventFilter(&probe);
        int exitCode = -1;
        ASSERT_TRUE(appMain(&window, &exitCode));
        EXPECT_FALSE(window.isVisible());
        ASSERT_TRUE(waitUntil([] { return qobject_cast<QALVersionSelectPage*>(QALNavigator::current()) != nullptr; }));
        EXPECT_TRUE(probe.shown);
        EXPECT_EQ(probe.title, "Tarvik");
        EXPECT_EQ(probe.minimumSize, QSize(1280, 720).boundedTo(window.screen()->availableGeometry().size()));
    }
    qputenv("XDG_RUNTIME_DIR", runtime);
    setTarvikBaseDirPath({});
}

TEST(StartUp, ThrowingStepLogsTheZoneErrorAndKeepsTheLoadingScreen)
{
    LogCapture log;
    testsupport::TempDir dir;
    setTarvikBaseDirPath(dir.path());
    QMainWindow window;
    QALStartUp::buildRoot(&window);
    bool reachedLast = false;
    QVector<QALStepRunner::Step> chain{
        {QString(), [] { QALConfig::appLoadingStatus().set(true); }, 0},
        {QStringLiteral("读取用户配置..."), [] { throw std::runtime_error("registry unreadable"); }, 50},
        {QString(), [&] { reachedLast = true; }, 100},
    };
    QALStartUp::onWindowReady(&window, 0, chain);
    ASSERT_TRUE(waitUntil([&] { return log.contains("Uncaught Zone Error: \\registry unreadable"); }))
        << log.lines().join("\n").toStdString();
    // The chain runs without pauses: a step after the error would run within
    // a turn or two of the loop.
    EXPECT_TRUE(testsupport::holdsFor(std::chrono::milliseconds(200), [&] { return !reachedLast; }));
    EXPECT_TRUE(QALConfig::appLoadingStatus().get());
    EXPECT_NE(qobject_cast<HomeLoadingWidget*>(QALNavigator::current()), nullptr);
    QALConfig::appLoadingStatus().set(false);
    setTarvikBaseDirPath({});
}

// The program run as a user would: its own folders point into a temporary
// folder so that nothing of the real user's is touched.
class ProgramTest : public ::testing::Test {
protected:
    QProcess* start(const QString& program, const QStringList& arguments = {})
    {
        auto* p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", dir.path() + "/data");
        env.insert("XDG_RUNTIME_DIR", dir.path() + "/runtime");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QDir().mkpath(dir.path() + "/runtime");
        QFile::setPermissions(dir.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(program, arguments);
        processes.push_back(p);
        return p;
    }
    // Reads the program's output until `text`; the window's thread turns meanwhile.
    static bool waitForOutput(QProcess* p, QByteArray* out, const QByteArray& text)
    {
        (void)testsupport::waitFor(
            [&] {
                *out += p->readAll();
                return out->contains(text) || p->state() == QProcess::NotRunning;
            },
            kProgramBound);
        *out += p->readAll();
        return out->contains(text);
    }
    void TearDown() override
    {
        for (QProcess* p : processes) {
            p->kill();
            p->waitForFinished(testsupport::hangBoundMs());
            delete p;
        }
    }

    testsupport::TempDir dir;
    std::vector<QProcess*> processes;
    const QString bin = QCoreApplication::applicationDirPath();
};

TEST_F(ProgramTest, SecondStartRaisesTheFirstAndExitsWithZero)
{
    QProcess* first = start(bin + "/tarvik");
    QByteArray out1;
    ASSERT_TRUE(waitForOutput(first, &out1, " ======== 展示应用窗口 ======== ")) << out1.constData();

    QProcess* second = start(bin + "/tarvik");
    ASSERT_TRUE(waitUntil([&] { return second->state() == QProcess::NotRunning; }, kProgramBound));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(waitForOutput(first, &out1, " ======== 激活已有窗口 ======== ")) << out1.constData();
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(ProgramTest, StartsWithoutTheSignalProcessingLibrary)
{
    // A copy of the program without the library beside it.
    const QString copy = dir.path() + "/program";
    QDir().mkpath(copy);
    for (const QString& f : {QString("tarvik"), QString("libapp.so"), QString("libapp_base.so"), QString("libQALDoa5.so")})
        ASSERT_TRUE(QFile::copy(bin + "/" + f, copy + "/" + f)) << f.toStdString();
    QFile::setPermissions(copy + "/tarvik", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess* p = start(copy + "/tarvik");
    QByteArray out;
    EXPECT_TRUE(waitForOutput(p, &out, " 启动加载项准备完毕, 全屏显示应用主界面 ")) << out.constData();
    EXPECT_TRUE(out.contains("加载算法库失败"));
}

// Under a file size limit (ulimit -f) a write past it fails with its reason,
// and the process goes on instead of ending by SIGXFSZ. The limit holds for
// the whole process: the write runs in a child.
TEST(FileSizeLimit, AWritePastItFailsWithItsReason)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    testsupport::TempDir dir;
    const QString target = dir.path() + "/too_big.bin";
    const auto writePastTheLimit = [&target] {
        appIgnoreFileSizeSignal();
        const rlimit limit{16384, 16384};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            std::_Exit(2);
        QALSafeFile file(target);
        const bool written = file.open() && file.write(QByteArray(65536, 'x')) && file.commit();
        std::fprintf(stderr, "errno %d: %s\n", file.error(), qPrintable(file.errorString()));
        std::_Exit(!written && file.error() == EFBIG && !QFile::exists(target) ? 0 : 1);
    };
    EXPECT_EXIT(writePastTheLimit(),
        ::testing::ExitedWithCode(0), "errno 27: .*too_big[.]bin");
}

TEST_F(ProgramTest, UnderAFileSizeLimitTheProgramRunsOn)
{
    // Its log outgrows a few kilobytes while it starts.
    const QString prlimit = QStandardPaths::findExecutable("prlimit");
    ASSERT_FALSE(prlimit.isEmpty()) << "prlimit (util-linux) not found";
    QProcess* p = start(prlimit, {"--fsize=1024", bin + "/tarvik"});
    QByteArray out;
    EXPECT_TRUE(waitForOutput(p, &out, " ======== 展示应用窗口 ======== ")) << out.constData();
    EXPECT_EQ(p->state(), QProcess::Running) << p->exitStatus() << " " << p->exitCode();
}

} // namespace
