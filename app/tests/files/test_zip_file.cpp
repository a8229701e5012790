/*
 * Exercises packing, unpacking, copying, deleting and background work on real files, each test in
 * its own temporary directory. Archives with ordinary or deliberately bad entries come from
 * writeZip, the calls under test run on them, and the resulting tree is compared through
 * filesUnder and readFile. Many tests first place an old file, folder or archive at the
 * destination, because what a failed call leaves behind matters as much as its result. The
 * background tests also need a running event loop, since results are delivered through it.
 */
#include "utils/qal_file.h"
#include "utils/qal_constant.h"
#include "utils/qal_safe_file.h"
#include "utils/qal_zip_file.h"

#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"
#include "../cfg/log_capture.h"
#include "zip_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <zip.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Walks the tree recursively and returns paths relative to root. Directory entries are not listed,
// so an empty folder stays invisible here, and linked directories are not entered, so a link loop
// cannot trap the walk. Hidden and system entries are included so that leftovers and dangling
// links show up.
QStringList filesUnder(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    // The iterator promises no order, while the tests compare whole lists. The sort is
    // case-sensitive by character code, so ".thumbnail.jpg" precedes "REC.doa", which precedes
    // "info.json".
    out.sort();
    return out;
}

// Gives the same bytes for the same size, so a test can rebuild the expected content instead of
// keeping it. The sequence starts 7, 138, 18 (2 * 131 + 7 = 269, minus 251) and repeats after 251
// bytes, which does not line up with power-of-two blocks, so a misplaced block shows. The int
// product overflows above roughly 16 million bytes, so keep sizes below that.
QByteArray patternBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + 7) % 251);
    return bytes;
}

} // namespace

TEST(FileExtensionTest, EmptyPathIsAbsentAndKindsAreKeptApart)
{
    TempDir tmp;
    ASSERT_TRUE(writeFile(tmp.file("a.txt"), "x"));
    EXPECT_FALSE(FileExtension::secureExistsAsync(""));
    EXPECT_FALSE(DirectoryExtension::secureExistsAsync(""));
    EXPECT_FALSE(FileExtension::secureExists("").result());
    EXPECT_FALSE(DirectoryExtension::secureExists("").result());
    EXPECT_TRUE(FileExtension::secureExistsAsync(tmp.file("a.txt")));
    // A directory is not a file and, below, a file is not a directory: each check answers for its
    // own kind, not for mere existence.
    EXPECT_FALSE(FileExtension::secureExistsAsync(tmp.path()));
    EXPECT_TRUE(DirectoryExtension::secureExists(tmp.path()).result());
    EXPECT_FALSE(DirectoryExtension::secureExistsAsync(tmp.file("a.txt")));
}

TEST(UnZipFileTest, UnpacksNestedEntriesIntoFreshFolder)
{
    TempDir tmp;
    const QString archive = tmp.file("ABC.qdat");
    // "mark/" has its own directory entry, whereas "deep/er/" has none and must be created from
    // the file's path. The thumbnail is the only deflated entry and is 3 MiB long, so both storage
    // methods and a large read are covered.
    ASSERT_TRUE(writeZip(archive, {{"info.json", "{}"},
                                   {"mark/", {}},
                                   {"mark/mark.json", "[1]"},
                                   {".thumbnail.jpg", patternBytes(3 << 20), 0, true},
                                   {"deep/er/x.bin", "x"}}));
    // Marking the work directory as owned is what permits the existing ABC folder in it to be
    // replaced. stale.txt must vanish, as the unpacked folder is a replacement and not a merge.
    ASSERT_TRUE(createOwnedDirectory(tmp.file("work")));
    QDir(tmp.path()).mkpath("work/ABC");
    ASSERT_TRUE(writeFile(tmp.file("work/ABC/stale.txt"), "old"));

    ASSERT_TRUE(QALZipFile::unZipFile({archive, tmp.file("work")}));

    const QString folder = tmp.file("work/ABC");
    EXPECT_EQ(filesUnder(folder), (QStringList{".thumbnail.jpg", "deep/er/x.bin", "info.json", "mark/mark.json"}));
    EXPECT_EQ(readFile(folder + "/mark/mark.json"), "[1]");
    EXPECT_EQ(readFile(folder + "/.thumbnail.jpg"), patternBytes(3 << 20));
}

