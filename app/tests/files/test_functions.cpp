/*
 * Checks free helpers for text, time, paths and owned folders, and the pickers that run a caller's
 * callback for each chosen file. The plain helpers are called with tables of inputs and expected
 * results. The picker tests replace the file dialogs with a scripted fake in the service locator
 * and use a real window as host of the overlays. They then read the fake's counters and the
 * visible overlays to see whether a run has ended and let the next one start.
 */
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/dialogs/qal_file_dialogs.h"
#include "utils/modal_window/qal_error_list_msg_widget.h"
#include "utils/modal_window/qal_modal_win_widget.h"
#include "utils/qal_constant.h"
#include "utils/qal_functions.h"
#include "utils/qal_import_result.h"
#include "utils/qal_service_locator.h"

#include "testsupport/temp_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QTableWidget>
#include <QTextCodec>
#include <QToolButton>

#include <gtest/gtest.h>

#include <stdexcept>

using testsupport::TempDir;
using testsupport::writeFile;
using namespace std::chrono_literals;

namespace {

// Answers at once with what the test has set and records what it was asked. An empty list or path
// stands for a cancelled dialog.
struct FakeDialogs : IQALFileDialogs {
    QStringList files;
    QString directory;
    QString savePath;
    bool allowReplace = false;
    bool throwOnOpen = false;
    int opens = 0;
    int directoryOpens = 0;
    QStringList overwriteQuestions;
    QString saveTitle, saveProposal, saveExtension;
    bool lastAllowMultiple = false;
    QStringList lastExtensions;

    QStringList openFiles(QWidget*, const QStringList& extensions, bool allowMultiple, const QString&) override
    {
        // Counted before the throw, so a dialog that fails still shows as opened.
        ++opens;
        lastExtensions = extensions;
        lastAllowMultiple = allowMultiple;
        if (throwOnOpen)
            throw std::runtime_error("dialog failed");
        return files;
    }
    QString existingDirectory(QWidget*) override
    {
        ++directoryOpens;
        return directory;
    }
    QString saveFile(QWidget*, const QString& title, const QString& proposal, const QString& extension) override
    {
        saveTitle = title;
        saveProposal = proposal;
        saveExtension = extension;
        return savePath;
    }
    bool confirmOverwrite(QWidget*, const QString& path) override
    {
        overwriteQuestions << path;
        return allowReplace;
    }
};

// A shown main window that the overlays cover.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(1200, 800);
        window.show();
        QALToastUtil::setHost(&window);
        // The test keeps its own pointer to the registered fake, so it can change the answers
        // between calls.
        fake = std::make_shared<FakeDialogs>();
        QALServices::put<IQALFileDialogs>(fake);
    }
    void TearDown() override
    {
        QALServices::resetForTesting();
        // The host is cleared while the window still exists; the fixture's members are destroyed
        // only after TearDown.
        QALToastUtil::setHost(nullptr);
    }

    // Runs the pending deferred deletes first, since no event loop turns here and a closed overlay
    // waiting for its deletion would still be a child of the window. Hidden ones are not counted.
    int visibleOverlays(const char* name)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int n = 0;
        for (QWidget* w : window.findChildren<QWidget*>(name, Qt::FindDirectChildrenOnly))
            n += w->isVisible() ? 1 : 0;
        return n;
    }

    QMainWindow window;
    std::shared_ptr<FakeDialogs> fake;
};

} // namespace

// The hour is dropped, not shown: 3725 s is 1 h 2 min 5 s and gives 02:05, and 3600 s starts again
// at 00:00. Negative values wrap backwards, so -1 gives 59:59.
TEST(FormatTest, MinutesAndSecondsWithinTheHour)
{
    const struct {
        qint64 seconds;
        const char* text;
    } cases[] = {{0, "00:00"}, {9, "00:09"}, {59, "00:59"}, {61, "01:01"}, {600, "10:00"},
                 {3599, "59:59"}, {3600, "00:00"}, {3725, "02:05"}, {-1, "59:59"}};
    for (const auto& c : cases)
        EXPECT_EQ(formatSeconds(c.seconds), c.text) << c.seconds;
    EXPECT_EQ(formatTime(9), "09");
    EXPECT_EQ(formatTime(10), "10");
    EXPECT_EQ(formatTime(-5), "-05");
    // Parts of a second are cut off, not rounded: 61.9 s counts as 61.
    EXPECT_EQ(formatMillSeconds2(61900ms), "01:01");
    EXPECT_EQ(formatMillSeconds2(999ms), "00:00");
    // -1.5 s is cut towards zero to -1, hence 59:59; rounding down to -2 would give 59:58.
    EXPECT_EQ(formatMillSeconds2(std::chrono::microseconds(-1500000)), "59:59");
}

