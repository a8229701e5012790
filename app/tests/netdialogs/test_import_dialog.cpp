/*
 * Drives the network import dialog through its widgets against a fake device that serves albums,
 * files and thumbnails on the local machine. Data flows from the device list to the connect
 * button, then into the controller's albums, the album and photo grids and finally the download
 * queue; the tests read it back from the dialog, the shared controller, the overlay groups and the
 * fake's request counts. SetUp fills the fake before a dialog exists, make() builds the dialog,
 * and connectToFake() must follow wherever albums have to come over the network. The second half
 * skips the network and puts one huge album straight into the controller, then checks scrolling by
 * looking at the pixels really drawn.
 */
#include "netdialogs_fixture.h"

#include "network_device/qal_album_card.h"
#include "network_device/qal_album_card_style.h"
#include "network_device/qal_card_grid.h"
#include "network_device/qal_photo_card.h"
#include "network_device/qal_photo_card_style.h"
#include "network_device/qal_thumbnail_loader.h"
#include "setting/qal_import_data_from_network.h"
#include "utils/button/qal_elevated_button.h"
#include "utils/button/qal_icon_button.h"
#include "utils/qal_import_result.h"
#include "utils/widget/qal_input_box.h"
#include "utils/widget/qal_select_scroll_box.h"

#include "testsupport/watchdog.h"

#include <QBuffer>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <thread>

using testsupport::FakeAlbum;
using testsupport::FakeAnnouncer;
using testsupport::FakeFile;