TEST(UnZipFileTest, ReplacesAFolderOnlyInsideTheWorkDirectory)
{
    TempDir tmp;
    const QString archive = tmp.file("ABC.qdat");
    ASSERT_TRUE(writeZip(archive, {{"info.json", "{}"}}));

    // A folder the user owns is never replaced.
    ASSERT_TRUE(writeFile(tmp.file("user/ABC/mine.txt"), "keep"));
    // The target folder takes its name from the archive, ABC.qdat giving ABC. That name is already
    // taken in a directory without the ownership mark, so the call must fail and leave mine.txt
    // alone.
    EXPECT_FALSE(QALZipFile::unZipFile({archive, tmp.file("user")}));
    EXPECT_EQ(filesUnder(tmp.file("user")), QStringList{"ABC/mine.txt"});
    // A new folder there is fine.
    ASSERT_TRUE(QFile::rename(tmp.file("user/ABC"), tmp.file("user/Other")));
    EXPECT_TRUE(QALZipFile::unZipFile({archive, tmp.file("user")}));
    EXPECT_EQ(filesUnder(tmp.file("user")), (QStringList{"ABC/info.json", "Other/mine.txt"}));

    // A staging folder inside the work directory is the application's.
    ASSERT_TRUE(createOwnedDirectory(tmp.file("work")));
    // Only the parent "work" is marked, not "staging", so this shows that ownership reaches down
    // to nested folders.
    ASSERT_TRUE(writeFile(tmp.file("work/staging/ABC/stale.txt"), "old"));
    EXPECT_TRUE(QALZipFile::unZipFile({archive, tmp.file("work/staging")}));
    EXPECT_EQ(filesUnder(tmp.file("work/staging")), QStringList{"ABC/info.json"});
}

TEST(UnZipFileTest, HostileEntriesStayInsideTheFolder)
{
    TempDir tmp;
    QDir(tmp.path()).mkpath("a/b/work");
    // The work folder sits three levels down so that escaping entries would still land inside the
    // temporary directory, where filesUnder can see them. For example, "x\..\..\..\evil4.txt"
    // resolved from a/b/work/M would end up as a/b/evil4.txt.
    const QString work = tmp.file("a/b/work");
    const QString archive = tmp.file("M.qdat");
    const QString absolute = tmp.file("abs_evil.txt");
    ASSERT_TRUE(writeZip(archive, {{"../evil1.txt", "1"},
                                   {"x/../../evil2.txt", "2"},
                                   {"..\\evil3.txt", "3"},
                                   {"x\\..\\..\\..\\evil4.txt", "4"},
                                   {absolute, "5"},
                                   {"C:\\evil6.txt", "6"},
                                   {"link", "/etc/passwd", S_IFLNK | 0777},
                                   {"sub\\inner.txt", "in"},
                                   {"./ok.txt", "ok"}}));

    // Bad entries are skipped without failing the archive, hence true. Backslashes count as
    // separators, which is why "sub\inner.txt" is expected as M/sub/inner.txt.
    EXPECT_TRUE(QALZipFile::unZipFile({archive, work}));

    // Only the plain entries exist, and nothing appeared above the folder.
    EXPECT_EQ(filesUnder(work), (QStringList{"M/ok.txt", "M/sub/inner.txt"}));
    EXPECT_EQ(filesUnder(tmp.path()), (QStringList{"M.qdat", "a/b/work/M/ok.txt", "a/b/work/M/sub/inner.txt"}));
    EXPECT_FALSE(QFileInfo(work + "/M/link").isSymLink());
}

TEST(UnZipFileTest, UnreadableArchivesGiveFalseAndLeaveNoFolder)
{
    TempDir tmp;
    QDir(tmp.path()).mkpath("work/keep");
    const QString full = tmp.file("full.zip");
    ASSERT_TRUE(writeZip(full, {{"info.json", patternBytes(5000)}, {"b.bin", patternBytes(5000)}}));
    // The raw bytes of a valid archive are the base for the damaged cases. Cutting the last 10
    // bytes damages only the closing record that a ZIP reader starts from, while half the file
    // loses the whole directory. The ".qdat" case is intact, but nothing precedes its suffix to
    // name a folder.
    const QByteArray bytes = readFile(full);

    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"text.qdat", "this is not an archive"},
        {"empty.qdat", ""},
        {"truncated.qdat", bytes.left(bytes.size() / 2)},
        {"tail.qdat", bytes.left(bytes.size() - 10)},
        {".qdat", bytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = tmp.file(c.name);
        ASSERT_TRUE(writeFile(archive, c.content));
        EXPECT_FALSE(QALZipFile::unZipFile({archive, tmp.file("work")}));
        // Lists folders and hidden names too, so a half-filled or temporarily named folder would
        // be caught. The unrelated "keep" folder must survive every failure.
        EXPECT_EQ(QDir(tmp.file("work")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"keep"});
    }
    // Here the archive is readable and the arguments are at fault: first a target directory that
    // does not exist, then a list without any target.
    EXPECT_FALSE(QALZipFile::unZipFile({full, tmp.file("missing")}));
    EXPECT_FALSE(QALZipFile::unZipFile({full}));
}

