#pragma once

// The screen tour: drives the real main window like a user and writes one
// picture per screen.

#include "data/qal_data_centre.h"
#include "data/qal_report_scroll_controller.h"
#include "pages/workpage/report/page/qal_report_page_list_widget.h"
#include "utils/dialogs/qal_file_dialogs.h"

#include "testsupport/loop_gap.h"
#include "testsupport/qt_wait.h"

#include <QDir>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <QGraphicsProxyWidget>
#include <QMainWindow>

#include <gtest/gtest.h>

#include "testsupport/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QALDataController;
class QALDataControllerV0;

namespace tour {

// TARVIK_TOUR_OUT, or a folder under the build folder.
QString outputDir();
// Writes the widget as "<name>.png" into the output folder, and checks its
// texts. The grab is made on the window's thread, unseen by the watchdog;
// the picture is encoded and written off it.
void shot(QWidget* widget, const QString& name);
// Writes `image` as "<name>.png" into the output folder, off the window's
// thread.
void savePicture(const QImage& image, const QString& name);
// Waits until every picture handed over so far is written; false, with the
// test failed, when that did not come or a picture could not be written.
bool picturesWritten();
// Each picture written from now on takes `each` longer (the tour's own
// tests plant a slow encode with it).
void slowPictureWrites(std::chrono::milliseconds each);
// How many pictures are being encoded and written at this moment.
int picturesBeingSaved();

using testsupport::holdsFor;

// A video's player opening: a first-generation player takes seconds under
// the address checker, several times that beside other work.
constexpr testsupport::WaitBound kPlayerOpenBound = testsupport::buildBound().times(2);

// The screen settling after a step: a page's renders, its pictures and a
// player's first frame may all be under way.
constexpr testsupport::WaitBound kSettleBound = testsupport::buildBound().times(2);

// A save of every record's files, or the window closed over one.
constexpr testsupport::WaitBound kSaveBound = testsupport::buildBound().times(2);

// The tour's sample set imported or opened as a project: every measurement
// read, its maps made and its videos' first frames drawn, in turn.
constexpr testsupport::WaitBound kSampleSetBound = testsupport::buildBound().times(10);

// A report of the whole sample set exported: every page captured, each
// video's frames drawn, the document written and checked.
constexpr testsupport::WaitBound kSetExportBound = testsupport::buildBound().times(30);

// Runs the event loop until `ready`; false when it did not come within the
// build's bound or the longer one named.
using testsupport::waitFor;

// Runs the event loop until every event posted before the call has been
// delivered, and what those posted in turn (`rounds` deep).
bool deliverPosted(int rounds = 2);

// The screen is still: posted events delivered, no animation or overlay
// fade running, no import, map read or acoustic render under way, no
// loading overlay. Waits for it; false when it did not come within `bound`.
bool settle(testsupport::WaitBound bound = kSettleBound);

// Every visible window of the program is mapped and shown by the window
// system (on X, a window of its own such as a tip or a menu is drawn by the
// server after it is shown), and what that posted is delivered.
[[nodiscard]] bool windowsExposed();

// The report's page index of `record`'s first detail page (0 is the
// cover); -1 when the report shows no page of it.
template <class Centre>
int detailPageOf(const Centre& centre, const QALBaseData* record)
{
    const auto items = centre.getViewDataList();
    for (int i = 0; i < items.size(); ++i)
        if (static_cast<const QALBaseData*>(items[i].data.get()) == record)
            return i + int(centre.contentsPages.get().size()) + 1;
    return -1;
}

// The report's column of pages on screen; null when no report is shown.
QALReportPageListWiget* reportView();

// Waits until the report stands at page `page` at `zoom` %: no jump or
// scroll under way, the controller at the page's offset (as far down as it
// goes for a page near the end), and the view showing it: the page built,
// its top at the top of the view (or, at the end, the page in view). A jump
// asked for starts on a later turn of the event loop: a view still at the
// old place is waited out, never taken for the new one. Fails the test,
// telling where the view stood, when it does not land.
template <class Centre>
[[nodiscard]] bool landedAt(Centre& centre, int page, double zoom)
{
    QALReportScrollController* scroll = centre.reportScrollController;
    if (!scroll) {
        ADD_FAILURE() << "the report has no scroll controller";
        return false;
    }
    const auto target = [&] { return std::min(centre.pageOffset(page, zoom), scroll->maxScrollExtent()); };
    const auto still = [&] { return !centre.isJumpingToData.get() && !scroll->isAnimating(); };
    // Where the page stands in the view, in view pixels.
    const auto shownAt = [&]() -> std::optional<QRect> {
        QALReportPageListWiget* view = reportView();
        QGraphicsProxyWidget* proxy = view ? view->proxyOf(page) : nullptr;
        if (!proxy || !proxy->isVisible() || !view->builtPage(page))
            return std::nullopt;
        return view->mapFromScene(proxy->sceneBoundingRect()).boundingRect();
    };
    const auto shown = [&] {
        const std::optional<QRect> at = shownAt();
        if (!at)
            return false;
        const QRect port = reportView()->viewport()->rect();
        const bool atEnd = scroll->offset() >= scroll->maxScrollExtent() - 2.0;
        return std::abs(at->top() - port.top()) <= 3 || (atEnd && at->top() > port.top() && at->intersects(port));
    };
    const auto there = [&] { return still() && std::abs(scroll->offset() - target()) <= 2.0 && shown(); };
    testsupport::Stopwatch clock;
    clock.start();
    if (waitFor(there))
        return true;
    const std::optional<QRect> at = shownAt();
    ADD_FAILURE() << "the report never landed on page " << page << " at " << zoom << " %: after "
                  << clock.ms() << " ms at " << scroll->offset() << " of " << target()
                  << (centre.isJumpingToData.get() ? ", still jumping" : "")
                  << (scroll->isAnimating() ? ", still scrolling" : "")
                  << (at ? ", the page's top at " + std::to_string(at->top()) + " in the view"
                         : std::string(", the page not shown"));
    return false;
}

// An overlay of the group is open and its fade-in over.
bool overlayShown(const QString& groupKey);

// What the tour imports: the .qdat files (second generation) or the
// measurement folders of first-generation exports. From TARVIK_TOUR_SAMPLES
// when given, copied under `scratch` first so that the tour never writes
// into the given folder; else generated samples written under `scratch`.
QStringList samples(bool firstGeneration, const QString& scratch);

// As a user picks the device generation on the version page; the home
// page follows, with the program in that generation.
void chooseGeneration(bool firstGeneration);

// A left click in the middle of the widget.
void click(QWidget* w);

// The tour runs on measurements given in TARVIK_TOUR_SAMPLES.
bool givenSamples();

// A check whose subject the samples lack: named in the log as skipped
// ("skipped: <what>"), never failed. On the project's own samples nothing
// may be skipped: the test that skipped fails.
void skipped(const QString& what);

// Drops the folders that hold `paths` on `target` one by one, as a user
// drags measurement folders from a file manager, each once the import before
// it (`busy`) has ended. False when an import did not end in time.
bool dropFolders(QWidget* target, const QStringList& paths, const std::function<bool()>& busy);

// File dialogs that answer from the tour's script.
struct ScriptedDialogs : IQALFileDialogs {
    QStringList nextOpen;
    QString nextSave;
    QString nextDirectory;
    QStringList openFiles(QWidget*, const QStringList&, bool, const QString&) override { return std::exchange(nextOpen, {}); }
    QString existingDirectory(QWidget*) override { return std::exchange(nextDirectory, {}); }
    QString saveFile(QWidget*, const QString&, const QString&, const QString&) override
    {
        return std::exchange(nextSave, {});
    }
    bool confirmOverwrite(QWidget*, const QString&) override { return true; }
};

// Finds the first visible widget of type W (optionally by object name).
template <class W>
W* find(QWidget* root, const QString& name = {})
{
    for (W* w : root->findChildren<W*>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

// The program started as it runs, up to the version page, in a window of
// the tour's size (or, with `hostsWindow`, in the window the host makes, at
// its first geometry), with the file dialogs answering from the script;
// taken down as the program quits.
class Program : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    bool hostsWindow = false;
    // As a user opens second-generation files: the data panel's area, the
    // picker, its local tile, the file dialog answering with `paths`.
    // `pickerShown` runs once the picker is open.
    void pickFiles(const QStringList& paths, const std::function<void()>& pickerShown = {});
    // The samples through the data panel as a user imports them: the
    // picker's local tile with the scripted file dialog (second generation),
    // a drop of each export folder (first generation). Returns once the
    // import, the maps it reads and the screen have settled. With `shots`,
    // the panel before and after and the picker are written under that
    // prefix.
    void importSamples(QALDataController& centre, const QStringList& paths, const QString& shots = {});
    void importSamples(QALDataControllerV0& centre, const QStringList& paths, const QString& shots = {});
    // The tour's measurements of one generation, copied under the test's
    // folder; empty, with the skip named, when the samples hold none.
    QStringList samplesOf(bool firstGeneration);

    testsupport::TempDir dir;
    std::shared_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<QMainWindow> window;
};

} // namespace tour

namespace tour {

// The locale the tour runs in (TARVIK_TOUR_LANGUAGE, e.g. "ru_RU"); empty
// when unset, and the program starts as it always does.
QString language();

// Switches the running program to the locale of a table key as the settings
// do (through the language choice of that locale; a locale no choice has,
// such as ar_AE, is applied directly) and lets the screens follow. True
// once the switch took effect: the program looks its texts up in that
// locale's table, the change has reached the windows, and, after a real
// change, the windows show a text of the new language. A failure is added
// to the test with the reason.
[[nodiscard]] bool switchLanguage(const QString& localeKey);

// A text on screen and the control that shows it.
struct ShownText {
    QWidget* widget = nullptr;
    QString text;
    QString kind; // "text", "button", "hint", "tooltip", "header", "item", "action", "title"
};
// Every text shown by the visible controls under `root` (itself included).
QList<ShownText> shownTexts(QWidget* root);

// Shown texts that are cut (too wide, or more lines than the room they
// have) without the whole text as the control's tool tip. One line each.
QStringList cutTexts(QWidget* root);

// Shown texts that read as a key's text in locale `before` (or its source)
// while locale `after` has another text for that key and shows no text
// equal to it. One line each.
QStringList staleTexts(QWidget* root, const QString& before, const QString& after);

// The screens' text checks of a language run: no cut text under `root`,
// and, once the run has switched, nothing left in the language before.
void checkTexts(QWidget* root, const QString& where);
// The locale the run switched away from (empty before a switch).
void setSwitchedFrom(const QString& localeKey);

} // namespace tour
