// Every writer of the program against a disk that takes only part of a file:
// a file-size limit (the kernel then takes a short write, then refuses) and
// a nearly full drive (a small tmpfs). Nothing cut may be left
// or told as written: the old file stays, no temporary file remains, and the
// failure comes with its reason.

#include "devices/imager/data/ir/qal_data_infrared_image_v1.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "cfg/qal_config.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "network_device/qal_album_entity.h"
#include "network_device/qal_http_device.h"
#include "network_device/qal_network_controller.h"
#include "pages/homepage/project/qal_project_file.h"
#include "pdf/capture/qal_pdf_capture_page.h"
#include "pdf/qal_pdf.h"
#include "pdf/qal_word.h"
#include "pdf/qal_word_keys.h"
#include "pdf/qal_word_route.h"
#include "utils/qal_language.h"
#include "utils/qal_safe_file.h"
#include "utils/qal_tr.h"
#include "utils/qal_zip_file.h"
#include "utils/registry/qal_qsettings_backend.h"

#include "testsupport/child_test.h"
#include "testsupport/fake_device.h"
#include "testsupport/temp_dir.h"
#include "testsupport/qt_wait.h"
#include "zip_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
using testsupport::FakeAlbum;
using testsupport::FakeDevice;
using testsupport::FakeFile;

namespace {

// A child run of the whole writers table on a drive of its own, each writer
// saving and reading back in turn.
constexpr testsupport::WaitBound kChildRunBound = testsupport::buildBound().times(4);

// Noise does not compress: the written files stay as large as the pictures.
QImage noise(int w, int h, quint32 seed)
{
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    return image;
}

QByteArray noiseBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char& c : bytes)
        c = char(random.generate() & 0xff);
    return bytes;
}

