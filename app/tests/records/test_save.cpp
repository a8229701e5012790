/*
 * Runs QALDataImageV1::saveData on real files in a temporary folder and checks what is left on
 * disk and in the record. A test builds an Imported, edits the record, saves, then compares the
 * archive folder, the unpacked folder, originalPath and isModified. The save packs on a worker
 * thread and answers through a callback on the event loop, so a test must turn the loop (save() or
 * waitFor) before it looks at the result. A good save leaves one archive named after showName; a
 * failed one leaves the old archive bytes and the flag as they were.
 */
#include "devices/imager/data/qal_data_image_v1.h"

#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"

#include "../cfg/log_capture.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <zip.h>

#include <limits>

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// An imported measurement: the user's archive in `archives`, its unpacked
// folder in `work`.
struct Imported {
    // Declared before `r`, so that it is destroyed after it: the record goes while its folder
    // still exists.
    TempDir dir;
    QString archives() const { return dir.file("archives"); }
    QString work() const { return dir.file("work"); }
    QString archive(const QString& name) const { return archives() + "/" + name + ".qdat"; }
    std::unique_ptr<QALDataImageV1> r;

    // The archive is plain text and no zip, so its bytes tell an untouched file from a repacked
    // one. `archiveName` changes the archive's file name only; the unpacked folder and the names
    // in info.json stay "F".
    explicit Imported(const QString& archiveName = "F")
    {
        QDir().mkpath(archives());
        QDir().mkpath(work() + "/F");
        writeFile(archive(archiveName), "original archive");
        writeFile(work() + "/F/.thumbnail.jpg", "jpg");
        writeFile(work() + "/F/F.wav", "wav");
        writeFile(work() + "/F/info.json", R"({"fileName":"F","showName":"F","scenarioMode":3})");
        r = std::make_unique<QALDataImageV1>("F", archive(archiveName), work() + "/F", QALDataFileType::image);
        EXPECT_TRUE(r->loadInfo());
    }
};

// `called` tells a save that answered with a failure from one that did not answer, since `ok` is
// false in both.
struct Outcome {
    bool called = false;
    bool ok = false;
    QString error;
};

// Turns the callback into a return value by running the event loop until the answer comes. If the
// wait runs out, `called` is still false.
Outcome save(QALDataImageV1& r)
{
    Outcome out;
    r.saveData([&](bool ok, const QString& error) { out = {true, ok, error}; });
    (void)testsupport::waitFor([&] { return out.called; });
    return out;
}

// Returns the entry names sorted, so a comparison does not depend on their order inside the zip. A
// file that cannot be opened as a zip gives an empty list and leaves `allStored` untouched, which
// is why the caller starts it at false.
QStringList archiveEntries(const QString& path, bool* allStored = nullptr)
{
    QStringList names;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!za)
        return names;
    if (allStored)
        *allStored = true;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        names << QString::fromUtf8(st.name);
        // One compressed entry is enough to clear the flag; a later stored entry does not set it
        // again.
        if (allStored && st.comp_method != ZIP_CM_STORE)
            *allStored = false;
    }
    zip_discard(za);
    names.sort();
    return names;
}

// Hidden files are listed too, so a leftover with a leading dot would also break the exact
// comparisons.
QStringList archivesIn(const Imported& m) { return QDir(m.archives()).entryList(QDir::Files | QDir::Hidden); }

} // namespace

TEST(SaveRecord, UnchangedNameReplacesTheArchiveInPlace)
{
    LogCapture log;
    Imported m;
    m.r->description.set("edited");
    ASSERT_TRUE(m.r->isModified);
    const Outcome o = save(*m.r);
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    EXPECT_FALSE(m.r->isModified);
    EXPECT_EQ(archivesIn(m), QStringList{"F.qdat"});
    bool stored = false;
    // The fixture has no mark folder, so the save itself must have made it; the folder counts as
    // an entry of its own. The sort is by character code: "." comes before "F", and "F" before the
    // small letters.
    EXPECT_EQ(archiveEntries(m.archive("F"), &stored),
              (QStringList{".thumbnail.jpg", "F.wav", "info.json", "mark/", "mark/mark.json"}));
    EXPECT_TRUE(stored);
    EXPECT_TRUE(QString::fromUtf8(readFile(m.work() + "/F/mark/mark.json")).contains("\"description\":\"edited\""));
    EXPECT_EQ(m.r->originalPath, m.archive("F"));
}

