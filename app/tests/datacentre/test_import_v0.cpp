// Import of first-generation measurement folders, read in place.

#include "dc_fixture.h"

#include "data/qal_import_checks.h"

#include "../../../tools/sample_gen/v0_exports.h"
#include "testsupport/temp_dir.h"
#include "utils/qal_import_result.h"

#include <QDirIterator>
#include <QFile>

using Code = QALQdatFileImportErrorCode;

namespace {

// The LINECOUNT number covers the stamp line itself plus the key lines, but not the table header
// or its row. With no extra key, keys holds one line break, so n is 2; with "DJIType:3" added it
// is 3. The extra line goes in untrimmed, so leading blanks reach the reader.
QByteArray infoDat(const QByteArray& extraKeyLine = {})
{
    QByteArray keys = "rx1:0.1\r\n" + (extraKeyLine.isEmpty() ? QByteArray() : extraKeyLine + "\r\n");
    const int n = 1 + int(keys.count('\n'));
    return "20230506123456.789\tLINECOUNT" + QByteArray::number(n) + "\r\n" + keys
           + "seqNumber\tfreqBandLow\tfreqBandHigh\tdynamicRange\tmaxdBSpl\tpositionX\tpositionY\r\n"
             "1\t2000\t8000\t12\t70.5\t320\t240\r\n";
}

// Returns void because ASSERT_TRUE needs that; a failed open leaves this helper only, and the
// calling test runs on. The file is flushed and closed when f goes out of scope, so an import
// started afterwards sees all the bytes.
void writeFile(const QString& path, const QByteArray& bytes)
{
    // QFile::open creates the file but not its parent folders.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A listing of names and sizes, to tell whether an import wrote anything.
QStringList snapshot(const QString& folder)
{
    QStringList out;
    // Folders and hidden entries are listed too, so even an empty folder or a dot file left by an
    // import changes the result.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        out << it.filePath() + ":" + QString::number(it.fileInfo().size());
    }
    // QDirIterator promises no order, and two listings are compared element by element.
    out.sort();
    return out;
}

} // namespace

class ImportV0Test : public DataCentreTest {
protected:
    Code import(const QString& path)
    {
        std::optional<Code> result;
        v0->importData(path, [&](Code c) { result = c; });
        // A timeout fails here, which keeps it apart from an import that really ends with
        // Code::unknown, the value returned in both cases.
        EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
        return result.value_or(Code::unknown);
    }
};

TEST_F(ImportV0Test, GeneratedExportsImportInPlace)
{
    QString error;
    const QString exportDir = dir.file("export");
    const QStringList folders =
        testsupport::aside([&] { return samplegen::writeFirstGenerationExports(exportDir, &error); });
    ASSERT_FALSE(folders.isEmpty()) << error.toStdString();
    const QStringList before = snapshot(dir.file("export"));
    std::optional<QList<QALImportResult>> failures;
    ASSERT_TRUE(v0->importBatch(folders, [&](QList<QALImportResult> f) { failures = f; }));
    ASSERT_TRUE(waitFor([&] { return failures.has_value(); }));
    EXPECT_TRUE(failures->isEmpty()) << failures->size();
    // The batch's records are counted as imported without a refresh() here, whereas a single
    // importData leaves its record in newDataMap until refresh() is called.
    EXPECT_EQ(v0->importedLength(), folders.size());
    EXPECT_EQ(snapshot(dir.file("export")), before) << "nothing is written into the user's folders";
    int drones = 0;
    for (const auto& r : v0->importedDataMap.get().records()) {
        // In-place import means dataDir is the very folder passed in, not a copy in a work
        // directory.
        EXPECT_TRUE(folders.contains(r->dataDir));
        drones += r->deviceType == QALDeviceType::drone;
    }
    // Makes sure the generated set exercises drone detection at all.
    EXPECT_GT(drones, 0);
    // The same folders again, with a trailing separator: repeated.
    EXPECT_EQ(import(folders.first() + "/"), Code::repetitious);
}

