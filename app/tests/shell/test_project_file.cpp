/*
 * Checks how a project is written as JSON, read back into the process-wide settings, and kept
 * current while measurements are renamed and the user saves. The first three tests work directly:
 * they put a file in a temporary folder, read it with readAndApply and compare the outcome. The
 * others hand renames and saves to followMove and save, whose results reach the file later, so
 * they poll for the expected content. The QALConfig fields and the current project outlive a test,
 * which is why values are set before they are compared and the tests that follow a current project
 * end with forgetCurrent.
 */
#include "cfg/qal_config.h"
#include "pages/homepage/project/qal_project_file.h"
#include "utils/qal_json.h"

#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"

#include <QDir>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The values need care in JSON: quotes, a line break, text outside ASCII and a real number without
// a fraction. No version is set here, though the written file carries one. The two paths let a
// caller pass one file within the project's folder and one elsewhere.
QALProjectData sampleData(const QString& inside, const QString& outside)
{
    QALProjectData d;
    d.importedFiles = QStringList{inside, outside};
    d.homePageLogoPath = "/logos/logo.png";
    d.logoSwitch = true;
    d.logoScale = 1.0;
    d.reportTitle = "Plant \"A\"";
    d.companyName = "变电站";
    d.testerName = "Tester";
    d.suggestion = "line1\nline2";
    d.reportDate = "2026-12-14";
    d.devType = "QAL7300";
    d.devVersion = "1.2.3";
    return d;
}

// The whole text is compared, so key order, two-space indentation and the missing line break at
// the end are all part of the format. The scale must appear as 1.0, not 1.
TEST(ProjectFile, WritesKeysInOrderWithRealsAndRelativePathsInsideItsFolder)
{
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("data/a.qdat"), "x");
    const QString project = dir.file("p.qproj");
    QALProjectFile::write(project, sampleData(dir.file("data/a.qdat"), "/elsewhere/b.qdat"));
    // In a raw string the backslashes are literal: \n and \" below are the two-character JSON
    // escapes that must stand in the file, not a line break and a quote.
    const QString expected = R"({
  "version": "V1",
  "importedFiles": [
    "data/a.qdat",
    "/elsewhere/b.qdat"
  ],
  "homePageLogoPath": "/logos/logo.png",
  "logoSwitch": true,
  "logoScale": 1.0,
  "reportTitle": "Plant \"A\"",
  "companyName": "变电站",
  "testerName": "Tester",
  "suggestion": "line1\nline2",
  "reportDate": "2026-12-14",
  "devType": "QAL7300",
  "devVersion": "1.2.3"
})";
    EXPECT_EQ(QString::fromUtf8(testsupport::readFile(project)), expected);

    // Read back: fields set, paths resolved against the project's folder.
    QALConfig::reportTitle().set({});
    // Reading has two outputs: the settings are changed in place, while the list of files and the
    // generation come back in the result.
    const auto opened = QALProjectFile::readAndApply(project);
    EXPECT_FALSE(opened.firstGeneration);
    // The relative entry becomes absolute again and the absolute one stays as written. The test
    // creates no /elsewhere/b.qdat, so an entry is returned without its file having to exist.
    EXPECT_EQ(opened.importPaths, (QStringList{QDir(dir.path()).filePath("data/a.qdat"), "/elsewhere/b.qdat"}));
    EXPECT_EQ(QALConfig::reportTitle().get(), "Plant \"A\"");
    EXPECT_EQ(QALConfig::suggestion().get(), "line1\nline2");
    EXPECT_TRUE(QALConfig::logoSwitch().get());
}