// Everything in a folder, hidden files too.
QStringList listing(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

QalWordInfo reportModel(const QString& outputPath, const QString& picture)
{
    QList<TemplatePageList> pages;
    for (int i = 0; i < 3; ++i) {
        QList<Text> texts{Text(QStringLiteral("name"), QStringLiteral("Plant %1").arg(i))};
        QList<Image> images{Image(170, QStringLiteral("logo"), picture, 300)};
        pages << TemplatePageList(images, {}, QALWord::getScriptPath(qal_word_template::cover), texts,
                                  TemplatePageType::cover);
    }
    return QalWordInfo(Settings("", "Footer", "Header", "", "", false, outputPath, ""), pages);
}

// One writer: writes `target` (round 0 and 1 write different content where
// that matters) and gives ok and the reason it told.
struct Outcome {
    bool ok = false;
    QString why;
};
struct Writer {
    const char* name;
    const char* file;
    std::function<Outcome(const QString& dir, const QString& target, int round)> write;
    bool tellsReason = true; // false: the writer says only "failed" to its caller and logs why
};

// Saves a measurement record (unpacked in work/F, its archive in archives/)
// after an edit of `edit`; waits for the save to end.
Outcome saveRecordV1(const QString& dir, const std::function<void(QALDataImageV1&)>& edit)
{
    const QString folder = QDir(dir).filePath("work/F");
    const QString archive = QDir(dir).filePath("archives/F.qdat");
    if (!QFile::exists(archive)) {
        QDir().mkpath(QDir(dir).filePath("archives"));
        writeFile(archive, "original archive");
        writeFile(folder + "/info.json", R"({"fileName":"F","showName":"F","scenarioMode":3})");
    }
    QALDataImageV1 record("F", archive, folder, QALDataFileType::image);
    EXPECT_TRUE(record.loadInfo());
    edit(record);
    record.markModified();
    std::optional<Outcome> o;
    record.saveData([&](bool ok, const QString& why) { o = Outcome{ok, why}; });
    EXPECT_TRUE(testsupport::waitFor([&] { return o.has_value(); }));
    return o.value_or(Outcome{false, QStringLiteral("no answer")});
}

QList<Writer> writers()
{
    return {
        {"shared writer", "blob.bin",
         [](const QString&, const QString& target, int round) {
             Outcome o;
             o.ok = QALSafeFile::save(target, noiseBytes(200000, round), &o.why);
             return o;
         }},
        {"PDF", "report.pdf",
         [](const QString& dir, const QString& target, int) {
             const QString picture = QDir(dir).filePath("cover.png");
             if (!QFile::exists(picture))
                 noise(300, 170, 1).save(picture, "PNG");
             QALPdf pdf(reportModel({}, picture));
             Outcome o;
             o.ok = pdf.saveToPdf(target, {}) == 0;
             o.why = pdf.errorString();
             return o;
         }},
        {"Word builder", "report.docx",
         [](const QString& dir, const QString& target, int) {
             const QString picture = QDir(dir).filePath("cover.png");
             if (!QFile::exists(picture))
                 noise(300, 170, 1).save(picture, "PNG");
             // The work folder sits beside the pictures, not on the limited drive.
             static TempDir work;
             Outcome o;
             bool ended = false;
             QALWordRoute::runWordBuilder(reportModel(target, picture), work.path(),
                                          [&](bool ok, const QString& why) {
                                              o = {ok, why};
                                              ended = true;
                                          });
             EXPECT_TRUE(testsupport::waitFor([&] { return ended; }));
             return o;
         }},
        {"capture", "cloud.png",
         [](const QString&, const QString& target, int round) {
             Outcome o;
             o.ok = QALCapturePage::writeImage(noise(300, 200, round), target, "PNG", &o.why);
             return o;
         }},
        {"turned picture", "infrared.png",
         [](const QString& dir, const QString& target, int round) {
             const QString source = QDir(dir).filePath("source.jpg");
             if (!QFile::exists(source))
                 noise(300, 200, round).save(source, "PNG");
             Outcome o;
             o.ok = QALWord::rotateAndSaveImage(source, target, &o.why);
             return o;
         }},
        {"infrared record", "ir.json",
         [](const QString&, const QString& target, int) {
             QALDataInfraredImageV1 ir;
             Outcome o;
             o.ok = ir.saveData(target, &o.why);
             return o;
         }},
        // The record's own files hold the user's edits.
        {"record", "work/F/info.json",
         [](const QString& dir, const QString&, int round) {
             return saveRecordV1(dir, [round](QALDataImageV1& r) {
                 r.manufacturerName.set(QString(4000, QChar('a' + round)));
             });
         }},
        {"record marks", "work/F/mark/mark.json",
         [](const QString& dir, const QString&, int round) {
             return saveRecordV1(dir, [round](QALDataImageV1& r) {
                 r.valveFaultAnalysis.set(QString(4000, QChar('a' + round)));
             });
         }},
        {"first-generation record", "info.json",
         [](const QString& dir, const QString&, int round) {
             QALDataImageV0 record(QStringLiteral("A001"), dir, dir, QALDeviceType::firstGeneration,
                                   QALDataFileType::image);
             record.showName.set(QString(4000, QChar('a' + round)));
             Outcome o;
             o.ok = record.saveData(&o.why);
             return o;
         }},
        {"project", "plant.qalproj",
         [](const QString&, const QString& target, int round) {
             QALProjectData data;
             data.suggestion = QString(20000, QChar('a' + round));
             Outcome o;
             try {
                 QALProjectFile::write(target, data);
                 o.ok = true;
             } catch (const std::exception& e) {
                 o.why = QString::fromUtf8(e.what());
             }
             return o;
         }},
        {"settings", "settings.ini",
         [](const QString&, const QString& target, int round) {
             QALQSettingsBackend settings(target);
             return Outcome{settings.write(QString(20000, QChar('a' + round)), QStringLiteral("key%1").arg(round)), {}};
         },
         false},
        {"copied file", "copy.qdat",
         [](const QString& dir, const QString& target, int round) {
             const QString source = QDir(dir).filePath("source.bin");
             if (!QFile::exists(source))
                 writeFile(source, noiseBytes(200000, round));
             return Outcome{QALZipFile().copyFile(source, target), {}};
         },
         false},
        {"download", "QAL7300-SN1/A/20240105_130709_1.qdat",
         [](const QString& dir, const QString&, int round) {
             FakeDevice camera;
             EXPECT_TRUE(camera.start());
             camera.albums = {FakeAlbum{"A", {FakeFile{"20240105_130709_1", noiseBytes(200000, round), {}}}, {}}};
             QALNetworkController controller;
             controller.currentDevice.set(QALUdpData{"SN1", "QAL7300", "127.0.0.1"});
             const QString savedBase = QALConfig::networkLocalPath().get();
             QALConfig::networkLocalPath().set(dir);
             QALHttpDevice::Options options;
             options.port = camera.port();
             options.minFreeBytes = 0; // the drive's room is what is tried here
             QALHttpDevice device(options, &controller);
             device._initHttpClient();
             auto photo = std::make_shared<QALPhotoEntity>();
             photo->deviceFolder = QStringLiteral("QAL7300-SN1");
             photo->album = QStringLiteral("A");
             photo->name = QStringLiteral("20240105_130709_1");
             std::optional<QALDownloadResult> result;
             device.downLoadFile(photo, {}, std::make_shared<QALHttpCancelHandle>(),
                                 [&](QALDownloadResult r) { result = r; });
             EXPECT_TRUE(testsupport::waitFor([&] { return result.has_value(); }));
             QALConfig::networkLocalPath().set(savedBase);
             return Outcome{result && result->outcome == QALDownloadResult::Outcome::saved,
                            result ? result->error : QString()};
         },
         false},
        {"packed archive", "B.qdat",
         [](const QString& dir, const QString&, int round) {
             const QString folder = QDir(dir).filePath("B");
             writeFile(QDir(folder).filePath("big.bin"), noiseBytes(200000, round));
             const bool ok = QALZipFile::zipFile({folder, ".qdat"});
             QDir(folder).removeRecursively();
             return Outcome{ok, {}};
         },
         false},
        // Unpacking makes a new folder (the second into "again"): a failure
        // must leave none.
        {"unpacked archive", "A/big.bin",
         [](const QString& dir, const QString&, int round) {
             const QString archive = QDir(dir).filePath("A.qdat");
             const QString again = QDir(dir).filePath("again");
             QDir().mkpath(again);
             writeZip(archive, {{"info.json", "{}"}, {"big.bin", noiseBytes(200000, round)}});
             const bool ok = QALZipFile::unZipFile({archive, round == 0 ? dir : again});
             QFile::remove(archive);
             return Outcome{ok, {}};
         },
         false},
    };
}

// A lower file-size limit for this process and the programs it starts;
// writing past it fails with EFBIG instead of killing the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lower = m_old;
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    rlimit m_old{};
};