// Goes from F to B and from B to C. After each step one file may be left, so the save must remove
// the archive of the previous name and move originalPath on to the new one.
TEST(SaveRecord, RenamesLeaveOnlyTheLastName)
{
    LogCapture log;
    Imported m;
    for (const char* name : {"B", "C"}) {
        m.r->showName.set(name);
        const Outcome o = save(*m.r);
        ASSERT_TRUE(o.ok) << o.error.toStdString();
        EXPECT_EQ(archivesIn(m), QStringList{QString(name) + ".qdat"});
        EXPECT_EQ(m.r->originalPath, m.archive(name));
    }
    // Saving again under the same name deletes nothing.
    ASSERT_TRUE(save(*m.r).ok);
    EXPECT_EQ(archivesIn(m), QStringList{"C.qdat"});
}

TEST(SaveRecord, ArchiveNamedOtherwiseIsWrittenUnderTheShowName)
{
    LogCapture log;
    Imported m("downloaded copy");
    ASSERT_TRUE(save(*m.r).ok);
    EXPECT_EQ(archivesIn(m), QStringList{"F.qdat"});
}

// Saves three times onto a name that is taken: with no question installed, with the answer no, and
// with the answer yes. The first two must refuse and the third replaces Other.qdat and removes
// F.qdat.
TEST(SaveRecord, AnotherMeasurementsArchiveIsNotOverwritten)
{
    LogCapture log;
    Imported m;
    writeFile(m.archive("Other"), "another measurement");
    m.r->showName.set("Other");
    Outcome o = save(*m.r);
    EXPECT_FALSE(o.ok);
    EXPECT_TRUE(m.r->isModified);
    EXPECT_EQ(readFile(m.archive("Other")), QByteArray("another measurement"));
    EXPECT_EQ(readFile(m.archive("F")), QByteArray("original archive"));

    QString asked;
    // The question is static and so outlives this record, while the lambda refers to the local
    // `asked`; it has to be replaced before the test ends.
    QALDataImageV1::setOverwriteQuestion([&](const QString& target) {
        asked = target;
        return false;
    });
    EXPECT_FALSE(save(*m.r).ok);
    EXPECT_EQ(asked, m.archive("Other"));
    QALDataImageV1::setOverwriteQuestion([](const QString&) { return true; });
    o = save(*m.r);
    // Removed before the assertion below, which may leave the test early and would otherwise carry
    // the answer yes into the next one.
    QALDataImageV1::setOverwriteQuestion({});
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    EXPECT_EQ(archivesIn(m), QStringList{"Other.qdat"});
    EXPECT_FALSE(archiveEntries(m.archive("Other")).isEmpty());
}

// Breaks a fresh import in one way per case, so that no case sees the damage of another. Whatever
// the cause, the save must answer with an error text, keep isModified and leave F.qdat alone in
// its folder with its old bytes.
TEST(SaveRecord, FailuresLeaveTheArchiveAndTheModifiedFlag)
{
    LogCapture log;
    struct Case {
        const char* what;
        std::function<void(Imported&)> breakIt;
        bool infoJsonKept; // refused before anything is written
    } cases[] = {
        {"hostile name", [](Imported& m) { m.r->showName.set("../escaped"); }, true},
        {"empty name", [](Imported& m) { m.r->showName.set(""); }, true},
        {"not finite", [](Imported& m) { m.r->threshold.set(std::numeric_limits<double>::quiet_NaN()); }, true},
        {"not finite in mark",
         [](Imported& m) {
             // This field is assigned directly, so the flag is set by hand in the next line.
             m.r->valveTestResult = {std::numeric_limits<double>::infinity()};
             m.r->isModified = true;
         },
         true},
        {"archive folder gone",
         [](Imported& m) {
             m.r->description.set("x");
             m.r->originalPath = m.dir.file("gone/F.qdat");
         },
         true},
        // The packed archive's place is taken by a folder: packing fails.
        {"pack fails",
         [](Imported& m) {
             m.r->description.set("x");
             // The subfolder keeps the folder from being empty, so it cannot be removed like an
             // empty one to make room for the archive.
             QDir().mkpath(m.work() + "/F.qdat/inside");
         },
         false},
    };
    for (const Case& c : cases) {
        Imported m;
        const QByteArray info = readFile(m.work() + "/F/info.json");
        c.breakIt(m);
        const Outcome o = save(*m.r);
        EXPECT_TRUE(o.called) << c.what;
        EXPECT_FALSE(o.ok) << c.what;
        EXPECT_FALSE(o.error.isEmpty()) << c.what;
        EXPECT_TRUE(m.r->isModified) << c.what;
        EXPECT_EQ(readFile(m.archive("F")), QByteArray("original archive")) << c.what;
        EXPECT_EQ(archivesIn(m), QStringList{"F.qdat"}) << c.what;
        if (c.infoJsonKept) {
            EXPECT_EQ(readFile(m.work() + "/F/info.json"), info) << c.what;
        }
        // Joined to the archive folder, "../escaped" would end up one level higher, as
        // escaped.qdat in the temporary folder itself.
        EXPECT_FALSE(QFileInfo::exists(m.dir.file("escaped.qdat"))) << c.what;
    }
}

