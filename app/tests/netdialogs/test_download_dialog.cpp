/*
 * Runs the download dialog widget against a fake HTTP device and checks what lands on disk, what
 * is handed to import, and what the user sees. The fixture shares its photo entities with the
 * controller's download list, so a test reads progress and status straight from its own queue
 * while the widget works on it. Import, refresh, batch locking, free space, toasts and the error
 * list are replaced by hooks that record calls or answer from fixture fields. A test sets those
 * fields first, calls start(), then waits for isFinished() and inspects the records. The last two
 * tests let the batch be refused, so only the rows and their drawing are exercised.
 */
#include "netdialogs_fixture.h"

#include "network_device/qal_download_list_model.h"
#include "network_device/qal_download_photo_widget.h"
#include "utils/qal_import_result.h"
#include "utils/qal_language.h"
#include "utils/qal_thumbnail_image.h"
#include "utils/qal_translation_store.h"

#include <QBuffer>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QScopeGuard>
#include <QTimer>

using testsupport::FakeAlbum;
using testsupport::FakeFile;
using Status = QALPhotoDownLoadStatus;
using Code = QALQdatFileImportErrorCode;

namespace {

// Holds the queue, the hook settings and the records of one test. The hooks capture this fixture,
// so the widget must not outlive it.
class DownloadDialog : public NetDialogsTest {
public:
    void SetUp() override
    {
        NetDialogsTest::SetUp();
        fake.albums = {FakeAlbum{"Album 1",
                                 {FakeFile{"20240105_130709_1", bytes(3000, 'A'), {}},
                                  FakeFile{"20240105_130710_2", bytes(2000, 'B'), {}},
                                  FakeFile{"20240105_130711_3", bytes(1000, 'C'), {}}},
                                 {}}};
        // Built from the album's own files, so queue[i] and files[i] name the same file; several
        // tests compare them by index.
        for (const FakeFile& f : fake.albums[0].files)
            queue.append(photo(f.name));
        // Copies the list but not the entities: both lists point to the same photos. Renaming
        // queue[i] later changes what the dialog asks for, while replacing controller.downloadList
        // leaves queue as it was.
        controller.downloadList = queue;
    }
    void TearDown() override
    {
        // The widget goes first, while the controller, the fake device and the fields its hooks
        // refer to are still there.
        widget.reset();
        NetDialogsTest::TearDown();
    }

    // The entity is only returned; the caller has to put it in a list. Its thumbnail is not set
    // here.
    QALPhotoEntityPtr photo(const QString& name, const QString& album = "Album 1") const
    {
        auto p = std::make_shared<QALPhotoEntity>();
        p->deviceFolder = "QAL7300-SN1";
        p->album = album;
        p->name = name;
        return p;
    }
    // Where the dialog is expected to store a photo: for the first one, downloads +
    // "/QAL7300-SN1/Album 1/20240105_130709_1.qdat".
    QString target(const QALPhotoEntityPtr& p) const
    {
        return downloads + "/" + p->deviceFolder + "/" + p->album + "/" + p->name + ".qdat";
    }

    // Imports that answer with the code of `codes` (ok by default) after
    // `importMs`, and note every path.
    QALDownloadHooks hooks()
    {
        QALDownloadHooks h;
        // Reads the file at the moment of the call, so importedBytes[i] is what imported[i] held
        // then, even if a later run replaces the file.
        h.importData = [this](const QString& path, std::function<void(Code)> done) {
            imported << path;
            importedBytes << testsupport::readFile(path);
            // completeBaseName() drops only the last suffix, so ".../20240105_130709_1.qdat" looks
            // up "20240105_130709_1". The keys of codes are therefore photo names, without folder
            // or suffix.
            const Code code = codes.value(QFileInfo(path).completeBaseName(), Code::ok);
            testsupport::stepLater(std::chrono::milliseconds(importMs), [done, code] { done(code); });
        };
        h.refresh = [this] { ++refreshes; };
        // A null handle refuses the batch. Otherwise the value inside the handle means nothing; it
        // only has to be non-null.
        h.beginBatch = [this]() -> std::shared_ptr<void> { return busy ? nullptr : std::make_shared<int>(1); };
        h.freeBytes = [this](const QString&) { return freeBytes; };
        h.showToast = [this](const QString& t) { shownToasts << t; };
        h.showErrorList = [this](const QString& heading, const QList<QALImportResult>& list) {
            errorHeadings << heading;
            errorLists << list;
        };
        // Copied when the hooks are made, unlike freeBytes, importMs and busy, which are read
        // through the fixture at each call. A test must set heartBeatMs before start().
        h.heartBeatMs = heartBeatMs;
        return h;
    }

