// Every writer of the program against a disk that takes only part of a file:
// a file-size limit (the kernel then takes a short write, then refuses) and,
// where the test may mount one, a nearly full tmpfs. Nothing cut may be left
// or told as written: the old file stays, no temporary file remains, and the
// failure comes with its reason.

#include "devices/imager/data/ir/qal_data_infrared_image_v1.h"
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

#include "testsupport/fake_device.h"
#include "testsupport/temp_dir.h"
#include "testsupport/qt_wait.h"
#include "zip_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <functional>
#include <optional>

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
using testsupport::FakeAlbum;
using testsupport::FakeDevice;
using testsupport::FakeFile;

namespace {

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
             EXPECT_TRUE(testsupport::waitFor([&] { return ended; }, 20000));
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
             EXPECT_TRUE(testsupport::waitFor([&] { return result.has_value(); }, 20000));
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

// A small tmpfs in a mount namespace of this thread alone (and the programs
// it starts), so nothing outside the test sees it.
class SmallTmpfs {
public:
    SmallTmpfs()
    {
        static const bool ownNamespace =
            unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        if (ownNamespace && mount("tmpfs", QFile::encodeName(m_root.path()).constData(), "tmpfs", 0, "size=8m") == 0)
            m_path = m_root.path();
    }
    ~SmallTmpfs()
    {
        if (!m_path.isEmpty())
            umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    // Empty when mounting is not allowed here.
    const QString& path() const { return m_path; }

private:
    TempDir m_root;
    QString m_path;
};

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

void runTable(Disk disk, const QString& tmpfs = {})
{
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
        if (w.tellsReason) {
            const QString expected = qalTr(disk == Disk::sizeLimit ? "文件过大：" : "磁盘空间不足：");
            EXPECT_TRUE(second.why.contains(expected)) << second.why.toStdString();
        }
        if (disk == Disk::fullTmpfs)
            QDir(dir).removeRecursively();
    }
}

TEST(SafeWriters, EveryWriterUnderAFileSizeLimitKeepsTheOldFileAndSaysWhy)
{
    runTable(Disk::sizeLimit);
}

TEST(SafeWriters, EveryWriterOnAFullTmpfsKeepsTheOldFileAndSaysWhy)
{
    const SmallTmpfs tmpfs;
    if (tmpfs.path().isEmpty())
        GTEST_SKIP() << "no tmpfs: mounting needs root and a mount namespace";
    runTable(Disk::fullTmpfs, tmpfs.path());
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