namespace {

QByteArray png(QColor colour)
{
    // 32 by 26 has the 16:13 shape that the grid cells are checked for further down. A new QImage
    // holds uninitialised pixels, so the fill is needed for a defined colour.
    QImage image(32, 26, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Sends mouse events straight to the widget, so they are handled before tap() returns. A double
// tap follows Qt's own order: press, release, double-click, release, with no second press. Code
// that acts on a single tap therefore sees a complete one first and has to hold back until the
// double-click can no longer come.
void tap(QWidget* w, bool twice = false)
{
    const QPoint at = w->rect().center();
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        // The buttons argument is the state after the event, which is why a release passes
        // NoButton while still naming the left button as its cause.
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    if (twice) {
        send(QEvent::MouseButtonDblClick, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
    }
}

class ImportDialog : public NetDialogsTest {
public:
    // Gives the fake eight albums of three files each. File f of album a is dated January f+1,
    // 2024 at 13:07:0f, so album 0 holds 20240101_130700_0, 20240102_130701_0 and
    // 20240103_130702_0. The filter and sort tests depend on these dates lying one day apart.
    void SetUp() override
    {
        NetDialogsTest::SetUp();
        controller.clearData();
        for (int a = 0; a < 8; ++a) {
            FakeAlbum album{QString("Album %1").arg(a), {}, png(QColor::fromHsv(a * 40, 200, 200))};
            for (int f = 0; f < 3; ++f)
                album.files.append(FakeFile{QString("2024010%1_13070%2_%3").arg(f + 1).arg(f).arg(a), bytes(500),
                                            png(Qt::blue)});
            fake.albums.append(album);
        }
    }
    void TearDown() override
    {
        // The dialog goes first because it holds a pointer to the controller and callbacks that
        // use this fixture. Left to the member destructors it would outlive the imported list,
        // which is declared after it and so destroyed before it.
        dialog.reset();
        NetDialogsTest::TearDown();
    }

    // Builds options that stay on the loopback address and replace the import step by a recorder.
    // importData notes the path and reports success at once, so a test can wait on the imported
    // list instead of a real import.
    QALImportDataFromNetwork::Options options()
    {
        QALImportDataFromNetwork::Options o;
        o.udp.bindAddress = QHostAddress(QHostAddress::LocalHost);
        // Port 0 lets the system choose a free port, so parallel runs do not collide. Tests that
        // announce a device have to ask localPort() for the real number after scan().
        o.udp.port = 0;
        o.udp.windowMs = 300;
        o.http = httpOptions();
        o.download.importData = [this](const QString& path, std::function<void(QALQdatFileImportErrorCode)> done) {
            imported << path;
            done(QALQdatFileImportErrorCode::ok);
        };
        o.download.refresh = [] {};
        o.download.beginBatch = [] { return std::make_shared<int>(1); };
        o.download.freeBytes = [](const QString&) { return qint64(-1); };
        return o;
    }
    // Builds and shows a dialog on the fixture's controller, then lets pending events run so that
    // the first layout is done. The returned pointer is still owned by the fixture and dies with
    // the next make(), reset() or TearDown.
    QALImportDataFromNetwork* make()
    {
        // make_unique finishes the new dialog before the assignment destroys the old one. Closing
        // a dialog can store its folder setting, so a test that cares about the setting resets the
        // old dialog itself first.
        dialog = std::make_unique<QALImportDataFromNetwork>(options(), &controller);
        dialog->show();
        flush();
        return dialog.get();
    }
    // Connects to the fake as the only listed device. True means that the attempt has ended, not
    // that it worked: a toast also satisfies the first wait, so callers go on to check the albums.
    // The second wait lets the loading overlay go, so that it does not cover or outlast what the
    // test does next.
    bool connectToFake()
    {
        controller.devices.set({QALUdpData{"SN1", "QAL7300", "127.0.0.1"}});
        controller.currentDevice.set(controller.devices.get().first());
        dialog->connectDevice();
        return waitFor([this] { return !controller.albums.get().isEmpty() || !toasts().isEmpty(); }) &&
               waitFor([] { return !QALOverlay::hasGroup(QALToastUtil::loadingGroupKey); });
    }
    // Collects the album tiles that exist at this moment. The grid returns null for a cell whose
    // tile is not made, and the cast drops it, so the list can be shorter than count() and its
    // positions match album numbers only when no tile is missing.
    QList<QALAlbumCard*> albumCards() const
    {
        QList<QALAlbumCard*> out;
        for (int i = 0; i < dialog->albumGrid()->count(); ++i)
            if (auto* c = qobject_cast<QALAlbumCard*>(dialog->albumGrid()->tile(i)))
                out << c;
        return out;
    }
    static QStringList names(const QList<QALPhotoEntityPtr>& list)
    {
        QStringList out;
        for (const auto& p : list)
            out << p->name;
        return out;
    }

    std::unique_ptr<QALImportDataFromNetwork> dialog;
    QStringList imported;
};

// Runs three settings through a fresh dialog: empty, a folder that does not exist, and one that
// does. The first two must end as the default folder, in the field as well as in the stored
// setting, and the folder must exist on disk afterwards.
TEST_F(ImportDialog, TheSaveFolderFallsBackToTheDefaultFolder)
{
    const QString existing = dir.file("mine");
    QDir().mkpath(existing);
    const struct {
        QString setting;
        QString expected;
    } cases[] = {{QString(), defaultNetworkDirPath()},
                 {dir.file("gone"), defaultNetworkDirPath()},
                 {existing, existing}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.toStdString());
        // Stored before make(), because the dialog takes the folder up while it is being built.
        QALConfig::networkLocalPath().set(c.setting);
        make();
        EXPECT_EQ(dialog->saveField()->text(), c.expected);
        EXPECT_EQ(QALConfig::networkLocalPath().get(), c.expected);
        EXPECT_TRUE(QFileInfo(c.expected).isDir());
        // Closed before the next setting is stored. Otherwise the old dialog, destroyed only after
        // the new one is built, could write the default folder over the third case's existing one.
        dialog.reset();
    }
}

TEST_F(ImportDialog, ClosingKeepsTheTypedFolderOnlyWhenItExists)
{
    make();
    const QString before = QALConfig::networkLocalPath().get();
    // This folder is never created, so closing has to leave the stored setting as it was.
    dialog->saveField()->setText(dir.file("not there"));
    dialog.reset();
    EXPECT_EQ(QALConfig::networkLocalPath().get(), before);
    make();
    const QString other = dir.file("other");
    QDir().mkpath(other);
    dialog->saveField()->setText(other);
    dialog.reset();
    EXPECT_EQ(QALConfig::networkLocalPath().get(), other);
}

TEST_F(ImportDialog, ScanningFindsTheAnnouncedDeviceAndEnablesConnect)
{
    make();
    const auto opacity = [this] {
        auto* e = qobject_cast<QGraphicsOpacityEffect*>(dialog->connectButton()->graphicsEffect());
        // A button without an effect counts as fully opaque, so the check after the scan holds
        // whether the effect is set to 1.0 or removed.
        return e ? e->opacity() : 1.0;
    };
    EXPECT_FALSE(dialog->connectButton()->isEnabled());
    EXPECT_DOUBLE_EQ(opacity(), 0.2);

    bool ended = false;
    QObject::connect(dialog->udpListen(), &QALUdpListen::finished, [&] { ended = true; });
    dialog->scan();
    // Made after scan(), since the port was asked for as 0 and its real number is known only once
    // the socket is bound. Both announcements must then arrive inside the 300 ms window.
    FakeAnnouncer announcer(dialog->udpListen()->localPort());
    ASSERT_TRUE(announcer.announce("SN1"));
    ASSERT_TRUE(announcer.announce("SN2"));
    ASSERT_TRUE(waitFor([&] { return ended; }));
    EXPECT_EQ(controller.devices.get().size(), 2);
    // The first device heard becomes the chosen one, and the entry's text is the device type, a
    // dash and the id.
    EXPECT_EQ(dialog->deviceBox()->currentItem(), "QAL7300-SN1");
    EXPECT_EQ(dialog->deviceBox()->items(), (QStringList{"QAL7300-SN1", "QAL7300-SN2"}));
    EXPECT_TRUE(dialog->connectButton()->isEnabled());
    EXPECT_DOUBLE_EQ(opacity(), 1.0);

    // A second search that hears nothing keeps the chosen device.
    ended = false;
    dialog->scan();
    ASSERT_TRUE(waitFor([&] { return ended; }));
    EXPECT_TRUE(controller.devices.get().isEmpty());
    EXPECT_EQ(dialog->deviceBox()->currentItem(), "QAL7300-SN1");
    EXPECT_TRUE(dialog->connectButton()->isEnabled());
}

// The chooser follows the device list a few times a second; a device heard
// as the search runs out is still listed, and can be connected to, once the
// search has ended.
TEST_F(ImportDialog, ADeviceHeardAsTheSearchRunsOutIsListedWhenItEnds)
{
    testsupport::Stopwatch sinceScan;
    // Taken ahead of the dialog's own watcher: the device is heard just as
    // the window runs out, before the chooser has heard of it.
    const QALSubscription late = controller.devices.watch([&](const QList<QALUdpData>& list) {
        // Blocks the window thread until the search time is used up. A device heard 40 ms in
        // leaves 260 ms, so the thread is held for 261 and the end of the search is already due
        // when it runs again. The empty list is let through because it announces no device, and
        // with nothing left of the window there is nothing to wait out.
        const qint64 left = options().udp.windowMs - sinceScan.ms();
        if (!list.isEmpty() && left >= 0)
            testsupport::holdWindowThread(std::chrono::milliseconds(left + 1));
    });
    make();
    QStringList shownAtEnd;
    bool connectAtEnd = false;
    // Copies the chooser's state inside the signal itself; read after the wait, it could already
    // include a later refresh. This is connected before the spy, and Qt calls slots in connection
    // order, so the copies are filled by the time the spy counts the signal.
    QObject::connect(dialog->udpListen(), &QALUdpListen::finished, [&] {
        shownAtEnd = dialog->deviceBox()->items();
        connectAtEnd = dialog->connectButton()->isEnabled();
    });
    QSignalSpy finished(dialog->udpListen(), &QALUdpListen::finished);
    dialog->scan();
    // Started after scan(), so the clock can only run behind the search. The time left then comes
    // out slightly long, and the hold ends after the window rather than just before it.
    sinceScan.start();
    FakeAnnouncer announcer(dialog->udpListen()->localPort());
    ASSERT_TRUE(announcer.announce("SN1"));
    ASSERT_TRUE(testsupport::waitForSignal(finished));
    ASSERT_EQ(controller.devices.get().size(), 1);
    EXPECT_EQ(shownAtEnd, QStringList{"QAL7300-SN1"});
    EXPECT_TRUE(connectAtEnd);
}

TEST_F(ImportDialog, ConnectListsTheAlbumsOrSaysItFailed)
{
    make();
    ASSERT_TRUE(connectToFake());
    EXPECT_EQ(controller.albums.get().size(), 8);
    EXPECT_EQ(dialog->albumGrid()->count(), 8);
    EXPECT_TRUE(toasts().isEmpty());

    // With another password on the fake the same device refuses the connection. The eight albums
    // already listed must survive the failed attempt.
    fake.password = "another";
    dialog->connectDevice();
    ASSERT_TRUE(waitFor([] { return !toasts().isEmpty(); }));
    EXPECT_EQ(toasts(), QStringList{"连接失败"});
    EXPECT_EQ(controller.albums.get().size(), 8);
    // Lets the loading overlay close before the fixture is torn down.
    ASSERT_TRUE(waitFor([] { return !QALOverlay::hasGroup(QALToastUtil::loadingGroupKey); }));
}

TEST_F(ImportDialog, ChoosingAnotherDeviceEmptiesTheAlbums)
{
    make();
    ASSERT_TRUE(connectToFake());
    // Both devices share one address, so only the id tells them apart.
    controller.devices.set({QALUdpData{"SN1", "QAL7300", "127.0.0.1"}, QALUdpData{"SN2", "QAL7300", "127.0.0.1"}});
    ASSERT_TRUE(waitFor([this] { return dialog->deviceBox()->items().size() == 2; })); // as the user sees it
    // Choosing the device that is already current must keep its albums; only a real change empties
    // them.
    dialog->chooseDevice(0);
    EXPECT_EQ(controller.albums.get().size(), 8);
    dialog->chooseDevice(1);
    EXPECT_TRUE(controller.albums.get().isEmpty());
    EXPECT_EQ(controller.currentDevice.get()->deviceId, "SN2");
    EXPECT_EQ(dialog->albumGrid()->count(), 0);
}

// Covers both sources of the queue: in the album view the visible files of ticked albums, in an
// open album its own ticked files. It then follows one file through the import to the path it is
// saved under.
TEST_F(ImportDialog, TheQueueIsTheVisibleFilesOfTickedAlbumsOrTheTickedFilesOfTheOpenAlbum)
{
    make();
    ASSERT_TRUE(connectToFake());
    const auto& albums = controller.albums.get();
    // Album 0 ticked with a filter that hides its third file; album 1 not ticked.
    albums[0]->isSelected.set(true);
    // The dates cover January 1 and 2, which hides the file of January 3 and leaves two. The time
    // bounds are separate values whose date part is just 1970-01-01; here they span the whole day.
    controller.filterStartDate.set(QDateTime(QDate(2024, 1, 1), QTime()));
    controller.filterEndDate.set(QDateTime(QDate(2024, 1, 2), QTime()));
    controller.filterStartTime.set(QDateTime(QDate(1970, 1, 1), QTime(0, 0)));
    controller.filterEndTime.set(QDateTime(QDate(1970, 1, 1), QTime(23, 59, 59)));
    albums[0]->updateFilterWithTime(controller);
    ASSERT_EQ(albums[0]->showPhotos.get().size(), 2);
    // A ticked file in an unticked album must not reach the queue while the album view is showing.
    albums[1]->photos[0]->isSelected.set(true);
    EXPECT_EQ(dialog->collectDownloads(), albums[0]->showPhotos.get());

    // In the open album only its ticked visible files count.
    controller.currentAlbum = albums[1];
    controller.isAlbumView.set(false);
    EXPECT_EQ(dialog->collectDownloads(), QList<QALPhotoEntityPtr>{albums[1]->photos[0]});
    // Queued again, a file starts from waiting.
    albums[1]->photos[0]->status.set(QALPhotoDownLoadStatus::successful);
    QList<QALPhotoDownLoadStatus> seen;
    auto watch = albums[1]->photos[0]->status.watch([&](const QALPhotoDownLoadStatus& s) { seen << s; });

    // An empty folder field must be replaced by the default folder, in the field and in the
    // setting, before anything is saved.
    dialog->saveField()->setText(QString());
    dialog->importSelected();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first(), QALPhotoDownLoadStatus::wait);
    EXPECT_EQ(dialog->saveField()->text(), defaultNetworkDirPath());
    EXPECT_EQ(QALConfig::networkLocalPath().get(), defaultNetworkDirPath());
    EXPECT_EQ(controller.downloadList, QList<QALPhotoEntityPtr>{albums[1]->photos[0]});
    EXPECT_EQ(QALOverlay::groupSize(QALDownLoadPhotoWidget::groupKey), 1);
    ASSERT_TRUE(waitFor([&] { return imported.size() == 1; }));
    // Files are saved under the chosen folder in one directory named after the device, type and
    // id, and below it one named after the album.
    EXPECT_TRUE(imported[0].startsWith(defaultNetworkDirPath() + "/QAL7300-SN1/Album 1/"));

    // Nothing ticked: nothing is queued and nothing opens.
    QALOverlay::removeGroup(QALDownLoadPhotoWidget::groupKey, false);
    albums[1]->photos[0]->isSelected.set(false);
    dialog->importSelected();
    EXPECT_EQ(QALOverlay::groupSize(QALDownLoadPhotoWidget::groupKey), 0);
}

TEST_F(ImportDialog, AnUncreatableSaveFolderFallsBackToTheDefault)
{
    make();
    ASSERT_TRUE(connectToFake());
    controller.albums.get()[2]->isSelected.set(true);
    testsupport::writeFile(dir.file("file"), "x");
    // A directory cannot be made below a regular file, so creation fails whatever rights the test
    // runs with.
    dialog->saveField()->setText(dir.file("file") + "/below");
    dialog->importSelected();
    EXPECT_EQ(toasts(), QStringList{"路径创建失败, 使用默认路径"});
    EXPECT_EQ(QALConfig::networkLocalPath().get(), defaultNetworkDirPath());
    // The import carries on in the default folder: all three files of the ticked album are queued.
    EXPECT_EQ(controller.downloadList.size(), 3);
}

TEST_F(ImportDialog, AlbumSelectAllFollowsTheTilesAndTicksEverything)
{
    make();
    // With no albums there is no unticked one, so the box counts as ticked.
    EXPECT_TRUE(dialog->albumView()->showsAllSelected()); // no albums
    ASSERT_TRUE(connectToFake());
    flush();
    const auto cards = albumCards();
    ASSERT_EQ(cards.size(), 8);
    EXPECT_FALSE(dialog->albumView()->showsAllSelected());
    for (QALAlbumCard* c : cards)
        tap(c);
    // An album tile acts on a single tap only after the double-click time has passed, so the ticks
    // arrive later and have to be waited for.
    ASSERT_TRUE(waitFor([&] { return dialog->albumView()->showsAllSelected(); }));
    EXPECT_EQ(dialog->albumView()->selectAllButton()->currentImage(), "images/checkedBox.png");
    // With all eight ticked, one click on the box takes every tick away and puts the empty box
    // back.
    QTest::mouseClick(dialog->albumView()->selectAllButton(), Qt::LeftButton);
    for (const auto& a : controller.albums.get())
        EXPECT_FALSE(a->isSelected.get());
    EXPECT_EQ(dialog->albumView()->selectAllButton()->currentImage(), "images/uncheckedBoxWhite.png");
}

TEST_F(ImportDialog, ADoubleTapOpensTheAlbumAndTheTitleGoesBack)
{
    make();
    ASSERT_TRUE(connectToFake());
    flush();
    // value() gives null instead of failing when fewer than four tiles were made, and the next
    // line reports that.
    QALAlbumCard* card = albumCards().value(3);
    ASSERT_NE(card, nullptr);
    tap(card, true);
    ASSERT_TRUE(waitFor([&] { return !controller.isAlbumView.get(); }));
    // The single tap's timer must have had its time: a tick after it would
    // be a single tap read into the double one.
    testsupport::stillAfter(std::chrono::milliseconds(QApplication::doubleClickInterval() + 50));
    EXPECT_FALSE(card->album()->isSelected.get());
    EXPECT_EQ(controller.currentAlbum, card->album());
    ASSERT_NE(dialog->photoView(), nullptr);
    EXPECT_TRUE(dialog->photoView()->isVisible());
    // The album view is hidden, not destroyed, while an album is open, so the card remains usable
    // above. Going back shows it again and drops the photo view, which is null from then on.
    EXPECT_FALSE(dialog->albumView()->isVisible());
    EXPECT_EQ(dialog->photoView()->title()->sourceText(), "> Album 3");
    flush();
    EXPECT_EQ(dialog->photoGrid()->count(), 3);

    tap(dialog->photoView()->title());
    EXPECT_TRUE(controller.isAlbumView.get());
    EXPECT_TRUE(dialog->albumView()->isVisible());
    EXPECT_EQ(dialog->photoView(), nullptr);
}

TEST_F(ImportDialog, TheTimeFilterAndTheSortOrderShapeThePhotoGrid)
{
    make();
    ASSERT_TRUE(connectToFake());
    QALAlbumEntityPtr album = controller.albums.get()[0];
    album->isSelected.set(true);
    // The card is a temporary that is gone at the end of this statement, so the opened view must
    // not depend on it.
    QALAlbumCard(album, dialog->thumbnails(), &controller).open();
    flush();
    QALPhotoCardStyle* view = dialog->photoView();
    ASSERT_NE(view, nullptr);
    const QDateTime midnight(QDate(1970, 1, 1), QTime(0, 0));
    const QDateTime late(QDate(1970, 1, 1), QTime(23, 59, 59));
    // The file of January 3 at 13:07:02 lies after midnight of the end date and still passes: both
    // end days count in full, and the time bounds apply to the time of day. Two of the three files
    // remain.
    view->confirm(QDateTime(QDate(2024, 1, 2), QTime()), QDateTime(QDate(2024, 1, 3), QTime()), midnight, late);
    EXPECT_EQ(dialog->photoGrid()->count(), 2);
    view->sort(true);
    EXPECT_EQ(names(album->showPhotos.get()), (QStringList{"20240102_130701_0", "20240103_130702_0"}));
    view->sort(false);
    EXPECT_EQ(names(album->showPhotos.get()), (QStringList{"20240103_130702_0", "20240102_130701_0"}));

    // A range with nothing in it: an empty grid whose box is ticked and does nothing.
    view->confirm(QDateTime(QDate(2020, 1, 1), QTime()), QDateTime(QDate(2020, 1, 1), QTime()), midnight, late);
    EXPECT_EQ(dialog->photoGrid()->count(), 0);
    EXPECT_TRUE(view->showsAllSelected());
    // The album itself is ticked, yet none of its files is; clicking the box over an empty grid
    // must not tick the hidden ones either.
    view->icon(0)->click();
    for (const auto& p : album->photos)
        EXPECT_FALSE(p->isSelected.get());
    // Lifting the filter brings back all three files but must keep the chosen order, so the latest
    // date still comes first.
    view->cancelDateFiler();
    EXPECT_EQ(dialog->photoGrid()->count(), 3);
    EXPECT_EQ(names(album->showPhotos.get()).first(), "20240103_130702_0"); // still in reverse order
    view->icon(0)->click();
    EXPECT_TRUE(view->showsAllSelected());

    // The picker opens with the range last confirmed.
    view->_showDateTimePicker();
    EXPECT_EQ(QALOverlay::groupSize(QALPhotoCardStyle::pickerGroupKey), 1);
    EXPECT_EQ(controller.filterStartDate.get().date(), QDate(2020, 1, 1));
    QALOverlay::removeGroup(QALPhotoCardStyle::pickerGroupKey, false);
}

TEST_F(ImportDialog, ThumbnailsAreFetchedOncePerEntityAFewAtATime)
{
    make();
    ASSERT_TRUE(connectToFake());
    // Slows the answers only after connecting, so that the first requests are still open when
    // running() is read and the loader is seen at its limit.
    fake.headerDelayMs = 200;
    flush();
    ASSERT_TRUE(waitFor([&] { return dialog->thumbnails()->running() > 0; }));
    EXPECT_EQ(dialog->thumbnails()->running(), QALThumbnailLoader::kAtOnce);
    // Eight requests for eight albums: each is asked for once, and the loader has come to rest.
    ASSERT_TRUE(waitFor([&] { return fake.count("/v1/albumThumbnails") == 8 && dialog->thumbnails()->running() == 0; }));
    for (const auto& a : controller.albums.get())
        EXPECT_TRUE(a->thumbnail.has_value());

    // Ticking rebuilds the picture but asks nothing again.
    fake.headerDelayMs = 0;
    for (QALAlbumCard* c : albumCards())
        c->album()->isSelected.set(true);
    flush();
    // Time for a request that must not be made.
    testsupport::stillAfter(std::chrono::milliseconds(100));
    EXPECT_EQ(fake.count("/v1/albumThumbnails"), 8);

    // A failed file thumbnail shows the default picture and is asked again
    // at the next build only.
    fake.statusOverride.insert("/v1/photoThumbnails", 404);
    QALAlbumCard(controller.albums.get()[0], dialog->thumbnails(), &controller).open();
    flush();
    ASSERT_TRUE(waitFor([&] { return fake.count("/v1/photoThumbnails") == 3 && dialog->thumbnails()->running() == 0; }));
    auto* card = qobject_cast<QALPhotoCard*>(dialog->photoGrid()->tile(0));
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->photo()->thumbnail.has_value());
    EXPECT_EQ(card->placeholderImage(), "images/default_photo.png");
    fake.statusOverride.clear();
    // A photo tile is ticked at once, without the wait of an album tile. The tick rebuilds this
    // one tile, which asks again: three failed requests and one that succeeds make four.
    tap(card);
    EXPECT_TRUE(card->photo()->isSelected.get());
    ASSERT_TRUE(waitFor([&] { return card->photo()->thumbnail.has_value(); }));
    EXPECT_EQ(fake.count("/v1/photoThumbnails"), 4);
}

TEST_F(ImportDialog, TilesAreMadeAsTheyScrollIntoView)
{
    // Replaces the eight albums of SetUp before the dialog connects, so that the list is long
    // enough to scroll.
    fake.albums.clear();
    for (int a = 0; a < 60; ++a)
        fake.albums.append(FakeAlbum{QString("A%1").arg(a, 2, 10, QChar('0')), {FakeFile{"20240101_130700_1", "x", {}}}, {}});
    make();
    ASSERT_TRUE(connectToFake());
    flush();
    QALCardGrid* grid = dialog->albumGrid();
    ASSERT_EQ(grid->count(), 60);
    const int first = grid->madeTiles();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 60);
    // Only tiles that were made ask for a thumbnail, so the request count has to equal the number
    // of tiles.
    ASSERT_TRUE(waitFor([&] { return fake.count("/v1/albumThumbnails") == first; }));
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    flush();
    ASSERT_NE(grid->tile(59), nullptr);
    EXPECT_EQ(grid->tile(59)->objectName(), "QALAlbumCard");
    // The tiles far above went, and come back with the view.
    EXPECT_EQ(grid->tile(0), nullptr);
    // Bounds the tiles held after the jump; keeping everything ever made while scrolling would
    // break the point of making them on demand.
    EXPECT_LE(grid->madeTiles(), 3 * first);
    grid->verticalScrollBar()->setValue(0);
    flush();
    ASSERT_NE(grid->tile(0), nullptr);
    EXPECT_EQ(grid->tile(59), nullptr);
    // Cell 6 is the first of the second row. QRect's right() is the last pixel inside, hence the
    // extra 1: a cell from 14 to 113 followed by one at 128 gives 128 - 113 - 1 = 14. The
    // tolerance of 1 allows for cell sizes rounded to whole pixels.
    const QRect a = grid->cellRect(0), b = grid->cellRect(1), c = grid->cellRect(6);
    EXPECT_EQ(a.topLeft(), QPoint(14, 14));
    EXPECT_NEAR(b.left() - a.right() - 1, 14, 1);
    EXPECT_NEAR(c.top() - a.bottom() - 1, 14, 1);
    EXPECT_NEAR(double(a.width()) / a.height(), 16.0 / 13.0, 0.02);
}