    // Shows the dialog on the given device, or on the fixture's default one. Settings and
    // controller.downloadList belong before this call.
    void start(std::shared_ptr<QALHttpDevice> device = {})
    {
        if (!device)
            device = httpDevice();
        widget = std::make_unique<QALDownLoadPhotoWidget>(904, 464, [this] { ++closes; }, device, hooks(), &controller);
        widget->show();
    }
    // False if the run does not end within waitFor's limit or there is no widget. It can be used
    // again after a repeated download, because isFinished() turns false when that begins.
    bool waitFinished()
    {
        return waitFor([this] { return widget && widget->isFinished().get(); });
    }

    // What a row shows beside its state picture.
    QString stateText(int row) const
    {
        return widget->model()->index(row, 0).data(QALDownloadListModel::stateTextRole).toString();
    }
    // A tap on the row's "重复下载", through the list's viewport.
    bool tapRedownload(int row) const
    {
        // An empty rectangle means the row offers no button at present, so nothing is clicked and
        // the caller gets false.
        const QRect button = widget->redownloadRect(row);
        if (button.isEmpty())
            return false;
        QTest::mousePress(widget->list()->viewport(), Qt::LeftButton, {}, button.center());
        QTest::mouseRelease(widget->list()->viewport(), Qt::LeftButton, {}, button.center());
        return true;
    }

