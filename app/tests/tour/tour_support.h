#pragma once

// The screen tour: drives the real main window like a user and writes one
// picture per screen.

#include "utils/dialogs/qal_file_dialogs.h"

#include "testsupport/qt_wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <QMainWindow>

#include <gtest/gtest.h>

#include "testsupport/temp_dir.h"

#include <functional>
#include <memory>

class QALDataController;
class QALDataControllerV0;

namespace tour {

// TARVIK_TOUR_OUT, or a folder under the build folder.
QString outputDir();
// Writes the widget as "<name>.png" into the output folder.
void shot(QWidget* widget, const QString& name);

using testsupport::spin;
using testsupport::waitFor;

// Runs the event loop until every event posted before the call has been
// delivered, and what those posted in turn (`rounds` deep).
bool deliverPosted(int rounds = 2);

// The screen is still: posted events delivered, no animation or overlay
// fade running, no import, map read or acoustic render under way, no
// loading overlay. Waits for it; false when it did not come in `ms`.
bool settle(int ms = 60000);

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
// the tour's size, with the file dialogs answering from the script; taken
// down as the program quits.
class Program : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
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
