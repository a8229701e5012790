/*
 * Drives the program's real windows from tests: starts it, imports samples through its panel,
 * waits until nothing moves, takes pictures and checks the texts shown. Program::SetUp waits for
 * the version page; chooseGeneration leads to the home page, and importSamples feeds the data
 * panel. TearDown waits for the pictures, judges the skipped checks, then takes down window and
 * services. shot grabs a widget, queues the image for a writer thread and runs checkTexts, which
 * looks for stale texts once switchLanguage has noted the language left. Skips, picture writer,
 * generated samples and that language are function-local statics, so they outlive a case.
 */
#include "tour_support.h"

#include "samplegen/sample_gen.h"
#include "samplegen/sample_infrared.h"
#include "v0_exports.h"

#include "app/app_entry.h"
#include "data/qal_data_controller.h"
#include "data/qal_data_controller_v0.h"
#include "data/qal_report_scroll_controller.h"
#include "devices/imager/painter/qal_doa_render_queue.h"
#include "cfg/qal_config.h"
#include "pages/homepage/qal_home_page.h"
#include "pages/homepage/qal_version_select_page.h"
#include "pages/workpage/import/qal_datalist_page.h"
#include "pages/workpage/import/qal_file_import_page.h"
#include "qal_start_up.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_constant.h"
#include "utils/qal_language_type.h"
#include "utils/qal_navigator.h"
#include "utils/qal_service_locator.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QCoreApplication>
#include <QDirIterator>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QTemporaryDir>
#include <QUrl>
#include <QRunnable>
#include <QThreadPool>
#include <QWindow>

#include "testsupport/watchdog.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

namespace tour {

namespace {

// Filled by skipped and emptied by Program::TearDown, so the list holds the skips of one case at a
// time.
QStringList& skippedChecks()
{
    static QStringList list;
    return list;
}

// Receives the markers of deliverPosted.
class Marker : public QObject {
public:
    bool arrived = false;
    bool event(QEvent* e) override
    {
        // Other events go on to QObject, so that just the posted marker sets the flag.
        if (e->type() != QEvent::User)
            return QObject::event(e);
        arrived = true;
        return true;
    }
};

// The X runs (TARVIK_TOUR_X set) run on X, and every case of them runs
// there: none skips.
class XRunChecks : public ::testing::Environment {
public:
    void SetUp() override
    {
        // An empty value counts like an unset one. The check is fatal because GoogleTest runs no
        // case after a fatal failure in an environment's SetUp.
        if (!qEnvironmentVariableIsEmpty("TARVIK_TOUR_X")) {
            ASSERT_EQ(QGuiApplication::platformName().toStdString(), "xcb") << "the X run does not run on X";
        }
    }
    void TearDown() override
    {
        if (!qEnvironmentVariableIsEmpty("TARVIK_TOUR_X")) {
            // This counts cases that GoogleTest itself skipped. Checks noted through skipped()
            // leave their case running and are judged in Program::TearDown instead.
            EXPECT_EQ(::testing::UnitTest::GetInstance()->skipped_test_count(), 0)
                << "a case of the X run skipped instead of running on X";
        }
    }
};

// Registered while statics are initialised, ahead of the run. GoogleTest owns the environment and
// deletes it, so nothing here may.
[[maybe_unused]] ::testing::Environment* const xRunChecks = ::testing::AddGlobalTestEnvironment(new XRunChecks);

} // namespace

// One round covers what is queued when it starts. A handler may post again, and the next round's
// marker is queued behind that event, so a chain of two posts needs two rounds. False means that a
// marker did not arrive in time.
bool deliverPosted(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        // Posted at the lowest priority, the marker is delivered once every
        // event of higher priority before it has been.
        Marker marker;
        // The queue owns the heap event. The marker may live on the stack even when the wait below
        // gives up, because a QObject's destructor drops the events still posted to it.
        QCoreApplication::postEvent(&marker, new QEvent(QEvent::User), Qt::LowEventPriority);
        if (!waitFor([&] { return marker.arrived; }))
            return false;
    }
    return true;
}

// Climbs from each content widget to the overlay entry that holds it. An entry that is closing,
// hidden or still under a graphics effect does not count, so waiting on this ends when one entry
// of the group stands in full. An empty group gives false.
bool overlayShown(const QString& groupKey)
{
    for (QWidget* content : QALOverlay::groupContents(groupKey))
        for (QWidget* w = content; w; w = w->parentWidget())
            if (auto* entry = qobject_cast<QALOverlayEntry*>(w))
                if (!entry->isClosing() && !entry->graphicsEffect() && entry->isVisible())
                    return true;
    return false;
}