TEST_F(ImportV0Test, FolderTable)
{
    const QString root = dir.file("exp");
    writeFile(root + "/usrInfo.ini", "[user]\n");
    // A drone whose marker line is indented; a dotted folder name.
    writeFile(root + "/20240101_101010.123/info.dat", infoDat("   DJIType:3"));
    // The photo is named after the folder up to its last dot: "20240101_101010.123" gives
    // "20240101_101010", which is also the record's key and fileName below.
    writeFile(root + "/20240101_101010.123/20240101_101010.jpg", "jpg");
    // A video folder needs no photo; an image folder does.
    writeFile(root + "/VID1/info.dat", infoDat());
    writeFile(root + "/VID1/VID1.mp4", "mp4");
    // With neither a video nor a photo, the folder is taken as an image measurement and fails on
    // the missing photo.
    writeFile(root + "/IMG1/info.dat", infoDat());
    // The photo is present, so the missing info.dat alone decides; it is reported with the same
    // code as a missing info.json.
    writeFile(root + "/NOINFO/NOINFO.jpg", "jpg");
    // info.dat that is not UTF-8: not a drone; the record's reader then
    // refuses the file.
    writeFile(root + "/GBK1/info.dat", QByteArray("DJIType:\xb2\xe2\xca\xd4\r\n"));
    writeFile(root + "/GBK1/GBK1.jpg", "jpg");
    QString error;
    // Unreadable text still yields a device type, firstGeneration, and the failure is told only
    // through error.
    EXPECT_EQ(qalFirstGenerationDeviceType(root + "/GBK1/info.dat", &error), QALDeviceType::firstGeneration);
    EXPECT_FALSE(error.isEmpty());

    struct Case {
        const char* folder;
        Code code;
    };
    for (const Case& c : std::vector<Case>{{"20240101_101010.123", Code::ok},
                                           {"VID1", Code::ok},
                                           {"IMG1", Code::cameraImgNotFound},
                                           {"NOINFO", Code::infoJsonNotFound},
                                           {"GBK1", Code::unknown}}) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(import(root + "/" + c.folder), c.code);
    }
    const auto drone = v0->newDataMap.value("20240101_101010");
    // value() gives a null pointer for an absent key, so this must stop the test before the
    // dereferences below.
    ASSERT_TRUE(drone);
    EXPECT_EQ(drone->deviceType, QALDeviceType::drone);
    EXPECT_EQ(drone->fileName, "20240101_101010");
    EXPECT_EQ(v0->newDataMap.value("VID1")->dataFileType, QALDataFileType::video);
    EXPECT_FALSE(v0->newDataMap.contains("GBK1"));
}

TEST_F(ImportV0Test, EqualFolderNamesOfTwoExportsDoNotCollide)
{
    for (const char* exportDir : {"dayA", "dayB"}) {
        writeFile(dir.file(QString(exportDir) + "/usrInfo.ini"), "[user]\n");
        writeFile(dir.file(QString(exportDir) + "/M1/info.dat"), infoDat());
        writeFile(dir.file(QString(exportDir) + "/M1/M1.jpg"), "jpg");
    }
    EXPECT_EQ(import(dir.file("dayA/M1")), Code::ok);
    // Moves the first record into importedDataMap, so the second import has to find the taken key
    // there and not in newDataMap.
    v0->refresh();
    EXPECT_EQ(import(dir.file("dayB/M1")), Code::ok);
    v0->refresh();
    EXPECT_EQ(v0->importedDataMap.get().keys(), QStringList({"M1", "M1#2"}));
    // The suffix belongs to the key alone: "M1#2" finds the record, while its fileName stays "M1".
    const auto second = v0->recordOf("M1#2");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->fileName, "M1") << "media files keep their names";
    // Both records share the fileName "M1", so deselecting the second must go by key or the first
    // could lose its place in the list.
    second->isSelected.set(false);
    EXPECT_EQ(v0->selectedDataList.orderedList.get(), QStringList({"M1"}));
    second->isSelected.set(true);
    EXPECT_EQ(v0->selectedDataList.getPageNum(*second), 0);
    // A repeat is recognised by its folder, not its name: dayB/M1 is already held as "M1#2", so no
    // third key is made.
    EXPECT_EQ(import(dir.file("dayB/M1")), Code::repetitious);
    // Removing a first-generation record leaves the user's folder alone.
    v0->removeData("M1#2", QALScenarioSceneModeType::base);
    EXPECT_TRUE(QFileInfo::exists(dir.file("dayB/M1/M1.jpg")));
    EXPECT_EQ(v0->importedDataMap.get().keys(), QStringList({"M1"}));
}
