// Exports that cannot go as planned: a picture whose capture fails is given
// up at once (not after the item's time-out) and named at the end; a target
// that cannot be written ends the export before anything is captured, and
// says why; either way the dialog's progress ends at 100 %. With the real data
// controller and its video players.

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "data/qal_disk_space.h"
#include "data/qal_media_binding.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "pdf/capture/qal_pdf_prepare_images.h"
#include "pdf/capture/qal_pdf_prepare_images_v0.h"
#include "pdf/qal_word.h"
#include "pdf/qal_word_route.h"
#include "utils/qal_logger.h"
#include "utils/qal_service_locator.h"
#include "utils/qal_language.h"
#include "utils/qal_safe_file.h"
#include "utils/qal_tr.h"
#include "utils/widget/qal_text.h"

#include "../files/held_sync.h"
#include "../reportpages/slow_decodes.h"

#include "samplegen/sample_gen.h"
#include "testsupport/picture_craft.h"
#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <functional>
#include <memory>
#include <optional>

namespace {

class CaptureFailures : public ::testing::Test {
protected:
    void SetUp() override
    {
        QALLoggerManager::setConsoleSink([](const QString&) {});
        QALServices::resetForTesting();
        m_work = QALConfig::workdirPath().get();
        QALConfig::workdirPath().set(dir.file("work"));
        QDir().mkpath(dir.file("work"));
        controller = std::make_shared<QALDataController>();
        controller->initConfig();
        QALServices::put(controller);
        qalBindMediaPlayers(*controller);
        m_hooks = QALWordRoute::hooks();
        QALWordRoute::hooks().toast = [this](const QString& text) { toasts << text; };
        QALWordRoute::hooks().removeGroup = [this](const QString&) { ++ended; };
        // The time-out stays as shipped: a failure must not wait for it.
        ASSERT_EQ(QALCapturePage::itemTimeoutMs(), 15000);
    }
    void TearDown() override
    {
        QALWordRoute::hooks() = m_hooks;
        controller.reset();
        QALServices::resetForTesting();
        QALConfig::workdirPath().set(m_work);
        QALConfig::exportProgress().set(0);
    }