namespace {

// One look at whether the program is at rest. It waits for nothing itself, which lets settle use
// it as a condition and ask it again after posted events have run.
bool still()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Animations and overlay entries under a hidden window are passed over: what they do
        // cannot be seen.
        if (!top->isVisible())
            continue;
        // A negative loop count means an animation that runs until it is stopped. Counting it
        // would keep this false for as long as it is on screen.
        for (QAbstractAnimation* a : top->findChildren<QAbstractAnimation*>())
            if (a->state() == QAbstractAnimation::Running && a->loopCount() >= 0)
                return false;
        for (QALOverlayEntry* entry : top->findChildren<QALOverlayEntry*>())
            if (entry->isClosing() || entry->graphicsEffect())
                return false;
    }
    // The loading toast and the render queue stand for work that may have no animation to give it
    // away.
    if (QALOverlay::hasGroup(QALToastUtil::loadingGroupKey) || QALDoaRenderQueue::instance().busy())
        return false;
    // Either controller may be absent, hence the null checks. Both are asked, whichever generation
    // is in use, and the report scroller may be missing from a controller that exists.
    if (QALDataController* c = QALDataController::to())
        if (c->isBatchRunning() || c->pendingDoaLoads.get() > 0 || c->isJumpingToData.get() ||
            (c->reportScrollController && c->reportScrollController->isAnimating()))
            return false;
    if (QALDataControllerV0* c = QALDataControllerV0::to())
        if (c->isBatchRunning() || c->isJumpingToData.get() ||
            (c->reportScrollController && c->reportScrollController->isAnimating()))
            return false;
    return true;
}

} // namespace

// Returns true when the program was at rest, its posted events ran and it was still at rest. If
// that delivery set something going, the loop starts over while time is left.
bool settle(testsupport::WaitBound bound)
{
    const qint64 ms = bound.ms();
    testsupport::Stopwatch clock;
    clock.start();
    // Still twice in a row, with what was posted delivered between: a
    // timer that fires at once may start the next step.
    while (clock.ms() < ms) {
        // The wait gets the whole bound again on each pass, so a call can last longer than the
        // bound. A timeout here ends the call at once.
        if (!testsupport::waitFor(still, bound) || !deliverPosted())
            return false;
        if (still())
            return true;
    }
    return false;
}

// Gives the first match among the visible windows, or null when no report is open, so callers must
// check the result.
QALReportPageListWiget* reportView()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            if (auto* view = find<QALReportPageListWiget>(top))
                return view;
    return nullptr;
}

// True once the visible windows are exposed and the events posted up to then, such as those an
// expose handler queued, have been delivered.
bool windowsExposed()
{
    const auto exposed = [] {
        // The report's pages are windows of a graphics scene, drawn by its view.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && !top->graphicsProxyWidget() && top->windowHandle()
                && !top->windowHandle()->isExposed())
                return false;
        return true;
    };
    return waitFor(exposed) && deliverPosted();
}

// Drops the folders that hold the paths, one drop a folder. For /s/a/1, /s/a/2 and /s/b/3 it drops
// /s/a and /s/b. A path that is itself a folder stands for its parent. It returns without waiting
// for the last drop's import, which is left to the caller.
bool dropFolders(QWidget* target, const QStringList& paths, const std::function<bool()>& busy)
{
    QStringList folders;
    for (const QString& path : paths)
        if (!folders.contains(QFileInfo(path).absolutePath()))
            folders << QFileInfo(path).absolutePath();
    for (const QString& folder : folders) {
        // A drop is made when the import of the one before has ended, so that two batches do not
        // overlap.
        if (!waitFor([&] { return !busy(); }, kSampleSetBound))
            return false;
        // Both events just point to this object. sendEvent returns after the handler has run, so a
        // local that outlives the two calls is enough.
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(folder)});
        QDragEnterEvent enter(target->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(target->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    }
    return true;
}

// Imports through the picker as a user would: click the panel, wait for the picker, choose the
// local import. The ASSERTs leave this function alone, so a caller that must stop too has to wrap
// the call in ASSERT_NO_FATAL_FAILURE.
void Program::pickFiles(const QStringList& paths, const std::function<void()>& pickerShown)
{
    ASSERT_FALSE(paths.isEmpty());
    auto* panel = find<QALImportedDataListWidget>(window.get());
    ASSERT_NE(panel, nullptr);
    QTest::mouseClick(panel->currentArea(), Qt::LeftButton);
    // Read straight after the click, so the panel must open its picker within the click itself.
    // Exactly one is expected: a second would make first() below a guess.
    const auto pickers = QALOverlay::groupContents(QALFileImportPickerDialog::groupKey);
    ASSERT_EQ(pickers.size(), 1);
    // The callback usually takes a picture, so it runs after the picker's opening effect is gone.
    ASSERT_TRUE(waitFor([] { return overlayShown(QALFileImportPickerDialog::groupKey); }));
    if (pickerShown)
        pickerShown();
    // The answer has to be in place before the click below, because the click is what makes the
    // program ask for files.
    dialogs->nextOpen = paths;
    // Looked up by object name, not by the text shown, so the lookup does not depend on the
    // language of the run.
    QWidget* local = pickers.first()->findChild<QWidget*>("从本地导入");
    ASSERT_NE(local, nullptr);
    QTest::mouseClick(local, Qt::LeftButton, {}, local->rect().center());
}