// The full drive is a small tmpfs that only a child run of this program
// sees: the child is made in mount namespaces of its own (as root, else as
// root of a user namespace of its own) and runs the table over the mount.
// Every thread of that process sees the drive, the workers that pack and
// copy included. Where no namespace may be made the child is not run, and
// the test says so as a skip: the file-size half above runs on every machine.
constexpr const char* kFullDriveVariable = "TARVIK_TEST_FULL_DRIVE";
constexpr const char* kFullDriveChildTest = "SafeWritersChild.DISABLED_EveryWriterOnAFullDrive";
constexpr const char* kReadOnlyChildTest = "SafeWritersChild.DISABLED_AReadOnlyDriveIsToldInTheUsersLanguage";
// The exit status of a child that could make no namespace.
constexpr int kNoNamespace = 77;

// Between fork and exec only system calls: the parent has threads.
bool writeAll(const char* path, const char* text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t n = ::write(fd, text, std::strlen(text));
    ::close(fd);
    return n == ssize_t(std::strlen(text));
}

bool mountSmallTmpfs(const char* at)
{
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
           && mount("tmpfs", at, "tmpfs", 0, "size=8m") == 0;
}

// Runs `childTest` in its own namespaces with a tmpfs at `at`, its report
// written to `report`; the exit status of the child run, kNoNamespace when
// none could be made, or -1.
int runDriveChild(const QString& at, const char* childTest, const QString& report)
{
    QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    const QByteArray mountPoint = QFile::encodeName(at);
    QByteArray filter = QByteArray("--gtest_filter=") + childTest;
    QByteArray output = "--gtest_output=xml:" + QFile::encodeName(report);
    const QByteArray uidMap = "0 " + QByteArray::number(uint(getuid())) + " 1";
    const QByteArray gidMap = "0 " + QByteArray::number(uint(getgid())) + " 1";
    QByteArray onDrive = QByteArray(kFullDriveVariable) + '=' + mountPoint;
    QList<QByteArray> environment;
    for (const QString& e : testsupport::childTestEnvironment().toStringList())
        if (!e.startsWith(QLatin1String(kFullDriveVariable) + '='))
            environment << e.toLocal8Bit();
    std::vector<char*> envDrive;
    for (QByteArray& e : environment)
        envDrive.push_back(e.data());
    envDrive.push_back(onDrive.data());
    envDrive.push_back(nullptr);
    QByteArray alsoDisabled("--gtest_also_run_disabled_tests");
    char* argv[] = {self.data(), filter.data(), alsoDisabled.data(), output.data(), nullptr};

    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        bool mounted = unshare(CLONE_NEWNS) == 0 && mountSmallTmpfs(mountPoint.constData());
        if (!mounted && unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
            mounted = writeAll("/proc/self/setgroups", "deny") && writeAll("/proc/self/uid_map", uidMap.constData())
                      && writeAll("/proc/self/gid_map", gidMap.constData()) && mountSmallTmpfs(mountPoint.constData());
        }
        if (!mounted)
            _exit(kNoNamespace);
        execve(argv[0], argv, envDrive.data());
        _exit(127);
    }
    // The child run takes seconds; a hung one is ended. The window's loop
    // turns meanwhile: the wait is no held window.
    int status = 0;
    pid_t ended = 0;
    if (!testsupport::waitFor([&] { return ended != 0 || (ended = waitpid(pid, &status, WNOHANG)) != 0; },
                              kChildRunBound)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return ended == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Takes all free room of the drive of `dir` but about `leave` bytes.
bool fillUpTo(const QString& dir, qint64 leave, const QString& filler)
{
    struct statvfs vfs {};
    if (statvfs(QFile::encodeName(dir).constData(), &vfs) != 0)
        return false;
    const qint64 free = qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
    const qint64 take = free - leave;
    if (take <= 0)
        return true;
    const int fd = ::open(QFile::encodeName(filler).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    const bool ok = posix_fallocate(fd, 0, take) == 0;
    ::close(fd);
    return ok;
}

enum class Disk { sizeLimit, fullTmpfs };

// What the full-drive half found, recorded in the child's report for the
// parent: how many writers kept the old file and said that the drive is full.
constexpr const char* kKeptTheOldFile = "keptTheOldFile";
constexpr const char* kToldTheDriveIsFull = "toldTheDriveIsFull";

void runTable(Disk disk, const QString& tmpfs = {})
{
    int kept = 0, toldFull = 0;
    const auto recordFinding = [&] {
        if (disk != Disk::fullTmpfs)
            return;
        ::testing::Test::RecordProperty(kKeptTheOldFile, kept);
        ::testing::Test::RecordProperty(kToldTheDriveIsFull, toldFull);
    };
    const std::shared_ptr<void> recordAtTheEnd(nullptr, [&](void*) { recordFinding(); });
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        std::optional<TempDir> own;
        QString dir;
        if (disk == Disk::sizeLimit) {
            own.emplace();
            dir = own->path();
        } else {
            dir = QDir(tmpfs).filePath(QString::fromLatin1(w.name).replace(' ', '_'));
            QDir(dir).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(dir));
        }
        const QString target = QDir(dir).filePath(QString::fromLatin1(w.file));

        // A whole first version, which the failed second one must leave.
        const Outcome first = w.write(dir, target, 0);
        ASSERT_TRUE(first.ok) << first.why.toStdString();
        const QByteArray before = readFile(target);
        ASSERT_GT(before.size(), 100);
        const QStringList files = listing(dir);

        Outcome second;
        if (disk == Disk::sizeLimit) {
            FileSizeLimit limit(rlim_t(before.size() / 2));
            second = w.write(dir, target, 1);
        } else {
            const QString filler = QDir(tmpfs).filePath("filler");
            ASSERT_TRUE(fillUpTo(dir, before.size() / 2, filler));
            second = w.write(dir, target, 1);
            QFile::remove(filler);
        }
        EXPECT_FALSE(second.ok);
        EXPECT_EQ(readFile(target), before) << "the old file is cut or replaced";
        EXPECT_EQ(listing(dir), files) << "a temporary or cut file is left: " << listing(dir).join(", ").toStdString();
        if (!second.ok && readFile(target) == before && listing(dir) == files)
            ++kept;
        if (w.tellsReason) {
            const QString expected = qalTr(disk == Disk::sizeLimit ? "文件过大：" : "磁盘空间不足：");
            EXPECT_TRUE(second.why.contains(expected)) << second.why.toStdString();
            if (second.why.contains(expected))
                ++toldFull;
        }
        if (disk == Disk::fullTmpfs)
            QDir(dir).removeRecursively();
    }
}