TEST_F(ImportDialog, OpenShowsTheDialogOverAClearedController)
{
    // A device listed beforehand makes the empty list after open() proof of the clearing. This is
    // the controller that to() returns, and the dialog is not the one held by the fixture.
    QALNetworkController::to()->devices.set({QALUdpData{"X", "QAL7300", "127.0.0.1"}});
    QALImportDataFromNetwork* shown = QALImportDataFromNetwork::open(options());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(QALNetworkController::to()->devices.get().isEmpty());
    EXPECT_EQ(QALOverlay::groupSize(QALImportDataFromNetwork::groupKey), 1);
    flush();
    EXPECT_GE(shown->width(), 904);
}

} // namespace

namespace {

// A large album opened straight in the controller, as a device would list it.
class BigAlbum : public ImportDialog {
public:
    // Lists count files under one album without any request, then builds the dialog and opens the
    // album. The controller is filled before make(), so the dialog finds the album there from the
    // start. Both photos and showPhotos are set because no filter runs here to derive the visible
    // list from the full one.
    QALAlbumEntityPtr open(int count)
    {
        auto album = std::make_shared<QALAlbumEntity>();
        album->name = QStringLiteral("Big");
        QList<QALPhotoEntityPtr> photos;
        photos.reserve(count);
        {
            // The test's own making of the device's list, however long it
            // takes on a busy machine, is no held window.
            const testsupport::WatchdogPause own;
            for (int i = 0; i < count; ++i) {
                auto p = std::make_shared<QALPhotoEntity>();
                p->album = album->name;
                // Six digits with leading zeros keep the names distinct and in index order up to
                // 195,000 files.
                p->name = QStringLiteral("20240101_130700_%1").arg(i, 6, 10, QChar('0'));
                photos.append(p);
            }
        }
        album->photos = photos;
        album->showPhotos.set(photos);
        controller.albums.set({album});
        make();
        QALAlbumCard(album, dialog->thumbnails(), &controller).open();
        flush();
        return album;
    }
};

// The handle of a vertical bar, where the bar's own style puts it.
QRect handleRect(QScrollBar* bar)
{
    // Filled in by hand because QScrollBar's own initStyleOption() is protected. The range, page
    // step and position decide the handle's size and place, so a value left out here would put the
    // press beside the handle.
    QStyleOptionSlider o;
    o.initFrom(bar);
    o.subControls = QStyle::SC_All;
    o.activeSubControls = QStyle::SC_None;
    o.orientation = Qt::Vertical;
    o.minimum = bar->minimum();
    o.maximum = bar->maximum();
    o.sliderPosition = bar->sliderPosition();
    o.sliderValue = bar->value();
    o.singleStep = bar->singleStep();
    o.pageStep = bar->pageStep();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSlider, bar);
}