TEST(FormatTest, TextLimitFollowsTheLanguage)
{
    EXPECT_EQ(maxTestDataTextNum(QLocale("ja_JP")), 60);
    EXPECT_EQ(maxTestDataTextNum(QLocale("zh_TW")), 60);
    EXPECT_EQ(maxTestDataTextNum(QLocale("ko_KR")), 60);
    EXPECT_EQ(maxTestDataTextNum(QLocale("de_DE")), 120);
    EXPECT_EQ(maxTestDataTextNum(QLocale("iw_IL")), 120);
}

// The first argument is the time tested, then come start and end. One millisecond outside either
// end is enough to fail, and a range of zero length still holds its own instant.
TEST(FunctionsTest, TimeBetweenIncludesBothEnds)
{
    const QDateTime t = QDateTime::fromString("2024-05-01T10:00:00", Qt::ISODate);
    EXPECT_TRUE(QALFunctions::timeBetween(t, t, t));
    EXPECT_TRUE(QALFunctions::timeBetween(t, t.addSecs(-1), t.addSecs(1)));
    EXPECT_FALSE(QALFunctions::timeBetween(t.addMSecs(-1), t, t.addSecs(1)));
    EXPECT_FALSE(QALFunctions::timeBetween(t.addMSecs(1), t.addSecs(-1), t));
}

TEST(FunctionsTest, DecodeOutputOfGbkUtf8AndOtherValues)
{
    const QString zhong = QString::fromUtf8("中");
    const QByteArray gbk = QTextCodec::codecForName("GBK")->fromUnicode(QString::fromUtf8("中文输出"));
    // These two bytes are not valid UTF-8, so only the GBK reading gives the character.
    EXPECT_EQ(QALFunctions::decodeOutput(QByteArray("\xD6\xD0")), zhong);
    EXPECT_EQ(QALFunctions::decodeOutput(gbk), QString::fromUtf8("中文输出"));
    // The same bytes could also be paired up as GBK characters, so UTF-8 has to win where it fits.
    EXPECT_EQ(QALFunctions::decodeOutput(QString::fromUtf8("中文").toUtf8()), QString::fromUtf8("中文"));
    EXPECT_EQ(QALFunctions::decodeOutput(QByteArray("ok")), "ok");
    // Input that is valid in neither encoding still gives text, with replacement characters in it;
    // the second case ends in half a GBK character.
    EXPECT_TRUE(QALFunctions::decodeOutput(QByteArray("a\xFF\xFF")).contains(QChar::ReplacementCharacter));
    EXPECT_TRUE(QALFunctions::decodeOutput(QByteArray("\xD6\xD0\xD6")).contains(QChar::ReplacementCharacter));

    // A list of numbers is taken as bytes and decoded like them; other values give their usual
    // text. A number that does not fit a byte, such as 300, makes the result empty.
    EXPECT_EQ(QALFunctions::decodeOutput(QVariant(QVariantList{0xD6, 0xD0})), zhong);
    EXPECT_EQ(QALFunctions::decodeOutput(QVariant(QString("ok"))), "ok");
    EXPECT_EQ(QALFunctions::decodeOutput(QVariant(42)), "42");
    EXPECT_EQ(QALFunctions::decodeOutput(QVariant(QVariantList{300})), "");
}