TEST(UnZipFileTest, BoundsStopZipBombs)
{
    TempDir tmp;
    QDir(tmp.path()).mkpath("work");
    const QString archive = tmp.file("bomb.qdat");
    // One MiB of zeros deflates to less than 16 KiB, as asserted next, so the archive's own size
    // says nothing about what it unpacks to.
    ASSERT_TRUE(writeZip(archive, {{"a.bin", QByteArray(1 << 20, '\0'), 0, true}, {"b.txt", "b"}}));
    ASSERT_LT(QFileInfo(archive).size(), 1 << 14);

    // Each refusal trips one limit: 1048576 bytes against 524288, then two entries against one.
    // The last call has exactly two entries for a limit of two, which shows that the entry limit
    // is inclusive.
    EXPECT_FALSE(QALZipFile::unZipFile({archive, tmp.file("work")}, {.maxTotalBytes = 1 << 19, .maxEntries = 10}));
    EXPECT_FALSE(QALZipFile::unZipFile({archive, tmp.file("work")}, {.maxTotalBytes = 1 << 21, .maxEntries = 1}));
    EXPECT_TRUE(QDir(tmp.file("work")).isEmpty());
    EXPECT_TRUE(QALZipFile::unZipFile({archive, tmp.file("work")}, {.maxTotalBytes = 1 << 21, .maxEntries = 2}));
}

TEST(ZipFileTest, PackThenUnpackRoundTripsSortedStoredEntries)
{
    TempDir tmp;
    const QString folder = tmp.file("REC");
    ASSERT_TRUE(writeFile(folder + "/info.json", "{\"a\":1}"));
    ASSERT_TRUE(writeFile(folder + "/mark/mark.json", "[]"));
    ASSERT_TRUE(writeFile(folder + "/.thumbnail.jpg", patternBytes(1000)));
    // The odd 17 bytes past 2 MiB make the final block a short one, so mishandling of a partial
    // read or write would show.
    ASSERT_TRUE(writeFile(folder + "/REC.doa", patternBytes((2 << 20) + 17)));
    ASSERT_TRUE(writeFile(tmp.file("outside.txt"), "secret"));
    // One link points out of the folder and the other back to its own root. Following the first
    // would pack foreign content and following the second would never end, so neither may appear
    // among the entries.
    ASSERT_TRUE(QFile::link(tmp.file("outside.txt"), folder + "/link.txt"));
    ASSERT_TRUE(QFile::link(folder, folder + "/mark/loop"));

    ASSERT_TRUE(QALZipFile::zipFile({folder, ".qdat"}));

    const std::vector<ZipListing> entries = readZip(tmp.file("REC.qdat"));
    QStringList names;
    for (const ZipListing& e : entries) {
        names << e.name;
        if (!e.name.endsWith('/')) {
            EXPECT_EQ(e.method, ZIP_CM_STORE) << e.name.toStdString();
        }
    }
    // The order is fixed by character code, and "mark/" comes before the file inside it.
    EXPECT_EQ(names, (QStringList{".thumbnail.jpg", "REC.doa", "info.json", "mark/", "mark/mark.json"}));

    QDir(tmp.path()).mkpath("work");
    ASSERT_TRUE(QALZipFile::unZipFile({tmp.file("REC.qdat"), tmp.file("work")}));
    EXPECT_EQ(filesUnder(tmp.file("work/REC")), (QStringList{".thumbnail.jpg", "REC.doa", "info.json", "mark/mark.json"}));
    for (const QString& f : filesUnder(tmp.file("work/REC")))
        EXPECT_EQ(readFile(tmp.file("work/REC/" + f)), readFile(folder + "/" + f)) << f.toStdString();

    // The same folder packs into the same bytes.
    const QByteArray first = readFile(tmp.file("REC.qdat"));
    ASSERT_TRUE(QALZipFile::zipFile({folder, ".qdat"}));
    EXPECT_EQ(readFile(tmp.file("REC.qdat")), first);
}