TEST(ProjectFile, HostileFilesAreRefusedWithTheFieldsBeforeTheFaultApplied)
{
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        QByteArray text;
        // Whether readAndApply must end in a QALProjectError for this text.
        bool throws;
    } cases[] = {
        {"integer logo scale", R"({"reportTitle":"T1","logoSwitch":true,"logoScale":2})", false},
        {"logo scale as text", R"({"reportTitle":"T1","logoScale":"2"})", true},
        {"logo scale zero", R"({"reportTitle":"T1","logoScale":0})", true},
        {"switch as text", R"({"reportTitle":"T2","logoSwitch":"true"})", true},
        {"title as number", R"({"reportTitle":5})", true},
        {"list of numbers", R"({"reportTitle":"T3","importedFiles":[1]})", true},
        {"not an object", R"(["a"])", true},
        {"not json", "{\"reportTitle\":", true},
        {"empty object", "{}", false},
    };
    for (const Case& c : cases) {
        const QString path = dir.file(QString("%1.qproj").arg(c.name));
        testsupport::writeFile(path, c.text);
        // Each case starts from the same settings, since a file refused halfway leaves behind what
        // it had already applied.
        QALConfig::reportTitle().set("before");
        QALConfig::logoSwitch().set(false);
        bool threw = false;
        // Only QALProjectError counts as a refusal. An exception of another type, such as one from
        // the JSON library, leaves the loop and fails the test.
        try {
            QALProjectFile::readAndApply(path);
        } catch (const QALProjectError&) {
            threw = true;
        }
        EXPECT_EQ(threw, c.throws) << c.name;
    }
    // An integer is a number like any other.
    testsupport::writeFile(dir.file("i.qproj"), R"({"logoScale":2})");
    QALProjectFile::readAndApply(dir.file("i.qproj"));
    EXPECT_DOUBLE_EQ(QALConfig::logoScale().get(), 2.0);
    // The scale is process-wide, so the 2.0 just read is taken back before the next file and later
    // tests.
    QALConfig::logoScale().set(1.0);
    // A scale as text fails after the title and the switch were applied.
    testsupport::writeFile(dir.file("s.qproj"), R"({"reportTitle":"Kept","logoSwitch":true,"logoScale":"2"})");
    EXPECT_THROW(QALProjectFile::readAndApply(dir.file("s.qproj")), QALProjectError);
    EXPECT_EQ(QALConfig::reportTitle().get(), "Kept");
    EXPECT_TRUE(QALConfig::logoSwitch().get());
    // A file that cannot be opened is reported by the same exception type as one with bad content,
    // so a caller needs a single handler.
    EXPECT_THROW(QALProjectFile::readAndApply(dir.file("missing.qproj")), QALProjectError);
}

// The path is judged as a whole, not by its first part: "m/../../c" goes into m, back to the
// project's folder and then one level above it, so it is refused like "../outside/b". Absolute
// entries are not bound to the folder. Refused entries do not stop the reading; they are listed
// apart, in file order.
TEST(ProjectFile, RelativeEntriesMayNotLeaveTheProjectFolder)
{
    testsupport::TempDir dir;
    // The project lies in the subfolder p, so a path resolved against the temporary folder itself
    // would show up as a wrong result.
    testsupport::writeFile(dir.file("p/p.qproj"),
                           R"({"version":"V0","importedFiles":["m/a","../outside/b","m/../../c","", "/abs/d"]})");
    const auto opened = QALProjectFile::readAndApply(dir.file("p/p.qproj"));
    EXPECT_TRUE(opened.firstGeneration);
    EXPECT_EQ(opened.importPaths, (QStringList{QDir(dir.path() + "/p").filePath("m/a"), "/abs/d"}));
    // This must stop the test on a mismatch, because the next lines index into the list.
    ASSERT_EQ(opened.refusedPaths.size(), 3);
    EXPECT_EQ(opened.refusedPaths[0].filePath, "../outside/b");
    EXPECT_EQ(opened.refusedPaths[1].filePath, "m/../../c");
}