// Only a dot inside the file name starts an extension: the one in the folder d.x and the leading
// one of .hidden do not count. A lone trailing dot is replaced, and an extension that already
// matches in any case keeps its spelling.
TEST(FunctionsTest, SaveExtensionRule)
{
    const struct {
        const char* chosen;
        const char* path;
    } cases[] = {
        {"/d/report", "/d/report.pdf"},       {"/d/report.txt", "/d/report.pdf"}, {"/d/REPORT.PDF", "/d/REPORT.PDF"},
        {"/d/report.", "/d/report.pdf"},      {"/d/.hidden", "/d/.hidden.pdf"},   {"/d.x/report", "/d.x/report.pdf"},
        {"report.docx", "report.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QALFunctions::withExtension(c.chosen, "pdf"), c.path) << c.chosen;
}

TEST_F(DialogTest, SaveAsksBeforeReplacingTheAdjustedName)
{
    TempDir tmp;
    ASSERT_TRUE(writeFile(tmp.file("report.pdf"), "earlier report"));

    // An empty path is a cancelled dialog and comes back as an empty result.
    fake->savePath = "";
    EXPECT_EQ(QALFunctions::saveFilePicker("report", "pdf"), "");
    EXPECT_EQ(fake->saveTitle, "保存报告");
    EXPECT_EQ(fake->saveProposal, "report");
    EXPECT_EQ(fake->saveExtension, "pdf");

    // The dialog saw report.txt, which does not exist, so it had nothing to ask about. The name
    // becomes report.pdf, which does exist, and the picker must ask for itself; a refusal counts
    // as a cancel.
    fake->savePath = tmp.file("report.txt");
    EXPECT_EQ(QALFunctions::saveFilePicker("report", "pdf"), "");
    EXPECT_EQ(fake->overwriteQuestions, QStringList{tmp.file("report.pdf")});
    fake->allowReplace = true;
    EXPECT_EQ(QALFunctions::saveFilePicker("report", "pdf"), tmp.file("report.pdf"));

    // The dialog asked about this very name itself; no second question.
    fake->overwriteQuestions.clear();
    fake->savePath = tmp.file("report.pdf");
    EXPECT_EQ(QALFunctions::saveFilePicker("report", "pdf"), tmp.file("report.pdf"));
    // The name is adjusted here too, but no new.pdf exists, so there is nothing to ask.
    fake->savePath = tmp.file("new.txt");
    EXPECT_EQ(QALFunctions::saveFilePicker("report", "pdf"), tmp.file("new.pdf"));
    EXPECT_TRUE(fake->overwriteQuestions.isEmpty());
}

// Progress is reported before each file as files finished over files chosen: 0/3, 1/3, 2/3. No
// final 1 is reported. Each callback calls done at once, so the whole run is over when the picker
// returns.
TEST_F(DialogTest, OpenFilePickerHandsFilesInTurnWithProgress)
{
    fake->files = QStringList{"/a.qdat", "/b.qdat", "/c.qdat"};
    QStringList events;
    int overlaysDuringWork = 0;
    QALFunctions::openFilePicker(
        [&](const QString& path, std::function<void()> done) {
            events << "file " + path;
            // One overlay seen in each of three callbacks adds up to 3.
            overlaysDuringWork += visibleOverlays("QALLoadingOverlay");
            done();
        },
        true, {"qdat"}, [&](double p) { events << QString("progress %1").arg(p, 0, 'f', 4); });

    EXPECT_EQ(events, (QStringList{"progress 0.0000", "file /a.qdat", "progress 0.3333", "file /b.qdat",
                                   "progress 0.6667", "file /c.qdat"}));
    EXPECT_EQ(fake->lastExtensions, QStringList{"qdat"});
    EXPECT_TRUE(fake->lastAllowMultiple);
    EXPECT_EQ(overlaysDuringWork, 3);
    EXPECT_EQ(visibleOverlays("QALLoadingOverlay"), 0);

    // Single selection: the first file only, no progress.
    events.clear();
    // The fake still returns three files, so it is the picker that cuts the choice down to the
    // first.
    QALFunctions::openFilePicker(
        [&](const QString& path, std::function<void()> done) {
            events << "file " + path;
            done();
        },
        false, {"qdat"}, [&](double) { events << "progress"; });
    EXPECT_EQ(events, QStringList{"file /a.qdat"});
}

TEST_F(DialogTest, SecondRequestWhileBusyIsIgnored)
{
    fake->files = QStringList{"/a.qdat", "/b.qdat"};
    // Keeping done without calling it holds the run open after the picker has returned.
    std::function<void()> pending;
    QStringList seen;
    auto deferred = [&](const QString& path, std::function<void()> done) {
        seen << path;
        pending = std::move(done);
    };
    QALFunctions::openFilePicker(deferred, true, {"qdat"});
    QALFunctions::openFilePicker(deferred, true, {"qdat"});
    EXPECT_EQ(fake->opens, 1);
    EXPECT_EQ(seen, QStringList{"/a.qdat"});

    // The folder dialog has a guard of its own.
    fake->directory = "/some/folder";
    QString folder;
    QALFunctions::getDirectoryPath([&](const QString& path, std::function<void()> done) {
        folder = path;
        done();
    });
    EXPECT_EQ(folder, "/some/folder");

    // Taken out of pending before the call, because done hands over the next file, whose callback
    // assigns pending anew; called in place, the function would be overwritten while it runs.
    auto first = std::exchange(pending, {});
    first();
    first(); // a repeated done does not skip a file
    EXPECT_EQ(seen, (QStringList{"/a.qdat", "/b.qdat"}));
    // The second file is still waiting for its done, so the overlay stays.
    EXPECT_EQ(visibleOverlays("QALLoadingOverlay"), 1);
    std::exchange(pending, {})();
    EXPECT_EQ(visibleOverlays("QALLoadingOverlay"), 0);

    QALFunctions::openFilePicker(deferred, true, {"qdat"});
    EXPECT_EQ(fake->opens, 2);
    // Finishes both files, so that no run is left open when the test's locals go.
    std::exchange(pending, {})();
    std::exchange(pending, {})();
}

// Each step can reach the dialog only if the one before released the guard, so the count of opens
// is the proof: one for the callback's throw, one for the dialog's own, one for the cancel.
TEST_F(DialogTest, ErrorsAndCancelReleaseTheGuardAndTheOverlay)
{
    fake->files = QStringList{"/a.qdat", "/b.qdat"};
    QStringList seen;
    auto failing = [&](const QString& path, std::function<void()> done) {
        seen << path;
        if (path == "/b.qdat")
            throw std::runtime_error("import failed");
        done();
    };
    EXPECT_THROW(QALFunctions::openFilePicker(failing, true, {"qdat"}), std::runtime_error);
    EXPECT_EQ(visibleOverlays("QALLoadingOverlay"), 0);

    fake->throwOnOpen = true;
    EXPECT_THROW(QALFunctions::openFilePicker(failing, true, {"qdat"}), std::runtime_error);
    EXPECT_EQ(visibleOverlays("QALLoadingOverlay"), 0);

    fake->throwOnOpen = false;
    fake->files.clear(); // cancelled
    QALFunctions::openFilePicker(failing, true, {"qdat"});
    EXPECT_EQ(fake->opens, 3);
    // Unchanged since the first run: neither the failed dialog nor the cancelled one handed over a
    // file.
    EXPECT_EQ(seen, (QStringList{"/a.qdat", "/b.qdat"}));
    EXPECT_EQ(visibleOverlays("QALLoadingOverlay"), 0);

    fake->directory.clear();
    QALFunctions::getDirectoryPath([&](const QString&, std::function<void()>) { seen << "folder"; });
    QALFunctions::getDirectoryPath([&](const QString&, std::function<void()>) { seen << "folder"; });
    // A guard left held by the first cancel would have kept this at 1.
    EXPECT_EQ(fake->directoryOpens, 2);
    EXPECT_EQ(seen.size(), 2);
}

// The callback returns without calling or keeping done, so nobody can call it later. The picker
// must end the run then, or every later request would be ignored as busy.
TEST_F(DialogTest, CallbackThatDropsItsDoneReleasesTheGuard)
{
    fake->files = QStringList{"/a.qdat", "/b.qdat"};
    int calls = 0;
    auto returnsEarly = [&](const QString&, std::function<void()>) { ++calls; };
    QALFunctions::openFilePicker(returnsEarly, true, {"qdat"});
    EXPECT_EQ(calls, 1); // the run ends with the dropped done
    EXPECT_EQ(visibleOverlays("QALLoadingOverlay"), 0);
    QALFunctions::openFilePicker(returnsEarly, true, {"qdat"});
    EXPECT_EQ(fake->opens, 2);

    fake->directory = "/some/folder";
    QALFunctions::getDirectoryPath(returnsEarly);
    QALFunctions::getDirectoryPath(returnsEarly);
    EXPECT_EQ(fake->directoryOpens, 2);
    // Two from the file runs, which each stopped at their first file, and two from the folder
    // runs.
    EXPECT_EQ(calls, 4);
}

TEST_F(DialogTest, ErrorListShowsOneRowPerFailedFile)
{
    const QList<QALImportResult> results{{"/x/a.qdat", QALQdatFileImportErrorCode::imgDataExceeded},
                                         {"/x/b.qdat", QALQdatFileImportErrorCode::decompressionFailed}};
    QALFunctions::showErrorListMsg("导入失败", results);
    QALFunctions::showErrorListMsg("导入失败", results); // replaces the first
    // Counting also runs the deferred deletes, so a replaced window that waits for its deletion
    // cannot be the one found below.
    ASSERT_EQ(visibleOverlays("QALModalOverlay"), 1);

    auto* modal = window.findChild<QALModalWinWidget*>();
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->size(), QSize(904, 512));
    auto* list = qobject_cast<QALErrorListMsgWidget*>(modal->content());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->size(), QSize(904, 464));
    ASSERT_EQ(list->table()->rowCount(), 2);
    EXPECT_EQ(list->table()->item(0, 0)->text(), "/x/a.qdat");
    EXPECT_EQ(list->table()->item(0, 1)->text(), "照片文件上限 100");
    EXPECT_EQ(list->table()->item(1, 1)->text(), "解压失败");

    modal->findChild<QToolButton*>("close")->click();
    EXPECT_EQ(visibleOverlays("QALModalOverlay"), 0);
}