TEST(SafeWriters, EveryWriterUnderAFileSizeLimitKeepsTheOldFileAndSaysWhy)
{
    runTable(Disk::sizeLimit);
}

// One case as the child's GoogleTest report tells it.
struct ChildCase {
    bool listed = false;    // the report holds the case
    bool ranToEnd = false;  // run, neither skipped nor failed
    QStringList problems;   // its failures and skips, as reported
    QHash<QString, QString> found; // what it recorded
};

ChildCase readChildReport(const QString& report, const QString& childTest)
{
    ChildCase result;
    const QString suite = childTest.section(QLatin1Char('.'), 0, 0);
    const QString name = childTest.section(QLatin1Char('.'), 1);
    QFile file(report);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    QXmlStreamReader xml(&file);
    bool inCase = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("testcase")) {
            const QXmlStreamAttributes a = xml.attributes();
            inCase = a.value("classname") == suite && a.value("name") == name;
            if (!inCase)
                continue;
            result.listed = true;
            result.ranToEnd = a.value("status") == QLatin1String("run") && a.value("result") == QLatin1String("completed");
            // Older reports carry a case's records as attributes.
            for (const QXmlStreamAttribute& attribute : a)
                result.found.insert(attribute.name().toString(), attribute.value().toString());
        } else if (inCase && xml.isStartElement()
                   && (xml.name() == QLatin1String("failure") || xml.name() == QLatin1String("skipped"))) {
            result.ranToEnd = false;
            result.problems << xml.name().toString() + QStringLiteral(": ")
                                   + xml.attributes().value("message").toString();
        } else if (inCase && xml.isStartElement() && xml.name() == QLatin1String("property")) {
            result.found.insert(xml.attributes().value("name").toString(), xml.attributes().value("value").toString());
        } else if (xml.isEndElement() && xml.name() == QLatin1String("testcase")) {
            inCase = false;
        }
    }
    return result;
}