void click(QWidget* w)
{
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Must be called on the version page. It returns after the home page has replaced it and the
// setting has been compared: v0 for the first generation, v1 for the second.
void chooseGeneration(bool firstGeneration)
{
    auto* page = qobject_cast<QALVersionSelectPage*>(QALNavigator::current());
    ASSERT_NE(page, nullptr) << "not on the version page";
    (firstGeneration ? page->firstGenerationButton() : page->secondGenerationButton())->tap();
    ASSERT_TRUE(waitFor([] { return qobject_cast<QALHomePage*>(QALNavigator::current()); }));
    EXPECT_EQ(QALConfig::analysisType().get(), firstGeneration ? QALAnalysisType::v0 : QALAnalysisType::v1);
}

namespace {

// The route shared by both controllers. The second generation goes through the picker, the first
// through a drop of folders, where pick stays unused. An empty shots prefix means no pictures. The
// wait on pendingDoaLoads is compiled for QALDataController alone, so the other controller needs
// no such member.
template <class Centre>
void importThroughThePanel(QMainWindow* window, Centre& centre, const QStringList& paths,
                           bool firstGeneration, const QString& shots,
                           const std::function<void(const QStringList&, const std::function<void()>&)>& pick)
{
    ASSERT_FALSE(paths.isEmpty());
    auto* panel = find<QALImportedDataListWidget>(window);
    ASSERT_NE(panel, nullptr);
    if (!shots.isEmpty())
        shot(panel, shots + QStringLiteral("_03a_data_panel_empty"));
    if (!firstGeneration) {
        // An ASSERT that fails inside pick returns from pick only. Without this wrapper the import
        // would go on and wait for samples that nobody chose.
        ASSERT_NO_FATAL_FAILURE(pick(paths, [&] {
            if (!shots.isEmpty())
                shot(window, shots + QStringLiteral("_03b_import_picker"));
        }));
    } else {
        ASSERT_TRUE(dropFolders(panel->currentArea(), paths, [&] { return centre.isBatchRunning(); }));
    }
    // Not running is also true before the batch has begun, so the count has to rise above zero as
    // well.
    ASSERT_TRUE(waitFor([&] { return centre.importedLength() > 0 && !centre.isBatchRunning(); }, kSampleSetBound));
    // Maps that cannot be read are told once the batch's maps are read.
    if constexpr (std::is_same_v<Centre, QALDataController>) {
        ASSERT_TRUE(waitFor([&] { return centre.pendingDoaLoads.get() == 0; }, kSampleSetBound));
    }
    // Pictures and the caller's next steps should meet the panel at rest, after toasts and
    // scrolling have ended.
    ASSERT_TRUE(settle());
    if (!shots.isEmpty())
        shot(panel, shots + QStringLiteral("_03c_data_panel"));
}

} // namespace

void Program::importSamples(QALDataController& centre, const QStringList& paths, const QString& shots)
{
    importThroughThePanel(window.get(), centre, paths, false, shots,
                          [this](const QStringList& p, const std::function<void()>& shown) { pickFiles(p, shown); });
}

void Program::importSamples(QALDataControllerV0& centre, const QStringList& paths, const QString& shots)
{
    importThroughThePanel(window.get(), centre, paths, true, shots,
                          [this](const QStringList& p, const std::function<void()>& shown) { pickFiles(p, shown); });
}

// Copies the samples into the case's own directory. An empty result has been noted as a skip, and
// the caller must then stop, because importSamples asserts that it gets at least one path.
QStringList Program::samplesOf(bool firstGeneration)
{
    const QStringList paths = samples(firstGeneration, dir.path() + QStringLiteral("/samples"));
    if (paths.isEmpty())
        skipped(firstGeneration ? QStringLiteral("no first-generation measurement in the samples")
                                : QStringLiteral("no second-generation measurement in the samples"));
    return paths;
}

void Program::SetUp()
{
    // The directory and the scripted dialogs are set before a window is built, so the pages find
    // them in place from their first moment.
    setTarvikBaseDirPath(dir.path());
    dialogs = std::make_shared<ScriptedDialogs>();
    QALServices::put<IQALFileDialogs>(dialogs);
    // With hostsWindow the main window comes from the program's own factory and keeps the size it
    // gets there. Otherwise a plain window of 1440 by 900 hosts the same pages.
    if (hostsWindow) {
        window = appCreateMainWindow();
        QALStartUp::buildRoot(window.get());
        QALStartUp::onWindowReady(window.get(), 0);
        ASSERT_TRUE(waitFor([] { return qobject_cast<QALVersionSelectPage*>(QALNavigator::current()); }));
        return;
    }
    window = std::make_unique<QMainWindow>();
    window->resize(1440, 900);
    QALStartUp::buildRoot(window.get());
    window->show();
    QALStartUp::onWindowReady(window.get(), 0);
    ASSERT_TRUE(waitFor([] { return qobject_cast<QALVersionSelectPage*>(QALNavigator::current()); }));
    // Asked for again because start-up ran after the first resize and may have changed the size.
    window->resize(1440, 900);
}

void Program::TearDown()
{
    // Comes first so that a picture that failed or came late is reported in the case that took it.
    picturesWritten();
    // The list is emptied as it is read, so a failure below does not carry these skips over to the
    // next case.
    const QStringList skips = std::exchange(skippedChecks(), {});
    // Samples given from outside may lack a generation, so skips are allowed with them. The
    // generated sets are expected to serve every check, and a skip on them is a failure.
    EXPECT_TRUE(givenSamples() || skips.isEmpty())
        << "checks skipped on the project's own samples:\n  " << skips.join(QStringLiteral("\n  ")).toStdString();
    QALOverlay::removeGroup(QALToastUtil::smallConfirmGroupKey, false);
    // The widgets go while the services are still registered, since their destructors may yet look
    // one up.
    window.reset();
    // What the program does as it quits.
    QALServices::releaseAll();
    setTarvikBaseDirPath({});
}

// Declared ahead because shot calls it and its definition follows with the text checks.
void checkTexts(QWidget* root, const QString& where);

// Creates the folder if need be, so a caller can write at once. With TARVIK_TOUR_OUT at /out and
// the language de_DE the result is /out/de_DE; with neither set it is the tour folder beside the
// program's own directory.
QString outputDir()
{
    QString dir = qEnvironmentVariable("TARVIK_TOUR_OUT");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../tour");
    // One folder per language, so that parallel language runs keep their pictures apart.
    const QString locale = qEnvironmentVariable("TARVIK_TOUR_LANGUAGE");
    if (!locale.isEmpty())
        dir += QLatin1Char('/') + locale;
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

namespace {

// Encodes and writes the tour's pictures on a thread of its own, one at a
// time in the order taken: a PNG of a whole window takes a while under the
// checkers, and it is the test's work, not the program's.
class PictureWriter {
public:
    // A single thread is what keeps the order. Two pictures of the same name end with the later
    // one on disk.
    PictureWriter() { m_pool.setMaxThreadCount(1); }
    // The jobs use this object's counters, so they must have finished before the members are
    // destroyed.
    ~PictureWriter() { testsupport::drainPool(m_pool); }

    void write(const QImage& image, const QString& path)
    {
        // Counted on the caller's thread before the job starts. If the job counted itself, idle()
        // could be true with a picture still in the queue.
        m_pending.fetch_add(1);
        // Copied here so that the pool's thread does not read m_delay, which is a plain field. Set
        // it from the thread that calls write.
        const std::chrono::milliseconds delay = m_delay;
        m_pool.start(QRunnable::create([this, image, path, delay] {
            m_saving.fetch_add(1);
            if (delay.count() > 0)
                testsupport::slowWork(delay);
            // A failure is counted before m_pending falls, so whoever sees idle() also sees the
            // failures of those pictures.
            if (!image.save(path))
                m_failed.fetch_add(1);
            m_saving.fetch_sub(1);
            m_pending.fetch_sub(1);
        }));
    }
    bool idle() const { return m_pending.load() == 0; }
    int saving() const { return m_saving.load(); }
    // Reading resets the count, so a failed picture is reported once.
    int failures() { return m_failed.exchange(0); }
    std::chrono::milliseconds m_delay{0};

private:
    QThreadPool m_pool;
    std::atomic<int> m_pending{0};
    std::atomic<int> m_saving{0};
    std::atomic<int> m_failed{0};
};

// Built at the first picture and destroyed as the process exits, where its destructor waits for
// jobs that are left.
PictureWriter& pictureWriter()
{
    static PictureWriter writer;
    return writer;
}

} // namespace

// Returns before the file exists. Call picturesWritten before reading it back.
void savePicture(const QImage& image, const QString& name)
{
    pictureWriter().write(image, outputDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Waits for the queue to empty and takes the failures counted so far. The result tells whether the
// wait succeeded; a picture that could not be saved fails the case but leaves it true.
bool picturesWritten()
{
    const bool done = waitFor([] { return pictureWriter().idle(); });
    EXPECT_TRUE(done) << "the tour's pictures were not written in time";
    EXPECT_EQ(pictureWriter().failures(), 0) << "a picture of the tour could not be written under " << outputDir().toStdString();
    return done;
}

int picturesBeingSaved()
{
    return pictureWriter().saving();
}

// Holds for pictures taken from now on. Those already queued keep the delay they were given.
void slowPictureWrites(std::chrono::milliseconds each)
{
    pictureWriter().m_delay = each;
}

void shot(QWidget* widget, const QString& name)
{
    // The grab must be made where the widgets live; it, and the checks on
    // what it shows, are the test's own work all the same.
    const testsupport::WatchdogPause own;
    // The pixmap is turned into a QImage here because an image may be saved on another thread,
    // while pixmaps belong to the GUI thread.
    savePicture(widget->grab().toImage(), name);
    checkTexts(widget, name);
}

bool givenSamples()
{
    return !qEnvironmentVariableIsEmpty("TARVIK_TOUR_SAMPLES");
}

void skipped(const QString& what)
{
    const QString line = QStringLiteral("skipped: ") + what;
    std::printf("%s\n", qPrintable(line));
    // Flushed at once so that the line is not lost if the case crashes later.
    std::fflush(stdout);
    // Added before the property is recorded, so that the size numbers the skips from one:
    // skipped_check_1, then skipped_check_2. GoogleTest keeps one value for a key, and the number
    // stops a second skip from replacing the first.
    skippedChecks() << line;
    // In the case's report, where the gate's list of skips reads it: a case
    // that passes with a check skipped counts as a skip.
    ::testing::Test::RecordProperty("skipped_check_" + std::to_string(skippedChecks().size()), what.toStdString());
}

namespace {

// The generated sets, written once a run (seconds each, more under the
// checkers) and copied for each test that asks.
struct GeneratedSets {
    // Removed with its contents when the process exits. The X characters are replaced to give a
    // name of its own to each run.
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/tarvik-tour-samples-XXXXXX")};
    // No value means not written yet. A value with an empty list means that the generator ran and
    // gave nothing, and it is not run again.
    std::optional<QStringList> firstGeneration, secondGeneration;
};

GeneratedSets& generatedSets()
{
    static GeneratedSets sets;
    return sets;
}

// ok turns false when a copy fails, while paths is filled regardless. The failure is raised by
// samples, back on the calling thread.
struct Copied {
    QStringList paths;
    bool ok = true;
};

// Runs off the window's thread: the given samples, or the generated set of
// the generation, copied under `scratch`.
Copied copySamples(bool firstGeneration, const QString& scratch)
{
    Copied out;
    if (givenSamples()) {
        const QString copy = scratch + QStringLiteral("/given");
        // The tests get a copy, so whatever they do to the files leaves the given samples as they
        // were.
        out.ok = testsupport::copyTree(qEnvironmentVariable("TARVIK_TOUR_SAMPLES"), copy);
        QDirIterator it(copy, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        // Collects files or folders, depending on the generation. From given/s1/usrInfo.ini and
        // given/s1/m1/info.dat the first generation gets the folder given/s1/m1; the second gets
        // each qdat file at any depth, whatever the case of its suffix.
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (!firstGeneration && info.isFile() && info.suffix().compare("qdat", Qt::CaseInsensitive) == 0)
                out.paths << info.absoluteFilePath();
            // A first-generation measurement folder sits beside usrInfo.ini.
            if (firstGeneration && info.isDir() && QFileInfo::exists(info.absolutePath() + "/usrInfo.ini") &&
                QFileInfo::exists(info.absoluteFilePath() + "/info.dat"))
                out.paths << info.absoluteFilePath();
        }
        // A directory iterator promises no order, and sorting gives the tests the same one on each
        // run.
        out.paths.sort();
        return out;
    }
    GeneratedSets& sets = generatedSets();
    const QString root = sets.dir.path();
    // A reference into the static sets, so the assignment below is what later calls find.
    std::optional<QStringList>& written = firstGeneration ? sets.firstGeneration : sets.secondGeneration;
    if (!written) {
        written = firstGeneration ? samplegen::writeFirstGenerationExports(root + QStringLiteral("/v0"))
                                  : samplegen::generateSecondGenerationSet(root + QStringLiteral("/v1")) +
                                        samplegen::generateInfraredSet(root + QStringLiteral("/v1ir"));
    }
    // Stops copying after the first failure, since ok is tested before the copy is tried.
    for (const QString& folder : firstGeneration ? QStringList{"v0"} : QStringList{"v1", "v1ir"})
        out.ok = out.ok && testsupport::copyTree(root + QLatin1Char('/') + folder, scratch + QLatin1Char('/') + folder);
    // Swaps the front of the path. With root /tmp/t and scratch /x/s, /tmp/t/v1/a.qdat loses its
    // first six characters and becomes /x/s/v1/a.qdat. This needs generated paths that begin with
    // root exactly.
    for (const QString& path : *written)
        out.paths << scratch + path.mid(root.size());
    return out;
}

} // namespace

QStringList samples(bool firstGeneration, const QString& scratch)
{
    const Copied copied = testsupport::aside([&] { return copySamples(firstGeneration, scratch); });
    EXPECT_TRUE(copied.ok) << "the samples were not copied under " << scratch.toStdString();
    return copied.paths;
}

} // namespace tour

// ---- Languages and the text checks -----------------------------------------

#include "cfg/qal_config.h"
#include "utils/button/qal_elevated_button.h"
#include "utils/languages_build/qal_languages_transform.h"
#include "utils/qal_language.h"
#include "utils/qal_translation_store.h"
#include "utils/qal_tr.h"
#include "utils/widget/qal_select_box_base.h"
#include "utils/widget/qal_text.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSet>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace tour {

namespace {

// Empty until a switch is noted, and checkTexts looks for stale texts only when it is not.
// TearDown leaves it alone, so it carries over to later cases.
QString& switchedFrom()
{
    static QString key;
    return key;
}

// An empty result means that no locale has been applied yet.
QString currentLocaleKey()
{
    const auto locale = QALTranslationStore::instance().currentLocale();
    return locale ? locale->key() : QString();
}

// Gives the words without their markup, so that <b>Save</b> is compared and measured as Save. For
// AutoText it uses Qt's own test for rich text.
QString plain(const QLabel* label)
{
    if (label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
        return QTextDocumentFragment::fromHtml(label->text()).toPlainText();
    return label->text();
}

// The control reaches past the side of a parent that clips it. Up to the
// viewport of a scrolled area: the content above or below it is a scroll
// away, but a form that must be scrolled sideways has outgrown its window.
bool clippedSideways(const QWidget* w)
{
    QRect r = w->rect();
    for (const QWidget* c = w; !c->isWindow() && c->parentWidget(); c = c->parentWidget()) {
        const QWidget* p = c->parentWidget();
        // Moves the rectangle into the parent's coordinates. A control 80 wide at x 50 covers 50
        // to 129, which is past the last column, 119, of a parent 120 wide.
        r.translate(c->pos());
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget()); area && area->viewport() == p) {
            // Scrolled content is shifted left by the bar's value, and adding it back gives the
            // place at scroll zero. A button seen at 200 to 279 with the bar at 100 really covers
            // 300 to 379, so a viewport 350 wide is too narrow for it.
            const int scrolled = area->horizontalScrollBar() ? area->horizontalScrollBar()->value() : 0;
            return r.left() + scrolled < 0 || r.right() + scrolled > p->width() - 1;
        }
        if (r.left() < 0 || r.right() > p->width() - 1)
            return true;
    }
    return false;
}

// A cut is accepted when the tooltip gives exactly the full text, for then the reader can still
// get at it.
bool acceptedCut(const QWidget* w, const QString& text)
{
    return w->toolTip() == text;
}

// Names the widget and up to two parents, so that a failure can be traced to its place, as in:
// button "Save" <QPushButton#ok> <QWidget> <QMainWindow>. The opening brackets in the path serve
// as the level count.
QString describe(const QWidget* w, const QString& kind, const QString& text)
{
    QString path;
    for (const QWidget* p = w; p && path.count(QLatin1Char('<')) < 3; p = p->parentWidget())
        path += QStringLiteral(" <") + QString::fromUtf8(p->metaObject()->className()) +
                (p->objectName().isEmpty() ? QString() : QLatin1Char('#') + p->objectName()) + QLatin1Char('>');
    return kind + QStringLiteral(" \"") + text + QStringLiteral("\"") + path;
}

} // namespace

QString language()
{
    return qEnvironmentVariable("TARVIK_TOUR_LANGUAGE");
}

// Succeeds only if the change was delivered, the locale is in force, each text of its table is
// what qalTr returns and, after a real change, some window shows a new text. Failures are added
// here, so callers need the result just to decide whether to go on.
bool switchLanguage(const QString& localeKey)
{
    const QString before = currentLocaleKey();
    bool chosen = false;
    for (QALLanguageType type : qalEnumValues<QALLanguageType>()) {
        // useSystem is passed over because its locale may equal the one asked for, and the test
        // wants the explicit choice.
        if (type != QALLanguageType::useSystem && QALLanguages::localeOf(type).key() == localeKey) {
            // The same choice again changes nothing by itself: apply it as
            // its change would.
            if (QALConfig::language().get() == type)
                QALLanguages::languageChanged(type);
            else
                QALConfig::language().set(type);
            chosen = true;
            break;
        }
    }
    // A locale without a choice in the settings is applied directly, and the stored setting stays
    // as it is. The key splits at its first underscore: pt_BR gives pt and BR, zh_Hant_TW gives zh
    // and Hant_TW.
    if (!chosen)
        QALLanguages::applyLocale(QALLocale{localeKey.section(QLatin1Char('_'), 0, 0),
                                            localeKey.section(QLatin1Char('_'), 1)});
    // The windows learn of the change from a posted event, which the
    // application hands on to each of them in another.
    if (!deliverPosted()) {
        ADD_FAILURE() << "the switch to " << localeKey.toStdString() << " was not delivered";
        return false;
    }
    if (currentLocaleKey() != localeKey) {
        ADD_FAILURE() << "switched to " << localeKey.toStdString() << ", the program runs in "
                      << currentLocaleKey().toStdString();
        return false;
    }
    // Every text of the locale's table is what the program looks up.
    const QALTranslationTable table = QALLanguagesTransform().keys();
    const QALTextMap* texts = table.find(localeKey);
    if (!texts || texts->isEmpty()) {
        ADD_FAILURE() << "the table has no texts for " << localeKey.toStdString();
        return false;
    }
    for (const auto& [key, text] : *texts) {
        if (qalTr(key) != text) {
            ADD_FAILURE() << "in " << localeKey.toStdString() << " \"" << key.toStdString() << "\" reads \""
                          << qalTr(key).toStdString() << "\", the table says \"" << text.toStdString() << "\"";
            return false;
        }
    }
    if (!before.isEmpty() && before != localeKey) {
        // Noted before the check of the screens, so later pictures are compared with this language
        // even if that check fails. Switching to the language already in force leaves the earlier
        // note.
        switchedFrom() = before;
        // The screens followed: some text shown reads as the new language
        // and differs from the language before.
        const QALTextMap* was = table.find(before);
        // Collects texts that can prove the change. With Save before and Speichern now, Speichern
        // goes in; OK in both languages proves nothing and stays out. A key missing from the old
        // table reads as the key itself.
        QSet<QString> fresh;
        for (const auto& [key, text] : *texts)
            if ((was ? was->value(key, key) : key) != text)
                fresh.insert(text);
        bool shown = false;
        for (QWidget* top : QApplication::topLevelWidgets())
            for (const ShownText& t : shownTexts(top))
                shown = shown || fresh.contains(t.text.trimmed());
        if (!shown) {
            ADD_FAILURE() << "after the switch from " << before.toStdString() << " to " << localeKey.toStdString()
                          << " no window shows a text of the new language";
            return false;
        }
    }
    return true;
}

// Sets the language that checkTexts compares with, without switching. An empty key turns the
// search for stale texts off.
void setSwitchedFrom(const QString& localeKey)
{
    switchedFrom() = localeKey;
}

// Lists what visible widgets of nonzero size show. A widget can appear several times: its tooltip
// and its own text are separate entries, and a combo box, header or menu adds one for each item.
QList<ShownText> shownTexts(QWidget* root)
{
    QList<ShownText> out;
    if (!root)
        return out;
    QList<QWidget*> widgets{root};
    widgets += root->findChildren<QWidget*>();
    const auto add = [&](QWidget* w, const QString& text, const char* kind) {
        if (!text.trimmed().isEmpty())
            out.append(ShownText{w, text, QString::fromLatin1(kind)});
    };
    for (QWidget* w : widgets) {
        if (!w->isVisible() || w->width() <= 0 || w->height() <= 0)
            continue;
        if (w->isWindow())
            add(w, w->windowTitle(), "title");
        add(w, w->toolTip(), "tooltip");
        // The first cast that fits decides, so the program's own controls are tried before the Qt
        // classes they might derive from.
        if (auto* t = qobject_cast<QALText*>(w)) {
            add(w, t->text(), "text");
        } else if (auto* b = qobject_cast<QALElevatedButton*>(w)) {
            // The button hands out the text it was given, so it is put through qalTr to get what
            // is on screen.
            add(w, qalTr(b->text()), "button");
        } else if (auto* s = qobject_cast<QALSelectBoxBase*>(w)) {
            add(w, qalTr(s->currentItem()), "item");
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            // A label with a picture shows no text.
            if (l->pixmap(Qt::ReturnByValue).isNull())
                add(w, plain(l), "text");
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            add(w, b->text(), "button");
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // Input fields count with their hint alone. What is typed in them is data, not a text
            // of the program.
            add(w, e->placeholderText(), "hint");
        } else if (auto* e = qobject_cast<QTextEdit*>(w)) {
            add(w, e->placeholderText(), "hint");
        } else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
            add(w, e->placeholderText(), "hint");
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < c->count(); ++i)
                add(w, c->itemText(i), "item");
        } else if (auto* h = qobject_cast<QHeaderView*>(w)) {
            if (h->model())
                for (int i = 0; i < h->count(); ++i)
                    if (!h->isSectionHidden(i))
                        add(w, h->model()->headerData(i, h->orientation()).toString(), "header");
        } else if (auto* m = qobject_cast<QMenu*>(w)) {
            for (QAction* a : m->actions())
                add(w, a->text(), "action");
        }
    }
    return out;
}