TEST_F(DialogTest, LoadingOverlayCoversTheWindowAndClosesOnce)
{
    auto close = QALToastUtil::showLoading();
    ASSERT_EQ(visibleOverlays("QALLoadingOverlay"), 1);
    auto* overlay = window.findChild<QWidget*>("QALLoadingOverlay");
    // Checked before and after a resize: the overlay has to follow the window, not just start at
    // its size.
    EXPECT_EQ(overlay->geometry(), window.rect());
    window.resize(900, 700);
    EXPECT_EQ(overlay->geometry(), window.rect());
    close();
    // A second close must do no harm.
    close();
    EXPECT_EQ(visibleOverlays("QALLoadingOverlay"), 0);
}

TEST(OwnedDirectoryTest, OnlyAMarkedFolderIsEmptied)
{
    TempDir tmp;
    const QString work = tmp.file("base/workdir");
    ASSERT_TRUE(createOwnedDirectory(work));
    EXPECT_TRUE(isOwnedDirectory(work));
    ASSERT_TRUE(writeFile(work + "/REC/info.json", "{}"));
    ASSERT_TRUE(writeFile(work + "/.hidden", "h"));
    ASSERT_TRUE(writeFile(tmp.file("precious/keep.txt"), "keep"));
    // A link to a folder outside: emptying must remove the link and leave what it points to.
    ASSERT_TRUE(QFile::link(tmp.file("precious"), work + "/link"));

    EXPECT_TRUE(clearOwnedDirectory(work));
    // Hidden and system entries are listed too, so a leftover dot file or a broken link would
    // show. The marker alone stays, which keeps the folder recognised as owned for the next call.
    EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{ownedDirectoryMarkerName()});
    EXPECT_TRUE(QFileInfo::exists(tmp.file("precious/keep.txt")));
    EXPECT_TRUE(createOwnedDirectory(work)); // already ours

    // A user's folder is neither taken over nor emptied; an empty one may be.
    EXPECT_FALSE(createOwnedDirectory(tmp.file("precious")));
    EXPECT_FALSE(clearOwnedDirectory(tmp.file("precious")));
    EXPECT_TRUE(QFileInfo::exists(tmp.file("precious/keep.txt")));
    EXPECT_FALSE(isOwnedDirectory(tmp.file("precious")));
    ASSERT_TRUE(QDir(tmp.path()).mkdir("empty"));
    EXPECT_TRUE(createOwnedDirectory(tmp.file("empty")));
    // An empty path and a missing folder are refused with false.
    EXPECT_FALSE(createOwnedDirectory(""));
    EXPECT_FALSE(clearOwnedDirectory(tmp.file("missing")));
}