// A child run in a namespace of its own, checked by its report: the child's
// case ran to its end, and what it found. A machine where no namespace may
// be made says so as a skip, never as a pass.
std::optional<QHash<QString, QString>> runInDriveChild(const TempDir& drive, const char* childTest)
{
    const TempDir reports;
    const QString report = reports.file("child.xml");
    const int status = runDriveChild(drive.path(), childTest, report);
    if (status == kNoNamespace)
        return std::nullopt;
    EXPECT_EQ(status, 0) << "the child run failed: its output is above";
    const ChildCase run = readChildReport(report, QString::fromLatin1(childTest));
    EXPECT_TRUE(run.listed) << childTest << " is not in the child's report: it did not run";
    EXPECT_TRUE(run.ranToEnd) << childTest << " did not run to its end: " << run.problems.join("; ").toStdString();
    return run.ranToEnd ? run.found : QHash<QString, QString>();
}

TEST(SafeWriters, EveryWriterOnAFullDriveKeepsTheOldFileAndSaysWhy)
{
    const TempDir drive;
    const auto found = runInDriveChild(drive, kFullDriveChildTest);
    if (!found)
        GTEST_SKIP() << "no mount namespace may be made here: " << kFullDriveChildTest << " did not run, it has no drive";
    int all = 0, telling = 0;
    for (const Writer& w : writers()) {
        ++all;
        telling += w.tellsReason ? 1 : 0;
    }
    EXPECT_EQ(found->value(kKeptTheOldFile).toStdString(), std::to_string(all));
    EXPECT_EQ(found->value(kToldTheDriveIsFull).toStdString(), std::to_string(telling));
}