// Drags the handle as a user does: press on it, one move, release.
void dragHandle(QScrollBar* bar, double fraction)
{
    const QRect handle = handleRect(bar);
    const QPoint from = handle.center();
    // The way the handle can move, taking the groove to be the whole bar. With a bar of 600 and a
    // handle of 40 it is 560, so a fraction of 0.1 aims at 20 + 56 = 76. The press is on the
    // handle's centre, so the target is a centre as well. Fractions above 1 point past the end,
    // where the bar stops at its maximum.
    const int travel = bar->height() - handle.height();
    const QPoint to(from.x(), handle.height() / 2 + qRound(fraction * travel));
    const auto send = [bar](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, bar->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(bar, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    NetDialogsTest::flush();
}

// The cells wholly in view whose place in the grab shows no tile: the
// tile's grey box (or its picture) covers most of a drawn cell.
QList<int> blankCellsInView(QALCardGrid* grid, int* inView)
{
    // As on screen: the window under the view paints white where no tile is.
    QWidget* viewport = grid->viewport();
    // The grab covers just the viewport's area, so picture and viewport coordinates agree as long
    // as one logical pixel is one image pixel. RGB32 makes each pixel opaque, which lets the exact
    // comparison with white below work.
    const QImage shot = viewport->window()
                            ->grab(QRect(viewport->mapTo(viewport->window(), QPoint()), viewport->size()))
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    const int top = grid->verticalScrollBar()->value();
    const QRect view = grid->viewport()->rect();
    QList<int> blank;
    *inView = 0;
    // From a row surely above the view: the step read off two cells is rounded.
    const int rowStep = qMax(1, grid->cellRect(QALCardGrid::kColumns).top() - grid->cellRect(0).top());
    // Dividing by a step one too large can only land too high up, which costs a few extra cells
    // but skips none. With a true step of 100.6 read as 100, a view at row 10,000 has top
    // 1,006,000; dividing by 101 gives 9,960, whereas 100 would give 10,060 and miss the view.
    const int firstRow = qMax(0, top / (rowStep + 1) - 1);
    for (int i = firstRow * QALCardGrid::kColumns; i < grid->count(); ++i) {
        // cellRect() is in content coordinates; shifting by the scroll value gives the place in
        // the view. Cells cut by an edge are skipped, and the first cell below the view ends the
        // loop.
        const QRect cell = grid->cellRect(i).translated(0, -top);
        if (cell.top() > view.bottom())
            break;
        if (!view.contains(cell))
            continue;
        ++*inView;
        int drawn = 0;
        for (int y = cell.top(); y <= cell.bottom(); y += 4)
            for (int x = cell.left(); x <= cell.right(); x += 4)
                drawn += shot.pixel(x, y) != qRgb(255, 255, 255);
        // The number of points the loops visit, rounded up on both sides. A cell of 130 by 104 has
        // 33 by 26, or 858 points, and counts as blank with fewer than 429 of them drawn.
        const int samples = ((cell.height() + 3) / 4) * ((cell.width() + 3) / 4);
        if (drawn * 2 < samples)
            blank << i;
    }
    return blank;
}

// A macro rather than a function, so that a failure is reported at the line of the test using it.
// The first check fills inView; the second is needed because a view without a whole cell would
// otherwise pass with an empty list.
#define EXPECT_TILES_IN_VIEW(grid)                                                                                  \
    do {                                                                                                            \
        int inView = 0;                                                                                             \
        EXPECT_EQ(blankCellsInView(grid, &inView), QList<int>()) << "at " << (grid)->verticalScrollBar()->value();  \
        EXPECT_GT(inView, 0) << "at " << (grid)->verticalScrollBar()->value();                                      \
    } while (false)

TEST_F(BigAlbum, TilesShowWhereverTheBarTheWheelAndTheKeysScroll)
{
    // One album of ordinary length and one of 195,000 files, so that the same steps also run where
    // positions are very large and the handle moves thousands of rows per drag.
    for (const int count : {2000, 195000}) {
        SCOPED_TRACE(count);
        open(count);
        QALCardGrid* grid = dialog->photoGrid();
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->count(), count);
        QScrollBar* bar = grid->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        EXPECT_TILES_IN_VIEW(grid);

        dragHandle(bar, 0.1);
        EXPECT_NEAR(bar->value(), bar->maximum() * 0.1, bar->maximum() * 0.02);
        EXPECT_TILES_IN_VIEW(grid);

        dragHandle(bar, 1.5); // past the end of the groove
        EXPECT_EQ(bar->value(), bar->maximum());
        EXPECT_TILES_IN_VIEW(grid);
        EXPECT_NE(grid->tile(count - 1), nullptr);

        // Three notches of the wheel up, over a tile.
        const QPoint at = grid->viewport()->rect().center();
        const int beforeWheel = bar->value();
        // A notch is 120 units of angle, and a positive y turns the view up. The pixel delta is
        // left null, so the angle is what counts.
        QWheelEvent wheel(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 3 * 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid->viewport(), &wheel);
        flush();
        EXPECT_LT(bar->value(), beforeWheel);
        EXPECT_TILES_IN_VIEW(grid);

        // From the middle there is room both ways. A page and a line down, then two pages up, end
        // above the starting point by a page less a line.
        dragHandle(bar, 0.5);
        const int beforeKeys = bar->value();
        QTest::keyClick(grid, Qt::Key_PageDown);
        QTest::keyClick(grid, Qt::Key_Down);
        flush();
        EXPECT_GT(bar->value(), beforeKeys);
        EXPECT_TILES_IN_VIEW(grid);
        QTest::keyClick(grid, Qt::Key_PageUp);
        QTest::keyClick(grid, Qt::Key_PageUp);
        flush();
        EXPECT_LT(bar->value(), beforeKeys);
        EXPECT_TILES_IN_VIEW(grid);
        // A long album keeps a few screens of tiles, not all of them.
        EXPECT_LT(grid->madeTiles(), 200);
        // Closes this dialog before the next pass replaces the controller's albums under it.
        dialog.reset();
        flush();
    }
}

// The first photo any part of which shows at the top of the view.
int firstInView(QALCardGrid* grid)
{
    const int top = grid->verticalScrollBar()->value();
    // From a row surely above it: the step read off two cells is rounded.
    const int rowStep = qMax(1, grid->cellRect(QALCardGrid::kColumns).top() - grid->cellRect(0).top());
    // Steps a row at a time, so the result is always the first cell of a row. A row counts while
    // its bottom edge is at or below the top of the view; a grid without cells gives -1.
    for (int i = qMax(0, top / (rowStep + 1) - 2) * QALCardGrid::kColumns; i < grid->count(); i += QALCardGrid::kColumns)
        if (grid->cellRect(i).bottom() >= top)
            return i;
    return -1;
}

TEST_F(BigAlbum, AResizeKeepsTheFirstPhotoInView)
{
    open(195000);
    QALCardGrid* grid = dialog->photoGrid();
    QScrollBar* bar = grid->verticalScrollBar();
    // Half way down the cells of row 16,000.
    const int first = 16000 * QALCardGrid::kColumns;
    // Aiming at the middle of the cells leaves half a cell of room on each side, so rounding in
    // the resizes below cannot by itself tip the view into a neighbouring row.
    bar->setValue(grid->cellRect(first).center().y());
    flush();
    ASSERT_EQ(firstInView(grid), first);
    const QSize start = dialog->size();
    // A new width changes the cell size and with it the offset of row 16,000, so the scroll value
    // has to move to keep the photo. The sizes go wider, narrower and lower, and end at the start
    // size, so that drift over several steps would show too.
    for (const QSize size : {QSize(1600, 1000), QSize(4000, 1400), QSize(start.width(), 500), QSize(1000, 700), start}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        dialog->resize(size);
        flush();
        EXPECT_EQ(firstInView(grid), first);
        ASSERT_NE(grid->tile(first), nullptr);
        EXPECT_TRUE(grid->tile(first)->geometry().intersects(grid->viewport()->rect()));
        EXPECT_TILES_IN_VIEW(grid);
    }
    // Back at the top, a resize keeps the top.
    bar->setValue(0);
    flush();
    dialog->resize(1600, 1000);
    flush();
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(BigAlbum, TheLastRowsOfAWideFullScreenGridAreReached)
{
    // Taller than the tallest widget Qt makes: 32,500 rows of big cells.
    open(195000);
    dialog->resize(4000, 1000);
    flush();
    QALCardGrid* grid = dialog->photoGrid();
    // 16,777,215 is Qt's largest widget size. Over 32,500 rows that takes a row step of more than
    // 516 pixels, which is why the dialog is made so wide.
    ASSERT_GT(grid->contentHeight(), 16777215);
    dragHandle(grid->verticalScrollBar(), 1.5);
    EXPECT_EQ(grid->verticalScrollBar()->value(), grid->verticalScrollBar()->maximum());
    EXPECT_TILES_IN_VIEW(grid);
    ASSERT_NE(grid->tile(194999), nullptr);
    // At the very end one gap, and no more, stays below the last tile. With a view 900 high and a
    // gap of 14 the tile's last pixel row is 885: 885 + 1 + 14 = 900.
    EXPECT_EQ(grid->tile(194999)->geometry().bottom() + 1 + QALCardGrid::kGap, grid->viewport()->height());
}

} // namespace