TEST(ZipFileTest, FailedPackLeavesTheOldArchiveIntact)
{
    TempDir tmp;
    const QString folder = tmp.file("REC");
    // Each file alone fits the 6 MiB limit used below, but together they need 8 MiB, so the
    // failure comes after data has already been written.
    ASSERT_TRUE(writeFile(folder + "/a.bin", patternBytes(4 << 20)));
    ASSERT_TRUE(writeFile(folder + "/b.bin", patternBytes(4 << 20)));
    ASSERT_TRUE(writeFile(tmp.file("REC.qdat"), "the old archive"));
    ASSERT_TRUE(QDir(tmp.path()).mkdir("EMPTY"));
    ASSERT_TRUE(writeFile(tmp.file("EMPTY.qdat"), "old"));

    // Fails while the second file is being written.
    EXPECT_FALSE(QALZipFile::zipFile({folder, ".qdat"}, {.maxTotalBytes = 6 << 20, .maxEntries = 10}));
    // A folder with nothing in it and a folder that does not exist both count as failures, so
    // neither may touch an archive of the same name.
    EXPECT_FALSE(QALZipFile::zipFile({tmp.file("EMPTY"), ".qdat"}));
    EXPECT_FALSE(QALZipFile::zipFile({tmp.file("MISSING"), ".qdat"}));

    EXPECT_EQ(readFile(tmp.file("REC.qdat")), "the old archive");
    EXPECT_EQ(readFile(tmp.file("EMPTY.qdat")), "old");
    // The hidden filter matters: a temporary file left by a failed pack would appear in this list.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"EMPTY.qdat", "REC.qdat"}));
}

// Packing over a link replaces the file the link names and keeps the link;
// when the archive cannot take its place, the log says why.
TEST(ZipFileTest, PackThroughALinkKeepsTheLinkAndTellsWhyItFails)
{
    LogCapture log;
    TempDir tmp;
    const QString folder = tmp.file("REC");
    ASSERT_TRUE(writeFile(folder + "/info.json", "{}"));
    ASSERT_TRUE(writeFile(tmp.file("store/REC.qdat"), "the old archive"));
    ASSERT_TRUE(QFile::link(tmp.file("store/REC.qdat"), tmp.file("REC.qdat")));

    ASSERT_TRUE(QALZipFile::zipFile({folder, ".qdat"}));
    EXPECT_TRUE(QFileInfo(tmp.file("REC.qdat")).isSymLink());
    EXPECT_EQ(readZip(tmp.file("store/REC.qdat")).size(), 1u);

    // The link names a folder that is gone.
    ASSERT_TRUE(QDir(tmp.file("store")).removeRecursively());
    EXPECT_FALSE(QALZipFile::zipFile({folder, ".qdat"}));
    EXPECT_TRUE(QFileInfo(tmp.file("REC.qdat")).isSymLink());
    // The message must carry the path the link points to, not the link's own path, since it is the
    // target's folder that is missing.
    EXPECT_TRUE(log.contains(QALSafeFile::describe(ENOENT, tmp.file("store/REC.qdat"))))
        << log.lines().join("\n").toStdString();
    // The link now dangles, and QDir lists such links only with the System filter.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"REC.qdat"});
}

TEST(ZipFileTest, CopyReplacesOnlyWhenComplete)
{
    TempDir tmp;
    ASSERT_TRUE(writeFile(tmp.file("src.bin"), patternBytes(3 << 20)));
    ASSERT_TRUE(writeFile(tmp.file("dst.bin"), "old"));
    QALZipFile zip;
    // A missing source and a directory as source both fail, and neither may disturb the existing
    // destination.
    EXPECT_FALSE(zip.copyFile(tmp.file("missing.bin"), tmp.file("dst.bin")));
    EXPECT_FALSE(zip.copyFile(tmp.path(), tmp.file("dst.bin")));
    EXPECT_EQ(readFile(tmp.file("dst.bin")), "old");
    ASSERT_TRUE(zip.copyFile(tmp.file("src.bin"), tmp.file("dst.bin")));
    EXPECT_EQ(readFile(tmp.file("dst.bin")), patternBytes(3 << 20));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"dst.bin", "src.bin"}));
}