// A drive mounted read-only refuses every write; the writer and the export's
// check tell it in the user's language, in the words of the translation
// table. (A folder without write permission: the export dialog's tests.)
constexpr const char* kToldReadOnly = "told";

TEST(SafeWriters, AReadOnlyDriveIsToldInTheUsersLanguage)
{
    const TempDir drive;
    const auto found = runInDriveChild(drive, kReadOnlyChildTest);
    if (!found)
        GTEST_SKIP() << "no mount namespace may be made here: " << kReadOnlyChildTest << " did not run, it has no drive";
    // The child's drive is mounted where the parent's folder is: the same path.
    const QString told = "Schreibgeschütztes Laufwerk: " + QDir::toNativeSeparators(drive.file("ro"));
    EXPECT_EQ(found->value(kToldReadOnly).toStdString(), (told + " | " + told).toStdString());
}

// The drive a child run was given; run alone, without one, there is nothing to do.
QString childDrive()
{
    return qEnvironmentVariable(kFullDriveVariable);
}

// Run only by the tests above, each in a child of its own.
TEST(SafeWritersChild, DISABLED_EveryWriterOnAFullDrive)
{
    const QString drive = childDrive();
    if (drive.isEmpty())
        GTEST_SKIP() << "run only by SafeWriters.EveryWriterOnAFullDriveKeepsTheOldFileAndSaysWhy";
    std::printf("the full-drive half of the writers' table: an 8 MiB tmpfs at %s\n", qPrintable(drive));
    runTable(Disk::fullTmpfs, drive);
}