// Renames that come faster than the rewrites land each find the project as
// the one before left it: none is lost, a chain ends at its last name.
TEST(ProjectFile, RenamesBackToBackAllReachTheProject)
{
    struct Case {
        const char* name;
        // The renames in the order they are reported, as paths relative to the project's folder.
        std::vector<std::pair<const char*, const char*>> moves;
        // The expected entries, joined by spaces. A renamed file keeps its place in the list.
        const char* listed;
    } cases[] = {
        {"two measurements", {{"m/a.qdat", "m/a2.qdat"}, {"m/b.qdat", "m/b2.qdat"}}, "m/a2.qdat m/b2.qdat m/c.qdat"},
        {"one twice", {{"m/a.qdat", "m/a2.qdat"}, {"m/a2.qdat", "m/a3.qdat"}}, "m/a3.qdat m/b.qdat m/c.qdat"},
        {"three in turn",
         {{"m/a.qdat", "m/a2.qdat"}, {"m/b.qdat", "m/b2.qdat"}, {"m/c.qdat", "m/c2.qdat"}},
         "m/a2.qdat m/b2.qdat m/c2.qdat"},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        QALProjectData data;
        for (const char* name : {"m/a.qdat", "m/b.qdat", "m/c.qdat"}) {
            testsupport::writeFile(dir.file(name), "x");
            data.importedFiles << dir.file(name);
        }
        const QString project = dir.file("p.qproj");
        // Writing also makes this the current project, the one followMove changes.
        QALProjectFile::write(project, data);
        // Shared and captured by value, so the list still exists for a callback that runs after
        // this round of the loop.
        auto failures = std::make_shared<QStringList>();
        // Nothing waits between the calls, so a later rename can arrive before the earlier one is
        // in the file. In "one twice" the second looks for a2, a name that exists only once the
        // first has been taken into account. No file is moved on disk; only the project's entries
        // change.
        for (const auto& [from, to] : c.moves)
            QALProjectFile::followMove(dir.file(from), dir.file(to),
                                       [failures](const QString& why) { *failures << why; });
        // Reads the file anew at each call, so polling sees the rewrites as they land.
        const auto listed = [&] {
            QStringList files;
            for (const QString& path : QALProjectFile::readAndApply(project).importPaths)
                files << QDir(dir.path()).relativeFilePath(path);
            return files.join(' ');
        };
        EXPECT_TRUE(testsupport::waitFor([&] { return listed() == c.listed; }))
            << c.name << ": " << listed().toStdString();
        EXPECT_TRUE(failures->isEmpty()) << c.name << ": " << failures->join('|').toStdString();
    }
    // The current project would otherwise still point into a temporary folder of this test.
    QALProjectFile::forgetCurrent();
}