    std::shared_ptr<QALDataImageV1> v1(const QString& name, QALDataFileType type)
    {
        const QString folder = dir.file("records/" + name);
        QDir().mkpath(folder);
        return std::make_shared<QALDataImageV1>(name, folder + ".qdat", folder, type);
    }
    std::shared_ptr<QALDataImageV0> v0(const QString& name, QALDataFileType type)
    {
        const QString folder = dir.file("v0/" + name);
        QDir().mkpath(folder);
        return std::make_shared<QALDataImageV0>(name, folder, folder, QALDeviceType::firstGeneration, type);
    }
    static void writeBytes(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray damagedVideo()
    {
        // A video whose start was overwritten: the player refuses it without
        // a decoder (one that gets as far as a decoder may stall there for
        // as long as the decoder takes when the machine is busy).
        QByteArray bytes = samplegen::mp4Video(1.0, 64, 36);
        for (int i = 0; i < 64 && i < bytes.size(); ++i)
            bytes[i] = char((i * 131) & 0xFF);
        return bytes;
    }
    // A small JPEG whose frame announces 16000x16000: refused unread.
    static QByteArray hugePhoto()
    {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        return craft::announcing(craft::encoded(image, "JPG"), 16000, 16000);
    }

    testsupport::TempDir dir;
    std::shared_ptr<QALDataController> controller;
    QStringList toasts;
    int ended = 0;

private:
    QString m_work;
    QALWordRoute::Hooks m_hooks;
};

// A second-generation report of one record through the page to the PDF.
QALExportJobV1 jobOf(const std::shared_ptr<QALDataImageV1>& r, const QString& target)
{
    QALExportJobV1 job;
    job.path = target;
    job.views = {{r, QALDisplayType::none}};
    job.selection.base = {r.get()};
    job.selection.hold = {r};
    return job;
}

TEST_F(CaptureFailures, APictureThatCannotBeMadeIsGivenUpAtOnce)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<QALCapturePage>()> page;
    };
    const QList<Case> cases{
        {"damaged video",
         [&] {
             auto r = v1("VID_1", QALDataFileType::video);
             writeBytes(QDir(r->dataDir).filePath("VID_1_ccd.mp4"), damagedVideo());
             return std::make_unique<PDFGeneratePage>(jobOf(r, dir.file("a.pdf")));
         }},
        {"missing photo",
         [&] {
             auto r = v1("IMG_1", QALDataFileType::image);
             return std::make_unique<PDFGeneratePage>(jobOf(r, dir.file("b.pdf")));
         }},
        {"photo announcing 16000x16000",
         [&] {
             auto r = v1("IMG_4", QALDataFileType::image);
             writeBytes(r->getCameraPhoto(), hugePhoto());
             return std::make_unique<PDFGeneratePage>(jobOf(r, dir.file("c.pdf")));
         }},
        {"first generation, damaged video",
         [&] {
             auto r = v0("A001", QALDataFileType::video);
             writeBytes(QDir(r->dataDir).filePath("A001.mp4"), damagedVideo());
             QALExportJobV0 job;
             job.views = {{r, QALDisplayType::none}};
             return std::make_unique<PDFGeneratePageV0>(job);
         }},
        {"first generation, missing photo",
         [&] {
             QALExportJobV0 job;
             job.views = {{v0("A002", QALDataFileType::image), QALDisplayType::none}};
             return std::make_unique<PDFGeneratePageV0>(job);
         }},
        {"first generation, photo announcing 16000x16000",
         [&] {
             auto r = v0("A003", QALDataFileType::image);
             writeBytes(r->getCameraPhoto(), hugePhoto());
             QALExportJobV0 job;
             job.views = {{r, QALDisplayType::none}};
             return std::make_unique<PDFGeneratePageV0>(job);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QALCapturePage> page = c.page();
        bool built = false;
        page->setFinish([&] { built = true; });
        QString why;
        QObject::connect(page.get(), &QALCapturePage::itemFailed, [&](int, const QString& reason) { why = reason; });
        page->start();
        ASSERT_TRUE(testsupport::waitFor([&] { return built; }));
        // The failure is told, not waited out.
        EXPECT_FALSE(why.isEmpty());
        EXPECT_NE(why.toStdString(), "time-out");
        ASSERT_EQ(page->failedCaptures().size(), 1);
        EXPECT_TRUE(page->failedCaptures().first().endsWith("/cloud.png"));
        EXPECT_FALSE(QFile::exists(page->failedCaptures().first()));
    }
}

// The whole export of a record whose video is damaged: it ends soon, with
// the document, and its message names the picture that is missing.
TEST_F(CaptureFailures, AGivenUpPictureIsNamedAtTheEnd)
{
    auto r = v1("VID_2", QALDataFileType::video);
    r->showName.set("Pump 7");
    writeBytes(QDir(r->dataDir).filePath("VID_2_ccd.mp4"), damagedVideo());
    const QString target = dir.file("report.pdf");
    PDFGeneratePage page(jobOf(r, target));
    QStringList why;
    QObject::connect(&page, &QALCapturePage::itemFailed, [&](int, const QString& reason) { why << reason; });
    page.start();
    ASSERT_TRUE(testsupport::waitFor([&] { return ended > 0; }));
    // Given up as soon as the video failed, not at the item's time-out.
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(why.contains(QStringLiteral("time-out"))) << why.join('|').toStdString();
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts[0].contains("Pump 7 (声学图像)")) << toasts[0].toStdString();
    QFile pdf(target);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_EQ(pdf.read(4), "%PDF");
}

// Writes as a user without rights (root's rights pass over the mode bits):
// the file-system user of this thread alone.
class AsNobody {
public:
    AsNobody() : m_old(setfsuid(65534)) {}
    ~AsNobody() { setfsuid(m_old); }
    AsNobody(const AsNobody&) = delete;
    AsNobody& operator=(const AsNobody&) = delete;

private:
    int m_old;
};

// A refused target is told in the user's language, in the words of the
// translation table, naming the folder or the file.
TEST_F(CaptureFailures, ATargetThatCannotBeWrittenIsToldBeforeAnyCapture)
{
    ASSERT_TRUE(QDir().mkpath(dir.file("folder.pdf")));
    writeBytes(dir.file("plain.txt"), "x");
    ASSERT_TRUE(QDir().mkpath(dir.file("locked")));
    ASSERT_TRUE(QFile::setPermissions(dir.file("locked"), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther
                                                              | QFile::ExeOther));
    writeBytes(dir.file("kept.pdf"), "an old report");
    ASSERT_TRUE(QFile::setPermissions(dir.file("kept.pdf"), QFile::ReadOwner | QFile::ReadOther));
    const auto native = [](const QString& path) { return QDir::toNativeSeparators(path); };
    struct Case {
        const char* what;
        QALLocale locale;
        QString target;
        QString reason; // the message's words after "导出失败: "
        bool asNobody = false;
    };
    const QList<Case> cases{
        {"missing folder", {"en", "US"}, dir.file("gone/report.pdf"), "Folder not found: " + native(dir.file("gone"))},
        {"target is a folder", {"en", "US"}, dir.file("folder.pdf"),
         "Cannot write: " + native(dir.file("folder.pdf")) + " (" + QString::fromLocal8Bit(std::strerror(EISDIR)) + ")"},
        {"folder is a file", {"en", "US"}, dir.file("plain.txt/report.docx"),
         "Folder not found: " + native(dir.file("plain.txt"))},
        {"folder without write permission", {"de", "DE"}, dir.file("locked/report.pdf"),
         "Keine Schreibberechtigung: " + native(dir.file("locked/report.pdf")), true},
        {"file without write permission", {"de", "DE"}, dir.file("kept.pdf"),
         "Keine Schreibberechtigung: " + native(dir.file("kept.pdf")), true},
    };
    const QLocale savedLocale;
    QALLanguages::installTranslations();
    auto photo = v1("IMG_2", QALDataFileType::image);
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(photo->getCameraPhoto(), "JPG"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QALLanguages::applyLocale(c.locale);
        toasts.clear();
        ended = 0;
        PDFGeneratePage page(jobOf(photo, c.target));
        int shown = 0;
        QString refused;
        QObject::connect(&page, &QALCapturePage::itemShown, [&](int) { ++shown; });
        QObject::connect(&page, &QALCapturePage::refused, [&](const QString& why) { refused = why; });
        {
            std::optional<AsNobody> nobody;
            if (c.asNobody)
                nobody.emplace();
            page.start();
        }
        EXPECT_EQ(refused.toStdString(), c.reason.toStdString());
        ASSERT_TRUE(testsupport::waitFor([&] { return ended > 0; }));
        EXPECT_EQ(shown, 0);
        EXPECT_TRUE(page.items().isEmpty());
        ASSERT_EQ(toasts.size(), 1);
        EXPECT_EQ(toasts[0].toStdString(), (qalTr("导出失败") + ": " + c.reason).toStdString());
        EXPECT_FALSE(QFile::exists(QDir(QALCapturePage::captureDirOf(*photo)).filePath("cloud.png")));
        EXPECT_EQ(QALConfig::exportProgress().get(), 0);
    }
    EXPECT_EQ(testsupport::readFile(dir.file("kept.pdf")), "an old report");
    qalSetTranslator({});
    QLocale::setDefault(savedLocale);
    QFile::setPermissions(dir.file("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The sync of a large document on a slow drive must not hold the window: the
// PDF lands on a worker, and the export ends, as done or failed, only after.
TEST_F(CaptureFailures, ThePdfLandsOffTheWindowsThreadAndTheExportEndsOnlyAfter)
{
    auto photo = v1("IMG_5", QALDataFileType::image);
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(photo->getCameraPhoto(), "JPG"));
    const QString target = dir.file("landing.pdf");
    struct Case {
        const char* what;
        int syncError;
    };
    for (const Case& c : {Case{"landed", 0}, Case{"the drive fills up at the sync", ENOSPC}}) {
        SCOPED_TRACE(c.what);
        QFile::remove(target);
        toasts.clear();
        ended = 0;
        HeldSync drive(QStringLiteral("landing.pdf"), c.syncError);
        PDFGeneratePage page(jobOf(photo, target));
        page.start();
        ASSERT_TRUE(testsupport::waitFor([&] { return drive.syncs() > 0; }));
        bool ticked = false;
        QTimer::singleShot(0, [&ticked] { ticked = true; });
        EXPECT_TRUE(testsupport::waitFor([&] { return ticked; })) << "the window's thread is held";
        EXPECT_EQ(ended, 0) << "the export ended before its document landed";
        EXPECT_TRUE(toasts.isEmpty());
        EXPECT_FALSE(QFile::exists(target));
        drive.release();
        ASSERT_TRUE(testsupport::waitFor([&] { return ended > 0; }));
        EXPECT_NE(drive.syncedOn(), QThread::currentThread());
        ASSERT_EQ(toasts.size(), 1);
        if (c.syncError) {
            EXPECT_EQ(toasts[0].toStdString(), (qalTr("导出失败") + ": " + QALSafeFile::describe(ENOSPC, target)).toStdString());
            EXPECT_FALSE(QFile::exists(target));
        } else {
            EXPECT_EQ(toasts[0].toStdString(), "导出成功");
            EXPECT_EQ(testsupport::readFile(target).left(4), "%PDF");
        }
    }
}

// What the export dialog's box shows, value by value, through an export that
// lands and one whose target cannot be written: it never goes back, and it
// ends at 100 % (the export's end puts the progress back to 0 for the next
// one while the dialog still fades out).
TEST_F(CaptureFailures, TheDialogsProgressNeverGoesBackAndEndsAtAHundred)
{
    auto photo = v1("IMG_7", QALDataFileType::image);
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(photo->getCameraPhoto(), "JPG"));
    for (const QString& target : {dir.file("progress.pdf"), dir.file("gone/progress.pdf")}) {
        SCOPED_TRACE(target.toStdString());
        ended = 0;
        toasts.clear();
        QALPdfPrepareImages dialog(jobOf(photo, target));
        // Watching after the dialog, so called after it: what its box shows
        // once each value has reached it.
        QStringList shown{dialog.progressText()->text()};
        auto watch = QALConfig::exportProgress().watch([&](const int&) {
            if (dialog.progressText()->text() != shown.last())
                shown << dialog.progressText()->text();
        });
        ASSERT_TRUE(testsupport::waitFor([&] { return ended > 0; }));
        ASSERT_EQ(toasts.size(), 1);
        EXPECT_EQ(QFile::exists(target), !target.contains("gone"));
        int last = -1;
        for (const QString& text : shown) {
            ASSERT_TRUE(text.endsWith('%')) << text.toStdString();
            const int value = text.chopped(1).toInt();
            EXPECT_GT(value, last) << "went back: " << shown.join(", ").toStdString();
            last = value;
        }
        EXPECT_EQ(shown.last(), "100%") << shown.join(", ").toStdString();
        if (QFile::exists(target)) {
            EXPECT_GT(shown.size(), 2) << "no steps between: " << shown.join(", ").toStdString();
        }
    }
}

// A drive with too little room for the report is told before the first
// capture, with the folder, the way an unwritable target is; one with room
// enough for the report's pictures goes on.
struct FixedRoom : IQALDiskSpace {
    qint64 bytes = 0;
    mutable QStringList asked;
    qint64 freeBytes(const QString& path) const override
    {
        asked << path;
        return bytes;
    }
};

TEST_F(CaptureFailures, ADriveWithoutRoomIsToldBeforeAnyCapture)
{
    auto room = std::make_shared<FixedRoom>();
    QALServices::put<IQALDiskSpace>(room);
    auto photo = v1("IMG_3", QALDataFileType::image);
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(photo->getCameraPhoto(), "JPG"));
    QDir().mkpath(dir.file("usb"));
    const QString folder = QDir::toNativeSeparators(dir.file("usb"));

    struct Case {
        const char* what;
        const char* target;
        qint64 free;
        bool refused;
    };
    for (const Case& c : {Case{"full drive, PDF", "usb/report.pdf", 0, true},
                          Case{"nearly full drive, Word", "usb/report.docx", 1024 * 1024, true},
                          Case{"room enough", "usb/report.pdf", 64 << 20, false}}) {
        SCOPED_TRACE(c.what);
        toasts.clear();
        ended = 0;
        room->bytes = c.free;
        room->asked.clear();
        PDFGeneratePage page(jobOf(photo, dir.file(c.target)));
        int shown = 0;
        QString refused;
        QObject::connect(&page, &QALCapturePage::itemShown, [&](int) { ++shown; });
        QObject::connect(&page, &QALCapturePage::refused, [&](const QString& why) { refused = why; });
        page.start();
        EXPECT_TRUE(room->asked.contains(dir.file("usb"))) << room->asked.join(", ").toStdString();
        if (!c.refused) {
            EXPECT_TRUE(refused.isEmpty()) << refused.toStdString();
            ASSERT_TRUE(testsupport::waitFor([&] { return ended > 0; }));
            EXPECT_GT(shown, 0);
            continue;
        }
        EXPECT_TRUE(refused.startsWith(qalTr("磁盘空间不足：") + folder + " (")) << refused.toStdString();
        ASSERT_TRUE(testsupport::waitFor([&] { return ended > 0; }));
        EXPECT_EQ(shown, 0);
        EXPECT_TRUE(page.items().isEmpty());
        ASSERT_EQ(toasts.size(), 1);
        EXPECT_TRUE(toasts[0].contains(refused)) << toasts[0].toStdString();
        EXPECT_FALSE(QFile::exists(QDir(QALCapturePage::captureDirOf(*photo)).filePath("cloud.png")));
        EXPECT_FALSE(QFile::exists(dir.file(c.target)));
        EXPECT_EQ(QALConfig::exportProgress().get(), 0);
    }
}

// An export is measured by what it writes: the document on the target's
// drive and the captures in the work folder. Fifty records with their photos
// fit into 60 MiB many times over; with 1 MiB free the refusal says how much
// is needed and how much is free.
TEST_F(CaptureFailures, FiftyRecordsFitWhereTheirDocumentFits)
{
    auto room = std::make_shared<FixedRoom>();
    QALServices::put<IQALDiskSpace>(room);
    std::vector<std::shared_ptr<QALDataImageV1>> records;
    QList<QALCaptureItem> items;
    for (int i = 0; i < 50; ++i) {
        auto r = v1(QString("R%1").arg(i), QALDataFileType::image);
        // A camera photo (shown in the cloud capture) and two mark photos
        // (put into the report as they are) of a usual size.
        writeBytes(r->getCameraPhoto(), QByteArray(300 * 1024, 'p'));
        QDir().mkpath(QDir(r->dataDir).filePath("mark"));
        writeBytes(QDir(r->dataDir).filePath("mark/mark1.jpg"), QByteArray(150 * 1024, 'm'));
        writeBytes(QDir(r->dataDir).filePath("mark/mark2.jpg"), QByteArray(150 * 1024, 'm'));
        for (QALCaptureKind kind : {QALCaptureKind::cloud, QALCaptureKind::waveForm, QALCaptureKind::spectrogram,
                                    QALCaptureKind::fft})
            items << QALCapturePage::itemFor(kind, *r, {});
        records.push_back(r);
    }
    QDir().mkpath(dir.file("usb"));
    for (const char* name : {"report.pdf", "report.docx"}) {
        SCOPED_TRACE(name);
        const QString target = dir.file(QString("usb/") + name);
        const auto needed = QALWordRoute::roomNeeded(items, QALWordRoute::isWordTarget(target));
        // Each picture of the report counted, each no more than a photo takes.
        EXPECT_GT(needed.document, 50 * 500 * 1024);
        EXPECT_LT(needed.document + needed.captures, 45ll << 20);

        room->bytes = 60ll << 20;
        room->asked.clear();
        const auto fits = QALWordRoute::roomProblem(target, items);
        EXPECT_FALSE(fits) << fits->toStdString();
        EXPECT_TRUE(room->asked.contains(dir.file("usb"))) << room->asked.join(", ").toStdString();

        room->bytes = 1ll << 20;
        const auto full = QALWordRoute::roomProblem(target, items);
        ASSERT_TRUE(full);
        const QLocale locale;
        const QString free = locale.formattedDataSize(1ll << 20, 1, QLocale::DataSizeTraditionalFormat);
        // The work folder shares the target's drive here: both needs at once.
        const QString need = locale.formattedDataSize(needed.document + needed.captures, 1,
                                                      QLocale::DataSizeTraditionalFormat);
        EXPECT_EQ(*full, qalTr("磁盘空间不足：") + QDir::toNativeSeparators(dir.file("usb")) + " (" + qalTr("所需空间：")
                             + need + ", " + qalTr("可用空间：") + free + ")");
    }
}

} // namespace