TEST(SafeWritersChild, DISABLED_AReadOnlyDriveIsToldInTheUsersLanguage)
{
    const QString drive = childDrive();
    if (drive.isEmpty())
        GTEST_SKIP() << "run only by SafeWriters.AReadOnlyDriveIsToldInTheUsersLanguage";
    const QString readOnly = QDir(drive).filePath("ro");
    ASSERT_TRUE(QDir().mkpath(readOnly));
    writeFile(QDir(readOnly).filePath("report.pdf"), "an old report");
    const QByteArray at = QFile::encodeName(readOnly);
    ASSERT_EQ(mount(at.constData(), at.constData(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(mount(nullptr, at.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    QALLanguages::installTranslations();
    QALLanguages::applyLocale({"de", "DE"});
    const QString told = "Schreibgeschütztes Laufwerk: " + QDir::toNativeSeparators(readOnly);
    QStringList whys;
    const std::shared_ptr<void> recordAtTheEnd(nullptr, [&](void*) {
        ::testing::Test::RecordProperty(kToldReadOnly, whys.join(" | ").toStdString());
    });
    for (const char* name : {"report.pdf", "new.pdf"}) {
        SCOPED_TRACE(name);
        const QString target = QDir(readOnly).filePath(name);
        EXPECT_EQ(QALWordRoute::targetProblem(target).value_or(QString()).toStdString(), told.toStdString());
        QString why;
        EXPECT_FALSE(QALSafeFile::save(target, "a new report", &why));
        EXPECT_EQ(why.toStdString(), told.toStdString());
        whys << why;
        EXPECT_EQ(QALWordRoute::resultMessage(false, {}, why).toStdString(),
                  ("Export fehlgeschlagen: " + told).toStdString());
    }
    EXPECT_EQ(readFile(QDir(readOnly).filePath("report.pdf")), "an old report");
    qalSetTranslator({});
}

} // namespace

namespace {

// Why a write failed is told in the user's language, naming the folder of a
// full drive and the file otherwise.
TEST(SafeFile, ReasonsAreToldInTheRunningLanguage)
{
    QALLanguages::installTranslations();
    const QString target = "/media/usb/report.pdf";
    struct Case {
        QALLocale locale;
        int error;
        QString reason;
    };
    const Case cases[] = {
        {{"en", "US"}, ENOSPC, "No space left on: /media/usb"},
        {{"en", "US"}, EDQUOT, "Disk quota exceeded on: /media/usb"},
        {{"en", "US"}, EFBIG, "File too large: /media/usb/report.pdf"},
        {{"en", "US"}, EACCES, "Permission denied: /media/usb/report.pdf"},
        {{"en", "US"}, EROFS, "Read-only drive: /media/usb"},
        {{"en", "US"}, ENOENT, "Folder not found: /media/usb"},
        {{"en", "US"}, EIO, "Cannot write: /media/usb/report.pdf (" + QString::fromLocal8Bit(std::strerror(EIO)) + ")"},
        {{"de", "DE"}, ENOSPC, "Kein Speicherplatz frei: /media/usb"},
        {{"zh", "CN"}, ENOSPC, "磁盘空间不足：/media/usb"},
    };
    for (const Case& c : cases) {
        QALLanguages::applyLocale(c.locale);
        EXPECT_EQ(QALSafeFile::describe(c.error, target), c.reason) << c.locale.key().toStdString();
    }
    qalSetTranslator({});
}

// A file written whole by the writer and one written by a library beside
// the target land by the same step: a drive that fails the sync fails both
// alike, keeps the old file and leaves nothing behind.
TEST(SafeFile, CommitAndReplaceLandAlike)
{
    TempDir dir;
    const QString target = dir.file("report.pdf");
    ASSERT_TRUE(writeFile(target, "old"));
    const QALSafeFile::SyncFunction sync = QALSafeFile::syncFunction();
    int syncs = 0;
    QALSafeFile::syncFunction() = [&syncs](int) {
        ++syncs;
        return EIO;
    };
    QString committed, replaced;
    EXPECT_FALSE(QALSafeFile::save(target, "new", &committed));
    const QString written = dir.file("written.part");
    ASSERT_TRUE(writeFile(written, "new"));
    EXPECT_FALSE(QALSafeFile::replace(written, target, &replaced));
    QALSafeFile::syncFunction() = sync;
    EXPECT_EQ(syncs, 2);
    EXPECT_EQ(committed.toStdString(), QALSafeFile::describe(EIO, target).toStdString());
    EXPECT_EQ(replaced.toStdString(), committed.toStdString());
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(listing(dir.path()), QStringList{"report.pdf"});

    ASSERT_TRUE(writeFile(written, "newer"));
    ASSERT_TRUE(QALSafeFile::replace(written, target, &replaced)) << replaced.toStdString();
    EXPECT_EQ(readFile(target), "newer");
    EXPECT_EQ(listing(dir.path()), QStringList{"report.pdf"});
}

// Replacing a file must not change what the user set up around it: its mode
// (a settings file readable by its owner alone) and a link to it.
TEST(SafeFile, ReplacingKeepsTheModeAndWritesThroughALink)
{
    TempDir dir;
    const QString file = dir.file("private.ini");
    ASSERT_TRUE(writeFile(file, "old"));
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    const QString link = dir.file("link.ini");
    ASSERT_TRUE(QFile::link(file, link));

    QString why;
    ASSERT_TRUE(QALSafeFile::save(link, "new", &why)) << why.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(file), "new");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(listing(dir.path()), (QStringList{"link.ini", "private.ini"}));
}

} // namespace