// Measures each shown text against the room its widget has, by a rule for each kind of control.
// The branch order follows shownTexts, so a control is measured as the type it was listed under.
QStringList cutTexts(QWidget* root)
{
    QStringList out;
    for (const ShownText& shown : shownTexts(root)) {
        QWidget* w = shown.widget;
        const QString& text = shown.text;
        bool cut = false;
        // Neither is drawn inside the widget, so its size says nothing about them.
        if (shown.kind == QLatin1String("tooltip") || shown.kind == QLatin1String("title"))
            continue;
        if (auto* t = qobject_cast<QALText*>(w)) {
            // A text that wraps is cut when it needs more height than it has; one pixel is allowed
            // for rounding.
            cut = t->isElided() ||
                  (t->hasHeightForWidth() && t->heightForWidth(t->width()) > t->height() + 1);
        } else if (auto* b = qobject_cast<QALElevatedButton*>(w)) {
            cut = b->isElided();
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            const QRect room = l->contentsRect();
            if (l->wordWrap())
                cut = l->heightForWidth(l->width()) > l->height() + 1;
            else
                for (const QString& line : text.split(QLatin1Char('\n')))
                    cut = cut || l->fontMetrics().horizontalAdvance(line) > room.width();
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // The hint is visible only while the field is empty.
            if (e->text().isEmpty()) {
                const QMargins m = e->textMargins();
                const int frame = e->hasFrame() ? 2 * e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
                cut = e->fontMetrics().horizontalAdvance(text) > e->width() - frame - m.left() - m.right() - 4;
            }
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            // Every item is listed, but the closed box shows the current one alone.
            if (text == c->currentText()) {
                QStyleOptionComboBox option;
                option.initFrom(c);
                option.editable = c->isEditable();
                const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                               QStyle::SC_ComboBoxEditField, c);
                cut = c->fontMetrics().horizontalAdvance(text) > field.width();
            }
        } else if (auto* h = qobject_cast<QHeaderView*>(w)) {
            if (h->orientation() == Qt::Horizontal) {
                const int margin = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin);
                // The entry carries no section number, so the section is found again by its text,
                // and the first with that text decides.
                for (int i = 0; i < h->count(); ++i) {
                    if (h->model()->headerData(i, Qt::Horizontal).toString() != text)
                        continue;
                    const QString tip = h->model()->headerData(i, Qt::Horizontal, Qt::ToolTipRole).toString();
                    cut = tip != text && h->fontMetrics().horizontalAdvance(text) + margin > h->sectionSize(i);
                    break;
                }
            }
            // Reported here because a header's tooltips belong to its sections and were weighed
            // above; acceptedCut would look at the tooltip of the whole header.
            if (cut) {
                out << describe(w, shown.kind, text);
                continue;
            }
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            cut = b->sizeHint().width() > b->width();
        }
        // Buttons widen to their text: one that outgrows its place shows cut.
        cut = cut || (qobject_cast<QAbstractButton*>(w) && clippedSideways(w));
        if (cut && !acceptedCut(w, text))
            out << describe(w, shown.kind, text);
    }
    return out;
}