// The work directory of an export is prepared off the window's thread: the
// cover logo is decoded and the infrared photo turned there, and the model
// built after names both.
TEST_F(CaptureFailures, TheExportsPicturesAreReadOffTheWindowsThread)
{
    auto r = v1("IMG_IR", QALDataFileType::image);
    r->uvcCameraConnected.set(true);
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(r->getCameraPhoto(), "JPG"));
    const auto [infrared, turned] = QALWord::infraredPicture(*r);
    ASSERT_TRUE(picture.save(infrared, "JPG"));
    const QString logo = dir.file("logo.png");
    ASSERT_TRUE(picture.save(logo, "PNG"));
    const bool logoWas = QALConfig::logoSwitch().get();
    const QString logoPathWas = QALConfig::homePageLogoPath().get();
    const QString builderWas = QALWordRoute::wordBuilderProgram();
    QALConfig::logoSwitch().set(true);
    QALConfig::homePageLogoPath().set(logo);
    // A builder that writes nothing: the export ends once the model is out.
    QALWordRoute::wordBuilderProgram() = QStringLiteral("/bin/true");
    {
        SlowDecodes slow(300);
        QALWord::saveToDocx(jobOf(r, dir.file("report.docx")));
        ASSERT_TRUE(testsupport::waitFor([&] { return ended > 0; }));
        EXPECT_EQ(slow.onWindowsThread(), 0) << "a picture was decoded on the window's thread";
    }
    QALWordRoute::wordBuilderProgram() = builderWas;
    QALConfig::logoSwitch().set(logoWas);
    QALConfig::homePageLogoPath().set(logoPathWas);
    EXPECT_EQ(QImage(turned).size(), QSize(64, 36));
    const QByteArray model = testsupport::readFile(QDir(QALWord::workDir()).filePath("word_info.json"));
    EXPECT_TRUE(model.contains(logo.toUtf8())) << "the cover names no logo";
    EXPECT_TRUE(model.contains(turned.toUtf8())) << "no infrared page";
}