    QList<QALPhotoEntityPtr> queue;
    std::unique_ptr<QALDownLoadPhotoWidget> widget;
    QStringList imported;
    QList<QByteArray> importedBytes;
    // Import results by photo name; a name not in the map imports as ok.
    QMap<QString, Code> codes;
    int importMs = 0;
    int heartBeatMs = 3000;
    // 100 GiB, far above the 1 GiB a run needs to begin.
    qint64 freeBytes = 100LL << 30;
    bool busy = false;
    int refreshes = 0;
    int closes = 0;
    QStringList shownToasts;
    QStringList errorHeadings;
    QList<QList<QALImportResult>> errorLists;
};

TEST_F(DownloadDialog, EveryFileSucceedsAndTheDialogClosesItself)
{
    start();
    EXPECT_FALSE(widget->isFinished().get());
    ASSERT_TRUE(waitFinished());
    ASSERT_EQ(imported.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(imported[i], target(queue[i]));
        EXPECT_EQ(importedBytes[i], fake.albums[0].files[i].content);
        EXPECT_EQ(queue[i]->status.get(), Status::successful);
    }
    // The dialog closed without a click, and refreshed once for the whole run, not once per file.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(errorLists.isEmpty());
    EXPECT_TRUE(shownToasts.isEmpty());
    EXPECT_FALSE(widget->isHeartBeatActive());
    // Nothing half-written is left beside the files.
    QDirIterator it(downloads, QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        EXPECT_TRUE(it.next().endsWith(".qdat"));
        ++files;
    }
    EXPECT_EQ(files, 3);
}

// The limit is exactly 1 GiB: 1073741823 bytes refuse the run, 1073741824 let it go on. A negative
// answer does not hold the run back either.
TEST_F(DownloadDialog, FreeSpaceDecidesWhetherAnythingIsDownloaded)
{
    const struct {
        qint64 free;
        bool downloads;
    } cases[] = {{(1LL << 30) - 1, false}, {1LL << 30, true}, {-1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.free);
        // A file kept from the previous case would be imported without a transfer, and the request
        // count would then say nothing about free space.
        QDir(downloads).removeRecursively();
        QDir().mkpath(downloads);
        fake.requests.clear();
        shownToasts.clear();
        imported.clear();
        closes = 0;
        // The entities outlive the widget of the previous case, so their status has to be put back
        // by hand.
        for (const auto& p : queue)
            p->status.set(Status::wait);
        freeBytes = c.free;
        start();
        ASSERT_TRUE(waitFinished());
        EXPECT_EQ(fake.count("/imager") > 0, c.downloads);
        EXPECT_EQ(imported.size(), c.downloads ? 3 : 0);
        EXPECT_EQ(shownToasts, c.downloads ? QStringList{} : QStringList{"下载磁盘空间不足"});
        EXPECT_EQ(closes, 1);
        widget.reset();
    }
}

// A target that already exists is trusted as it is: its old content goes to import with no request
// to the device. Only the row's button fetches it anew and replaces it.
TEST_F(DownloadDialog, AnExistingFileIsImportedWithoutTransferAndCanBeDownloadedAgain)
{
    controller.downloadList = {queue[0]};
    ASSERT_TRUE(testsupport::writeFile(target(queue[0]), "earlier copy"));
    start();
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(fake.count("/imager"), 0);
    EXPECT_EQ(imported, QStringList{target(queue[0])});
    EXPECT_EQ(importedBytes.value(0), "earlier copy");
    EXPECT_EQ(queue[0]->status.get(), Status::alreadyExist);
    ASSERT_TRUE(tapRedownload(0));
    // The tap must reset the finished state before it returns; otherwise the next wait would
    // succeed at once on the first run's result.
    EXPECT_FALSE(widget->isFinished().get());
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(fake.count("/imager"), 1);
    EXPECT_EQ(importedBytes.value(1), fake.albums[0].files[0].content);
    EXPECT_EQ(queue[0]->status.get(), Status::successful);
    EXPECT_TRUE(widget->redownloadRect(0).isEmpty());
    // One refresh for the first run and one for the repeated download.
    EXPECT_EQ(refreshes, 2);
}

TEST_F(DownloadDialog, AHalfWrittenFileIsDownloadedAgainNotImported)
{
    controller.downloadList = {queue[0]};
    // What a download cut off by the end of the program leaves beside the target.
    const QFileInfo file(target(queue[0]));
    // The left-over is a dot file with a tag between name and suffix, here
    // ".20240105_130709_1.qdat.0badc0de.part". It must not be taken for the target, so the file
    // counts as missing and is transferred.
    const QString leftOver = file.path() + "/." + file.fileName() + ".0badc0de.part";
    ASSERT_TRUE(testsupport::writeFile(leftOver, "broken off"));
    start();
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(fake.count("/imager"), 1);
    EXPECT_EQ(queue[0]->status.get(), Status::successful);
    EXPECT_EQ(importedBytes.value(0), fake.albums[0].files[0].content);
}

// The error list reports imports only. A transfer that fails never reaches import, so it shows on
// its row alone and does not keep the dialog open.
TEST_F(DownloadDialog, ADroppedConnectionLeavesTheRowFailedOutsideTheErrorList)
{
    controller.downloadList = {queue[0]};
    // The connection breaks after 100 bytes of a 3000-byte file; -1 below turns the break off.
    fake.dropAfterBytes = 100;
    start();
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(queue[0]->status.get(), Status::failed);
    EXPECT_TRUE(imported.isEmpty());
    EXPECT_TRUE(errorLists.isEmpty());
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(QFileInfo::exists(target(queue[0])));
    EXPECT_FALSE(QFileInfo::exists(target(queue[0]) + ".part"));

    // Downloaded again, the file arrives; its import fails into the list.
    fake.dropAfterBytes = -1;
    codes.insert(queue[0]->name, Code::formatError);
    widget->reDownload(queue[0]);
    ASSERT_TRUE(waitFinished());
    // The status tells of the transfer, not the import: the file arrived, so the row is successful
    // even though its import failed.
    EXPECT_EQ(queue[0]->status.get(), Status::successful);
    ASSERT_EQ(errorLists.size(), 1);
    EXPECT_EQ(errorHeadings, QStringList{"文件导入失败"});
    EXPECT_EQ(errorLists[0], (QList<QALImportResult>{{target(queue[0]), Code::formatError}}));
}

TEST_F(DownloadDialog, AFailedRowShowsWhyItFailed)
{
    controller.downloadList = {queue[0], queue[1]};
    queue[1]->name = "20240105_130799_gone"; // the device answers 404
    // Room at the start, the disk full once the file comes in.
    QALHttpDevice::Options o = httpOptions();
    // Two separate space checks are at work. The dialog's hook reports 100 GiB, so the run begins;
    // the device's own option reports 1000 bytes, too few for the 3000-byte file, so the transfer
    // fails.
    o.freeBytes = [](const QString&) -> qint64 { return 1000; };
    // The deleter uses deleteLater(), so dropping the last reference within one of the device's
    // own signals does not destroy it in mid-call.
    auto device = std::shared_ptr<QALHttpDevice>(new QALHttpDevice(o, &controller),
                                                 [](QALHttpDevice* p) { p->deleteLater(); });
    device->_initHttpClient();
    // This device is made by hand and does not log in here, so it takes the user id the fake
    // expects.
    device->userId = fake.userId;
    start(device);
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(queue[0]->status.get(), Status::failed);
    EXPECT_EQ(stateText(0), "可用磁盘空间不足");
    EXPECT_EQ(stateText(1), "下载失败: 404");
    EXPECT_FALSE(widget->redownloadRect(0).isEmpty());

    // In another language the reason is translated and its detail kept.
    QALLanguages::installTranslations();
    qalSetTranslator([](const QString& s) { return QALTranslationStore::instance().translate(s); });
    // Language and translator are global. The guard puts them back even when an ASSERT leaves the
    // test early, so later tests still see Chinese texts.
    const auto restore = qScopeGuard([] {
        QALLanguages::applyLocale(QALLocale{"zh", "CN"});
        qalSetTranslator({});
    });
    QALLanguages::applyLocale(QALLocale{"en", "US"});
    // No new run took place: the same failed row reads differently, so the text is translated when
    // it is asked for, not when the failure is stored.
    EXPECT_EQ(stateText(0), "Not enough free disk space");
    EXPECT_EQ(stateText(1), "Download failed: 404");
}

// A run in which every transfer fails closes the dialog and its rows: one
// toast, in the user's language, says how many files and why.
TEST_F(DownloadDialog, ARunWhoseTransfersAllFailSaysSoInOneToastAsItCloses)
{
    QALLanguages::installTranslations();
    qalSetTranslator([](const QString& s) { return QALTranslationStore::instance().translate(s); });
    const auto restore = qScopeGuard([] {
        QALLanguages::applyLocale(QALLocale{"zh", "CN"});
        qalSetTranslator({});
    });
    QALLanguages::applyLocale(QALLocale{"en", "US"});
    const struct {
        const char* what;
        QStringList gone;  // names the device does not have (404)
        qint64 dropAfter;  // the connection breaks after this many bytes
        QString expected;
    } cases[] = {
        {"all missing", {"0", "1", "2"}, -1, "Files not downloaded: 3 (Download failed: 404)"},
        {"two reasons", {"0"}, 100, "Files not downloaded: 3 (Download failed: 404; %1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        widget.reset();
        // Removes the previous case's toast, so that toasts() below holds only what this case
        // brought up.
        QALOverlay::removeGroup(QALToastUtil::toastGroupKey, false);
        flush();
        closes = 0;
        for (int i = 0; i < queue.size(); ++i) {
            // Starts from the album's name each time, because the previous case may have appended
            // "_gone" to it.
            queue[i]->name = fake.albums[0].files[i].name;
            if (c.gone.contains(QString::number(i)))
                queue[i]->name += "_gone";
            queue[i]->status.set(Status::wait);
        }
        fake.dropAfterBytes = c.dropAfter;
        QALDownloadHooks h = hooks();
        h.showToast = {}; // the program's own toast
        // start() would build its own hooks with the recording showToast, so the widget is made
        // here with the changed set.
        widget = std::make_unique<QALDownLoadPhotoWidget>(904, 464, [this] { ++closes; }, httpDevice(), h, &controller);
        widget->show();
        ASSERT_TRUE(waitFinished());
        for (const auto& p : queue)
            EXPECT_EQ(p->status.get(), Status::failed);
        EXPECT_EQ(closes, 1);
        EXPECT_TRUE(errorLists.isEmpty());
        QString expected = c.expected;
        // In the second case row 0 gets a 404 and rows 1 and 2 break off after 100 bytes. That
        // makes three files but two reasons, each named once. The first case has no placeholder,
        // and arg() would warn about it.
        if (expected.contains("%1"))
            expected = expected.arg(stateText(1)); // the broken transfer's reason, as its row says it
        EXPECT_EQ(toasts(), QStringList{expected});
    }
    fake.dropAfterBytes = -1;
}

// A failure reason is no link: it is drawn in the secondary text colour.
TEST_F(DownloadDialog, AFailedRowShowsItsReasonInPlainTextNotInLinkBlue)
{
    controller.downloadList = {queue[0]};
    queue[0]->name += "_gone";
    start();
    ASSERT_TRUE(waitFinished());
    ASSERT_EQ(stateText(0), "下载失败: 404");
    QListView* list = widget->list();
    // visualRect() is in viewport coordinates, while the grabbed image begins at the row's corner.
    // The rectangles to skip are therefore shifted by the row's top left before pixels are
    // compared.
    const QRect row = list->visualRect(widget->model()->index(0, 0));
    const QImage shot = list->viewport()->grab(row).toImage().convertToFormat(QImage::Format_RGB32);
    const QRect skip[] = {widget->thumbnailRect(0).translated(-row.topLeft()),
                          widget->redownloadRect(0).translated(-row.topLeft())};
    int blue = 0, grey = 0;
    const QColor link = QALColors::link, muted = QALColors::textMuted;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            if (skip[0].contains(x, y) || skip[1].contains(x, y))
                continue;
            const QColor c = shot.pixelColor(x, y);
            // Counts a pixel as link blue by hue and by how far blue exceeds red, so that letter
            // edges blended with the background count too. Grey asks for the exact colour, which
            // only fully covered pixels have.
            blue += c.blue() - c.red() > 80 && qAbs(c.hue() - link.hue()) < 12;
            grey += c == muted;
        }
    EXPECT_EQ(blue, 0);
    EXPECT_GT(grey, 50); // the reason's letters (the rest of the row has a few such pixels)
}

// Three outcomes in one run: the first file imports, the second arrives but its import reports a
// duplicate, the third is a 404. Only the second enters the error list, and that entry is what
// keeps the dialog open until the button is clicked.
TEST_F(DownloadDialog, FailuresOfTheRunAreListedAndKeepTheDialogOpen)
{
    codes.insert(queue[1]->name, Code::repetitious);
    queue[2]->name = "20240105_130799_gone"; // the device answers 404
    start();
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(closes, 0);
    ASSERT_EQ(errorLists.size(), 1);
    EXPECT_EQ(errorHeadings, QStringList{"文件导入失败"});
    EXPECT_EQ(errorLists[0], (QList<QALImportResult>{{target(queue[1]), Code::repetitious}}));
    EXPECT_EQ(queue[1]->status.get(), Status::successful);
    EXPECT_EQ(queue[2]->status.get(), Status::failed);
    EXPECT_EQ(widget->footButton()->property("text").toString(), "导入完成");
    QTest::mouseClick(widget->footButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
}

TEST_F(DownloadDialog, StopDuringASlowTransferClosesAtOnceAndTouchesNoLaterFile)
{
    // 200 bytes at a time with 40 ms between makes about 15 pieces of the first file, some 0.6
    // seconds, which leaves time to stop it midway.
    fake.chunkSize = 200;
    fake.chunkPauseMs = 40;
    start();
    ASSERT_TRUE(waitFor([&] { return queue[0]->progress.get() > 0; }));
    EXPECT_EQ(queue[0]->status.get(), Status::downloading);
    EXPECT_EQ(stateText(0), QALDownLoadPhotoWidget::progressText(queue[0]->progress.get()));
    EXPECT_EQ(widget->footButton()->property("text").toString(), "停止");

    QTest::mouseClick(widget->footButton(), Qt::LeftButton);
    // Checked without waiting: the close comes from the click itself, before the broken-off
    // transfer has ended.
    EXPECT_EQ(closes, 1);
    EXPECT_GE(refreshes, 1);
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(queue[0]->status.get(), Status::failed);
    EXPECT_EQ(queue[1]->status.get(), Status::wait);
    EXPECT_EQ(queue[2]->status.get(), Status::wait);
    EXPECT_EQ(fake.count("/imager"), 1);
    EXPECT_TRUE(imported.isEmpty());
    // The end of the run must not close the dialog a second time.
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(shownToasts.isEmpty()); // the user stopped it: nothing to explain
}

// The widget is destroyed in mid-transfer. The entities and the hooks' targets belong to the
// fixture, so the run can still mark its file failed and refresh once after the widget is gone.
TEST_F(DownloadDialog, ClosingTheWindowStopsTheRun)
{
    fake.chunkSize = 200;
    fake.chunkPauseMs = 40;
    start();
    ASSERT_TRUE(waitFor([&] { return queue[0]->progress.get() > 0; }));
    widget.reset();
    ASSERT_TRUE(waitFor([&] { return queue[0]->status.get() == Status::failed; }));
    ASSERT_TRUE(waitFor([&] { return refreshes == 1; }));
    // Time for a next file to start, had the run gone on.
    testsupport::stillAfter(std::chrono::milliseconds(100));
    EXPECT_EQ(fake.count("/imager"), 1);
    EXPECT_EQ(queue[1]->status.get(), Status::wait);
}

// With a beat each 150 ms and an import of 520 ms, beats fall due at about 150, 300 and 450 ms.
// Three are required, and a fourth is allowed for a late timer.
TEST_F(DownloadDialog, HeartbeatsKeepTheLoginAliveOnlyWhileAFileIsImported)
{
    controller.downloadList = {queue[0]};
    heartBeatMs = 150;
    importMs = 520;
    start();
    ASSERT_TRUE(waitFor([&] { return !imported.isEmpty(); }));
    EXPECT_TRUE(widget->isHeartBeatActive());
    ASSERT_TRUE(waitFinished());
    // The last beat may still be on its way to the device when the import ends, so the count is
    // waited for, not read at once.
    ASSERT_TRUE(waitFor([&] { return fake.count("/v1/heartBeat") >= 3; }));
    const int sent = fake.count("/v1/heartBeat");
    EXPECT_LE(sent, 4);
    EXPECT_FALSE(widget->isHeartBeatActive());
    // Over two beats' time: none may come once the import ended.
    testsupport::stillAfter(std::chrono::milliseconds(400));
    EXPECT_EQ(fake.count("/v1/heartBeat"), sent);
}

// Uses open() and not start(), since the pop-up's own removal from its overlay group is what is
// checked; the fixture's widget stays null.
TEST_F(DownloadDialog, AnotherRunningImportBatchRefusesTheRunAndThePopUpCloses)
{
    busy = true;
    QALDownLoadPhotoWidget::open(httpDevice(), hooks(), &controller);
    EXPECT_EQ(QALOverlay::groupSize(QALDownLoadPhotoWidget::groupKey), 1);
    ASSERT_TRUE(waitFor([] { return QALOverlay::groupSize(QALDownLoadPhotoWidget::groupKey) == 0; }));
    EXPECT_EQ(shownToasts, QStringList{"正在导入数据，请稍后再试"});
    EXPECT_EQ(fake.count("/imager"), 0);
}

// The argument is a fraction from 0 to 1, so 0.375 reads "37.5%"; the decimal stays even when it
// is zero.
TEST(DownloadProgress, TextHasOneDecimal)
{
    EXPECT_EQ(QALDownLoadPhotoWidget::progressText(0.375), "37.5%");
    EXPECT_EQ(QALDownLoadPhotoWidget::progressText(0.0), "0.0%");
    EXPECT_EQ(QALDownLoadPhotoWidget::progressText(1.0), "100.0%");
}

} // namespace

TEST_F(DownloadDialog, RowThumbnailsAreDecodedOnceAtTheirSizeAndShown)
{
    // A large black picture, small on the wire.
    QImage large(4000, 3000, QImage::Format_Mono);
    large.fill(0);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(large.save(&buffer, "PNG"));
    for (const auto& p : queue)
        p->thumbnail = png;
    busy = true; // the run ends at once; the rows stay
    // The counter is not reset for this test, so only its growth from here is compared.
    const int before = QALThumbnailImage::decodeCount();
    start();
    ASSERT_TRUE(waitFinished());
    const QRect thumb = widget->thumbnailRect(0);
    ASSERT_FALSE(thumb.isEmpty());
    // The placeholder first; the picture once it is decoded.
    const auto shows = [&] {
        // Each call grabs the viewport and so paints the rows again. The repeated calls below
        // would raise the decode count if painting decoded the picture anew.
        return widget->list()->viewport()->grab().toImage().pixelColor(thumb.center()) == QColor(Qt::black);
    };
    ASSERT_TRUE(waitFor(shows));
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(shows());
    // One decode per row, three in all, although the rows share the same PNG bytes.
    EXPECT_EQ(QALThumbnailImage::decodeCount() - before, queue.size());
}

// A queue as long as a full card: the dialog makes no widget per file.
TEST_F(DownloadDialog, ALongQueueShowsWithoutAWidgetPerFile)
{
    QList<QALPhotoEntityPtr> many;
    for (int i = 0; i < 20000; ++i)
        many << photo(QStringLiteral("20240105_130709_%1").arg(i));
    controller.downloadList = many;
    // The refused batch ends the run at once, so none of the 20000 files is requested and only the
    // list itself is tested.
    busy = true;
    start();
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(widget->model()->rowCount(), 20000);
    // A loose bound: the few widgets of the dialog and its list fit well below it, while one
    // widget per row would give 20000.
    EXPECT_LT(widget->findChildren<QWidget*>().size(), 100);
    EXPECT_EQ(widget->model()->index(19999, 0).data().toString(), "Album 1/20240105_130709_19999");
    widget->_scrollToListPosition(19999);
    const QModelIndex last = widget->model()->index(19999, 0);
    // Waited for, because the scroll need not have taken effect when the call returns.
    ASSERT_TRUE(waitFor([&] { return widget->list()->viewport()->rect().intersects(widget->list()->visualRect(last)); }));
}