TEST(ZipFileTest, DeleteDirectoryRemovesLinksNotTheirTargets)
{
    TempDir tmp;
    ASSERT_TRUE(writeFile(tmp.file("precious/file.txt"), "keep"));
    ASSERT_TRUE(writeFile(tmp.file("doomed/sub/x.txt"), "x"));
    ASSERT_TRUE(QFile::link(tmp.file("precious"), tmp.file("doomed/sub/inner-link")));
    ASSERT_TRUE(QFile::link(tmp.file("precious"), tmp.file("top-link")));

    // Deleting a link to a directory removes the link alone. The next call meets a link nested in
    // a real tree, where descending would empty "precious".
    EXPECT_TRUE(QALZipFile::deleteDirectory(tmp.file("top-link")));
    EXPECT_TRUE(QALZipFile::deleteDirectory(tmp.file("doomed")));
    // A path that does not exist and an empty path both report success, so callers can delete
    // without checking first.
    EXPECT_TRUE(QALZipFile::deleteDirectory(tmp.file("never-was")));
    EXPECT_TRUE(QALZipFile::deleteDirectory(""));

    EXPECT_FALSE(QFileInfo::exists(tmp.file("doomed")));
    EXPECT_FALSE(QFileInfo(tmp.file("top-link")).isSymLink());
    EXPECT_EQ(readFile(tmp.file("precious/file.txt")), "keep");
}

TEST(ZipFileTest, BackgroundWorkReportsBackOnTheEventLoop)
{
    TempDir tmp;
    ASSERT_TRUE(writeFile(tmp.file("REC/info.json"), "{}"));
    QDir(tmp.path()).mkpath("work");
    QObject context;
    QThread* const mainThread = QThread::currentThread();

    // The optionals tell "not answered yet" from an answer of false, which the wait below relies
    // on.
    std::optional<bool> packed, unpacked, broken;
    QThread* packedOn = nullptr;
    QALZipFile::zipFileInBackground({tmp.file("REC"), ".qdat"}, &context, [&](bool ok) {
        packed = ok;
        packedOn = QThread::currentThread();
        // Unpacking starts from the pack's callback because REC.qdat is complete only then.
        QALZipFile::unZipFileInBackground({tmp.file("REC.qdat"), tmp.file("work")}, &context,
                                          [&](bool ok2) { unpacked = ok2; });
    });
    ASSERT_TRUE(writeFile(tmp.file("bad.qdat"), "nope"));
    QALZipFile::unZipFileInBackground({tmp.file("bad.qdat"), tmp.file("work")}, &context,
                                      [&](bool ok) { broken = ok; });
    EXPECT_FALSE(packed.has_value()); // never delivered synchronously

    // packed needs no condition of its own: unpacked can be set only after the pack's callback has
    // run. The wait also keeps the locals captured by reference alive until the answers arrive.
    ASSERT_TRUE(testsupport::waitFor([&] { return unpacked.has_value() && broken.has_value(); }));
    EXPECT_TRUE(*packed);
    EXPECT_EQ(packedOn, mainThread);
    EXPECT_TRUE(*unpacked);
    EXPECT_FALSE(*broken);
    EXPECT_EQ(readFile(tmp.file("work/REC/info.json")), "{}");
}

TEST(ZipFileTest, NoDeliveryAfterTheContextIsGone)
{
    TempDir tmp;
    ASSERT_TRUE(writeFile(tmp.file("a.bin"), "a"));
    bool called = false;
    {
        // The context dies at the end of this block, possibly while the copy is still running. The
        // copy itself must finish, but its callback must not run.
        QObject context;
        QALZipFile().copyFileInBackground(tmp.file("a.bin"), tmp.file("b.bin"), &context, [&](bool) { called = true; });
    }
    // The copy's answer is posted before its worker ends.
    ASSERT_TRUE(testsupport::waitFor([&] {
        // The file alone is not enough, as it can exist before the worker has posted its answer.
        // An idle pool shows that the posting is over.
        return QFileInfo::exists(tmp.file("b.bin")) && QThreadPool::globalInstance()->activeThreadCount() == 0;
    }));
    // Drains anything still queued, so a wrongly delivered answer would set the flag before it is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}