TEST(SaveRecord, OneSaveAtATime)
{
    LogCapture log;
    Imported m;
    m.r->description.set("x");
    Outcome second;
    bool firstDone = false;
    m.r->saveData([&](bool, const QString&) { firstDone = true; });
    EXPECT_TRUE(m.r->isSaving());
    m.r->saveData([&](bool ok, const QString& e) { second = {true, ok, e}; });
    // Checked before the event loop turns: the second save must be refused inside the call, not
    // queued behind the first.
    EXPECT_TRUE(second.called);
    EXPECT_FALSE(second.ok);
    EXPECT_TRUE(testsupport::waitFor([&] { return firstDone; }));
    EXPECT_FALSE(m.r->isModified);
}

TEST(SaveRecord, DestroyedRecordGetsNoCallback)
{
    LogCapture log;
    Imported m;
    m.r->description.set("x");
    bool called = false;
    m.r->saveData([&](bool, const QString&) { called = true; });
    m.r.reset();
    // The packing runs on to its end; its answer, posted by then, finds no one.
    ASSERT_TRUE(testsupport::waitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
    // Delivers whatever the worker has posted. Without this the check below would pass simply
    // because no answer had been handed out yet.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST(SaveRecord, EditDuringTheSaveKeepsTheRecordModified)
{
    LogCapture log;
    Imported m;
    m.r->description.set("first");
    Outcome out;
    m.r->saveData([&](bool ok, const QString& e) { out = {true, ok, e}; });
    // The packing runs on a worker: this edit comes after the snapshot.
    m.r->description.set("second");
    (void)testsupport::waitFor([&] { return out.called; });
    // The first save succeeds with the text "first", yet the flag has to stay, because "second" is
    // not in the archive.
    ASSERT_TRUE(out.ok) << out.error.toStdString();
    EXPECT_TRUE(m.r->isModified);

    // The next save takes the edit along and then clears the flag.
    ASSERT_TRUE(save(*m.r).ok);
    EXPECT_FALSE(m.r->isModified);
    EXPECT_TRUE(QString::fromUtf8(readFile(m.work() + "/F/mark/mark.json")).contains("\"description\":\"second\""));
}

TEST(SaveRecord, FailedCopyAfterAGoodPackKeepsTheOriginal)
{
    LogCapture log;
    Imported m;
    m.r->description.set("x");
    Outcome out;
    m.r->saveData([&](bool ok, const QString& e) { out = {true, ok, e}; });
    // The target folder vanishes after the checks: the pack succeeds, the
    // copy cannot write.
    const QString away = m.dir.file("away");
    ASSERT_TRUE(QDir().rename(m.archives(), away));
    (void)testsupport::waitFor([&] { return out.called; });
    // Moved back before the checks, so that the paths of `m` lead to the original archive again.
    ASSERT_TRUE(QDir().rename(away, m.archives()));
    EXPECT_TRUE(out.called);
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(QFileInfo(m.work() + "/F.qdat").isFile()); // the pack did succeed
    EXPECT_TRUE(m.r->isModified);
    EXPECT_EQ(readFile(m.archive("F")), QByteArray("original archive"));
    EXPECT_EQ(archivesIn(m), QStringList{"F.qdat"});
    EXPECT_EQ(m.r->originalPath, m.archive("F"));
}