// A text is stale if it belongs to the old language and is not a valid text of the new one. The
// second half matters: a word that one key had before may be right for another key now.
QStringList staleTexts(QWidget* root, const QString& before, const QString& after)
{
    const QALTranslationTable table = QALLanguagesTransform().keys();
    const QALTextMap* was = table.find(before);
    const QALTextMap* now = table.find(after);
    QStringList out;
    if (!now)
        return out;
    QSet<QString> old;
    QSet<QString> current;
    for (const auto& [key, text] : *now) {
        current.insert(text);
        // The keys are texts themselves, so a key shown where a translation exists counts as left
        // behind too.
        if (text != key)
            old.insert(key);
        if (was) {
            const QString oldText = was->value(key, key);
            if (oldText != text)
                old.insert(oldText);
        }
    }
    // Texts every language shows as they are: gas and unit names, the
    // temperature symbols, the About page's "Email"; some equal a value of
    // another key in some language ("°C" is German for Celsius).
    for (QALScenarioSceneGasType gas : qalEnumValues<QALScenarioSceneGasType>())
        current.insert(qalLabel(gas));
    for (QALDistanceUnitType unit : qalEnumValues<QALDistanceUnitType>())
        current.insert(qalLabel(unit));
    for (QALScenarioIRTempUnitType unit : qalEnumValues<QALScenarioIRTempUnitType>())
        current.insert(qalTempUnitSymbol(unit));
    current.insert(QStringLiteral("Email"));
    // Labels may add a colon to a translated text, in its plain or full-width form. One is taken
    // off before the lookup.
    const auto staleOne = [&](QString text) {
        text = text.trimmed();
        if (text.endsWith(QLatin1Char(':')) || text.endsWith(QChar(0xFF1A)))
            text.chop(1);
        return old.contains(text) && !current.contains(text);
    };
    for (const ShownText& shown : shownTexts(root)) {
        // The whole text is tried first, then the part before the first separator of each kind:
        // Distance: 5 m is looked up as Distance.
        bool stale = staleOne(shown.text);
        // A translated text with a value or unit joined after it.
        for (const QChar sep : {QChar(u':'), QChar(0xFF1A), QChar(u'('), QChar(u'\n')})
            if (!stale && shown.text.contains(sep))
                stale = staleOne(shown.text.section(sep, 0, 0));
        if (stale)
            out << describe(shown.widget, shown.kind, shown.text);
    }
    return out;
}

// Cut texts are looked for on every call, stale ones after a noted switch. Both use EXPECT, so one
// picture with bad texts does not end the tour.
void checkTexts(QWidget* root, const QString& where)
{
    if (!root)
        return;
    const QStringList cut = cutTexts(root);
    EXPECT_TRUE(cut.isEmpty()) << where.toStdString() << " in " << currentLocaleKey().toStdString()
                               << ", cut:\n  " << cut.join(QStringLiteral("\n  ")).toStdString();
    if (switchedFrom().isEmpty())
        return;
    const QStringList stale = staleTexts(root, switchedFrom(), currentLocaleKey());
    EXPECT_TRUE(stale.isEmpty()) << where.toStdString() << " after " << switchedFrom().toStdString() << " -> "
                                 << currentLocaleKey().toStdString() << ", still in the language before:\n  "
                                 << stale.join(QStringLiteral("\n  ")).toStdString();
}

} // namespace tour