// The user's save and the renames the project follows land one after the
// other, whichever comes first: the save's fields and every rename reach the
// file. The project starts long, so that a rename is still under way when
// the save comes; a last rename lands only after the ones before.
TEST(ProjectFile, ASaveAndARenameBackToBackBothReachTheProject)
{
    enum Order { renameThenSave, saveThenRename, saveAsThenRename };
    const struct Case {
        const char* name;
        Order order;
    } cases[] = {
        {"a rename, then a save made after it", renameThenSave},
        {"a save, then a rename", saveThenRename},
        {"a save as a new project, then a rename", saveAsThenRename},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        QStringList names{"m/a.qdat", "m/b.qdat", "m/c.qdat"};
        for (const QString& name : names)
            testsupport::writeFile(dir.file(name), "x");
        const QString project = dir.file("p.qproj");
        QALJson listed = QALJson::array();
        for (const QString& name : names)
            listed.push_back(name.toStdString());
        // These entries name files that do not exist and serve only to make the rewrite slow. A
        // save replaces the list with its three names, so none of them may remain at the end.
        for (int i = 0; i < 50000; ++i)
            listed.push_back("gone/" + std::to_string(i) + ".qdat");
        QALJson obj = {{"version", "V1"}, {"importedFiles", listed}, {"reportTitle", "before"}};
        ASSERT_TRUE(testsupport::writeFile(project, QByteArray::fromStdString(obj.dump(2))));
        // Makes the project current, without which the renames would have no file to follow.
        QALProjectFile::readAndApply(project);

        // What a save made now writes: the measurements under their names
        // as the records hold them.
        const auto saved = [&](const QStringList& current) {
            QALProjectData d;
            for (const QString& name : current)
                d.importedFiles << dir.file(name);
            d.reportTitle = "saved";
            return d;
        };
        auto failures = std::make_shared<QStringList>();
        const auto rename = [&](const char* from, const char* to) {
            QALProjectFile::followMove(dir.file(from), dir.file(to),
                                       [failures](const QString& why) { *failures << why; });
        };
        // Empty until the save's callback has run, which tells "not finished" from "failed".
        std::optional<bool> savedOk;
        const auto save = [&](const QString& path, const QStringList& current) {
            QALProjectFile::save(path, saved(current), [&savedOk, failures](bool ok, const QString& why) {
                savedOk = ok;
                if (!ok)
                    *failures << why;
            });
        };
        QString target = project;
        // After a rename the save already lists a2. In the other two orders it lists the old
        // names, so the rename has to be applied to what the save wrote. After a save as, the
        // renames belong in q.qproj, not in p.qproj.
        switch (c.order) {
        case renameThenSave:
            rename("m/a.qdat", "m/a2.qdat");
            save(project, {"m/a2.qdat", "m/b.qdat", "m/c.qdat"});
            break;
        case saveThenRename:
            save(project, names);
            rename("m/a.qdat", "m/a2.qdat");
            break;
        case saveAsThenRename:
            target = dir.file("q.qproj");
            save(target, names);
            rename("m/a.qdat", "m/a2.qdat");
            break;
        }
        // Serves as the end mark: it lands after everything before it, so once c2.qdat is in the
        // target the content is final.
        rename("m/c.qdat", "m/c2.qdat");

        // Parses the file itself instead of calling readAndApply, so that polling changes neither
        // the settings nor the current project. Text that does not parse gives a discarded value,
        // not an exception, and counts as not landed yet.
        const auto landed = [&] {
            const QALJson now =
                QALJson::parse(testsupport::readFile(target).toStdString(), nullptr, false);
            QStringList files;
            if (now.is_object() && now.contains("importedFiles"))
                for (const QALJson& entry : now["importedFiles"])
                    files << QDir(dir.path()).relativeFilePath(
                        QDir(dir.path()).filePath(QString::fromStdString(entry.get<std::string>())));
            const std::string title = now.is_object() ? now.value("reportTitle", std::string()) : std::string();
            return QString::fromStdString(title) + ": " + files.join(' ');
        };
        EXPECT_TRUE(testsupport::waitFor([&] { return savedOk.has_value() && landed().contains("c2.qdat"); }))
            << c.name << ": " << landed().left(200).toStdString();
        // The expected text has 35 characters, so the cut at 200 hides no difference; it only
        // keeps a failure message short when the long list is still there.
        EXPECT_EQ(landed().left(200).toStdString(), "saved: m/a2.qdat m/b.qdat m/c2.qdat") << c.name;
        EXPECT_EQ(QALProjectFile::current().toStdString(), target.toStdString()) << c.name;
        EXPECT_TRUE(failures->isEmpty()) << c.name << ": " << failures->join('|').toStdString();
    }
    QALProjectFile::forgetCurrent();
}

// A save that cannot land says why, and renames follow the project that was
// current before it.
TEST(ProjectFile, AFailedSaveLeavesTheProjectBefore)
{
    testsupport::TempDir dir;
    const QString project = dir.file("p.qproj");
    QALProjectData data;
    data.importedFiles << dir.file("a.qdat");
    QALProjectFile::write(project, data);
    std::optional<std::pair<bool, QString>> result;
    // The folder "missing" is never created, so the file cannot be written there. The failure
    // arrives through the callback, not as an exception.
    QALProjectFile::save(dir.file("missing/q.qproj"), data,
                         [&](bool ok, const QString& why) { result = std::make_pair(ok, why); });
    ASSERT_TRUE(testsupport::waitFor([&] { return result.has_value(); }));
    EXPECT_FALSE(result->first);
    EXPECT_FALSE(result->second.isEmpty());
    // The failed target must not become current, or later renames would go to a file that does not
    // exist.
    EXPECT_EQ(QALProjectFile::current().toStdString(), project.toStdString());
    QALProjectFile::forgetCurrent();
}

} // namespace
