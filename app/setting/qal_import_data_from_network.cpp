/*
 * Builds and runs a dialog that finds devices on the network, connects to one, shows its albums
 * and photos, and queues the chosen ones for download. The device list, the current device, the
 * albums and the view mode live in the network controller, and watches on it drive refreshDevices
 * and refreshView. A click therefore changes the controller, and the change comes back as a
 * redraw. Discovery fills the device list, connectDevice fetches the albums of the chosen device,
 * and importSelected collects the selection and opens the download dialog. The save folder is kept
 * in the configuration between openings.
 */
#include "setting/qal_import_data_from_network.h"

#include "cfg/qal_config.h"
#include "network_device/qal_album_card.h"
#include "network_device/qal_album_card_style.h"
#include "network_device/qal_card_grid.h"
#include "network_device/qal_network_controller.h"
#include "network_device/qal_photo_card.h"
#include "network_device/qal_photo_card_style.h"
#include "network_device/qal_thumbnail_loader.h"
#include "utils/button/qal_elevated_button.h"
#include "utils/button/qal_icon_button.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/modal_window/qal_modal_win_widget.h"
#include "utils/qal_constant.h"
#include "utils/qal_functions.h"
#include "utils/qal_logger.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_input_box.h"
#include "utils/widget/qal_select_scroll_box.h"
#include "utils/widget/qal_text.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

const QString QALImportDataFromNetwork::groupKey = QStringLiteral("QALImportDataFromNetwork");

namespace {

constexpr int kMargin = 16;
constexpr int kGap = 12;
// The least width of the three buttons; a longer text widens all of them.
constexpr int kButtonWidth = 88;
// The chooser shows a change of the device list this late at most.
constexpr int kDeviceRefreshMs = 100;
// However long a refresh took, the list is followed at least this often.
constexpr int kDeviceRefreshMaxMs = 1000;

// False for an empty path, a missing one and one that names a file, so callers need no tests of
// their own.
bool isFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

// With autoWidth each button first takes the width its own text needs; the constructor reads those
// widths and then fixes them.
QALElevatedButton* button(const QString& text, std::function<void()> tap, QWidget* parent, bool primary = false)
{
    QALElevatedButton::Options o;
    o.autoWidth = true;
    o.height = 40;
    if (primary) {
        o.colour = QALColors::link;
        o.hoverColour = QALColors::link.darker(110);
        o.textStyle = QALTextStyle{14, 400, Qt::white, 1.0};
        o.hoverTextStyle = o.textStyle;
    } else {
        o.borderWidth = 1;
    }
    return new QALElevatedButton(text, o, std::move(tap), parent);
}

} // namespace

// Without a controller the shared one is used. The order of the steps matters: the HTTP client
// comes before the thumbnail loader that is given it, the middle area before the views parented to
// it, and the refresh timer before refreshDevices, which stops it.
QALImportDataFromNetwork::QALImportDataFromNetwork(Options options, QALNetworkController* controller, QWidget* parent) :
    QWidget(parent), m_options(std::move(options)),
    m_controller(controller ? controller : QALNetworkController::to())
{
    setObjectName(QStringLiteral("QALImportDataFromNetwork"));
    setMinimumSize(904, 464);
    resize(904, 464);
    m_udp = new QALUdpListen(m_options.udp, m_controller, this);
    // The download dialog may outlive this one; the client goes with the last holder.
    m_http = std::shared_ptr<QALHttpDevice>(new QALHttpDevice(m_options.http, m_controller),
                                            [](QALHttpDevice* d) { d->deleteLater(); });
    m_http->_initHttpClient();
    m_thumbnails = new QALThumbnailLoader(m_http, this);

    // Device row.
    m_deviceLabel = new QALText(QStringLiteral("设备"), true, QALText::textStyle14w400(QALColors::text),
                                Qt::AlignLeft | Qt::AlignVCenter, 1, this);
    m_connect = button(QStringLiteral("连接"), [this] { connectDevice(); }, this, true);
    m_connect->setObjectName(QStringLiteral("connect"));
    m_scan = button(QStringLiteral("扫描"), [this] { scan(); }, this);
    m_scan->setObjectName(QStringLiteral("scan"));

    // Middle area.
    m_middle = new QWidget(this);
    m_albumView = new QALAlbumCardStyle(_albumGallery(), QString(), m_controller, m_middle);

    // Save row.
    m_saveLabel = new QALText(QStringLiteral("保存地址"), true, QALText::textStyle14w400(QALColors::text),
                              Qt::AlignLeft | Qt::AlignVCenter, 1, this);
    QALInputBox::Options field;
    field.height = 40;
    field.maxLength = 4096;
    // The right padding keeps typed text clear of the folder icon: 12 of gap, 24 of icon and 8 to
    // the edge, 44 in all. layoutRows places the icon by the same 24 and 8.
    field.contentPadding = QMargins(12, 0, 12 + 24 + 8, 0);
    m_saveField = new QALInputBox(field, this);
    m_saveField->setObjectName(QStringLiteral("saveFolder"));
    m_folderIcon = new QALIconButton([this] { chooseSaveFolder(); }, QStringLiteral("images/select_folder.png"),
                                     QStringLiteral("images/select_folder.png"), QStringLiteral("点击选择"), 24, 24,
                                     QColor(), {}, m_saveField);
    m_folderIcon->setObjectName(QStringLiteral("chooseFolder"));
    m_import = button(QStringLiteral("导入"), [this] { importSelected(); }, this, true);
    m_import->setObjectName(QStringLiteral("import"));

    // The three buttons share the width of the longest text.
    int buttonWidth = kButtonWidth;
    // Natural widths of 70, 70 and 110 give 110 for all three; if none passes 88, all get 88.
    // layoutRows relies on this, as it reads the width of one button for all.
    for (QALElevatedButton* b : {m_connect, m_scan, m_import})
        buttonWidth = qMax(buttonWidth, b->width());
    for (QALElevatedButton* b : {m_connect, m_scan, m_import}) {
        QALElevatedButton::Options o = b->options();
        o.autoWidth = false;
        o.width = buttonWidth;
        b->setOptions(o);
    }

    // Discovery changes the list once a datagram, thousands of times a second
    // under a flood: the chooser follows it ten times a second at
    // most, so that the socket is read at its own pace. A change starts the
    // wait and later ones join it.
    m_deviceRefresh = new QTimer(this);
    m_deviceRefresh->setSingleShot(true);
    m_deviceRefresh->setInterval(kDeviceRefreshMs);
    QObject::connect(m_deviceRefresh, &QTimer::timeout, this, [this] { refreshDevices(); });
    const auto changed = [this] {
        // Calling start() on a running timer would begin the wait anew, and under a steady stream
        // of changes the timeout would never come.
        if (!m_deviceRefresh->isActive())
            m_deviceRefresh->start();
    };
    m_controller->devices.watch(this, [changed](const QList<QALUdpData>&) { changed(); });
    m_controller->currentDevice.watch(this, [changed](const std::optional<QALUdpData>&) { changed(); });
    // When the search ends the chooser shows all it heard, however late the
    // last device came.
    connect(m_udp, &QALUdpListen::finished, this, [this] {
        // An idle timer means that no change is waiting, so the chooser is already up to date.
        if (m_deviceRefresh->isActive())
            refreshDevices();
    });
    m_controller->albums.watch(this, [this](const QList<QALAlbumEntityPtr>& list) {
        m_albumGrid->reset(int(list.size()));
    });
    // The view depends on the mode and on currentAlbum. The latter is a plain pointer without a
    // watch, so code that changes it calls notifyListeners, which the next connection turns into a
    // refresh.
    m_controller->isAlbumView.watch(this, [this](const bool&) { refreshView(); });
    connect(m_controller, &QALNetworkController::listenersNotified, this, [this] { refreshView(); });

    // These run last because they need the widgets above: the save field gets its path, the
    // chooser is created and the rows laid out, and then the view that fits the controller's state
    // is shown.
    checkSaveDirectory();
    refreshDevices();
    refreshView();
}

QALImportDataFromNetwork::~QALImportDataFromNetwork()
{
    // The typed folder is kept when it exists.
    const QString typed = m_saveField->text();
    if (isFolder(typed))
        QALConfig::networkLocalPath().set(typed);
}

QALImportDataFromNetwork* QALImportDataFromNetwork::open(Options options)
{
    QALNetworkController* controller = QALNetworkController::to();
    // Cleared before the dialog is built, since the constructor already reads the albums and
    // devices from the controller.
    controller->clearData();
    // The window needs its close callback before showModal has returned the closer, so both share
    // this holder, which is filled afterwards. Until then the callback finds it empty and does
    // nothing.
    auto close = std::make_shared<QALToastUtil::Closer>();
    auto* dialog = new QALImportDataFromNetwork(std::move(options), controller);
    auto* window = new QALModalWinWidget(
        512, 904, 48,
        [close] {
            if (*close)
                (*close)();
        },
        QStringLiteral("从网络导入"), dialog, true);
    *close = QALToastUtil::showModal(window, groupKey, 200);
    return dialog;
}

void QALImportDataFromNetwork::toast(const QString& text) const { QALToastUtil::showText(text); }

// ---------------------------------------------------------------- save folder

void QALImportDataFromNetwork::checkSaveDirectory()
{
    const QString current = QALConfig::networkLocalPath().get();
    // A stored folder that still exists is only shown. Otherwise the default path is stored,
    // created and shown; importSelected tries to create the folder again if it is missing by then.
    if (isFolder(current)) {
        m_saveField->setText(current);
        return;
    }
    const QString path = defaultNetworkDirPath();
    QALConfig::networkLocalPath().set(path);
    QDir().mkpath(path);
    QALLoggerManager::debug(QStringLiteral("读取到路径为空或不存在，恢复成默认保存路径   ") + path);
    m_saveField->setText(path);
}

void QALImportDataFromNetwork::chooseSaveFolder()
{
    // The dialog may be closed while the folder chooser is open, so the callback checks the
    // guarded pointer before it touches the field. An empty path changes nothing, and done() is
    // called in either case.
    QPointer<QALImportDataFromNetwork> self(this);
    QALFunctions::getDirectoryPath([self](const QString& path, std::function<void()> done) {
        if (self && !path.isEmpty()) {
            self->m_saveField->setText(path);
            QALConfig::networkLocalPath().set(path);
        }
        done();
    });
}

// ------------------------------------------------------------------- devices

void QALImportDataFromNetwork::refreshDevices()
{
    // An open list keeps the rows it showed, and a click on one of them
    // chooses that row's device: the chooser follows the search once the
    // list has closed.
    if (m_deviceBox && m_deviceBox->isOpen()) {
        // Starting the timer again makes this a poll: the open list is checked once per interval
        // until it has closed.
        m_deviceRefresh->start();
        return;
    }
    // The end of a search calls this directly while a wait may still be running; stopping it
    // avoids a second refresh for the same changes.
    m_deviceRefresh->stop();
    // Measures the work below for the interval set at the end. 5 ms gives 45, raised to 100; 40 ms
    // gives 360; 200 ms gives 1800, cut to 1000.
    QElapsedTimer took;
    took.start();
    // A copy of its own: one that shared the controller's list would make
    // each change of it copy the whole list.
    const QList<QALUdpData>& devices = m_controller->devices.get();
    m_shownDevices.assign(devices.cbegin(), devices.cend());
    // The texts are in the order of m_shownDevices, so one index serves both: here for the shown
    // text and in chooseDevice for the click.
    const QStringList texts = m_labels.texts(devices);
    const auto& current = m_controller->currentDevice.get();
    QString shown;
    if (current) {
        // The chosen device can be absent from the list; its own label is then shown, so the
        // choice stays visible.
        const auto at = std::find(m_shownDevices.cbegin(), m_shownDevices.cend(), *current);
        shown = at != m_shownDevices.cend() ? texts[int(at - m_shownDevices.cbegin())] : current->label();
    }
    // From six entries on the list has a fixed height and scrolls.
    const bool limit = texts.size() >= 6;
    // Whether the list scrolls is given to the box when it is built, so crossing the limit needs a
    // new box: going from 5 rows to 6 replaces it, going from 6 to 7 only sets the items.
    if (!m_deviceBox || (m_deviceBoxRows >= 6) != limit) {
        delete m_deviceBox;
        m_deviceBox = new QALSelectScrollBox(300, shown, texts, [this](int index, const QString&) { chooseDevice(index); },
                                             false, limit, 4, this);
        m_deviceBox->setObjectName(QStringLiteral("deviceBox"));
        m_deviceBox->show();
        layoutRows();
    } else {
        // Items and value are set only when they differ, which spares the box needless work on
        // refreshes that change nothing visible.
        if (m_deviceBox->items() != texts)
            m_deviceBox->setItems(texts);
        if (m_deviceBox->currentItem() != shown)
            m_deviceBox->setValue(shown);
    }
    m_deviceBoxRows = int(texts.size());
    const bool enabled = current.has_value();
    m_connect->setEnabled(enabled);
    // The effect is created once and used again by later refreshes, which only change its opacity.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_connect->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(m_connect);
        m_connect->setGraphicsEffect(effect);
    }
    effect->setOpacity(enabled ? 1.0 : 0.2);
    // A long list on a slow or busy machine takes the window's thread for
    // long: the next refresh waits nine times as long as this one took, so
    // that the listener on that thread keeps nine tenths of it.
    m_deviceRefresh->setInterval(int(std::clamp<qint64>(took.elapsed() * 9, kDeviceRefreshMs, kDeviceRefreshMaxMs)));
}

// Choosing another device drops the albums and the open album, because they belong to the device
// before it. Choosing the current device again returns early and so keeps them. An index outside
// the shown list is ignored.
void QALImportDataFromNetwork::chooseDevice(int index)
{
    // The entry the user saw: the controller's list may have moved on since.
    if (index < 0 || index >= int(m_shownDevices.size()))
        return;
    const QALUdpData chosen = m_shownDevices[size_t(index)];
    if (m_controller->currentDevice.get() == chosen)
        return;
    m_controller->currentDevice.set(chosen);
    m_controller->albums.set({});
    m_controller->currentAlbum.reset();
    // With currentAlbum empty, refreshView falls back to the album view even if the mode still
    // says photos.
    m_controller->notifyListeners();
}

void QALImportDataFromNetwork::scan() { m_udp->startListen(); }

void QALImportDataFromNetwork::connectDevice()
{
    if (!m_controller->currentDevice.get())
        return;
    auto loading = std::make_shared<QALOverlayCloser>(QALToastUtil::showLoading());
    // Back to the album view before the request starts, so that no photos of an earlier connection
    // stay open while the new albums load.
    m_controller->isAlbumView.set(true);
    m_controller->currentAlbum.reset();
    m_controller->notifyListeners();
    QPointer<QALImportDataFromNetwork> self(this);
    // Two requests follow one another: only a successful connection asks for the albums. Setting
    // them on the controller triggers the watch that resets the album grid. Both callbacks share
    // the closer of the loading overlay.
    m_http->connect([self, loading](bool ok) {
        if (!self)
            return;
        if (!ok) {
            self->toast(QStringLiteral("连接失败"));
            loading->close();
            return;
        }
        self->m_http->queryAlbum([self, loading](QList<QALAlbumEntityPtr> albums) {
            if (self)
                self->m_controller->albums.set(albums);
            loading->close();
        });
    });
}

// --------------------------------------------------------------- the views

QWidget* QALImportDataFromNetwork::_albumGallery()
{
    // The grid gets a count and a function that builds the card for an index. The function reads
    // the controller's list at the time of the call, so it checks the index again: the list may
    // have become shorter since the count was given.
    m_albumGrid = new QALCardGrid(int(m_controller->albums.get().size()), [this](int index, QWidget* parent) -> QWidget* {
        const auto& list = m_controller->albums.get();
        if (index >= list.size())
            return nullptr;
        return new QALAlbumCard(list[index], m_thumbnails, m_controller, parent);
    });
    return m_albumGrid;
}

QWidget* QALImportDataFromNetwork::_photoGallery(const QALAlbumEntityPtr& album)
{
    // The card builder holds the album weakly, so the grid does not keep it alive; once the album
    // is gone it returns no card.
    std::weak_ptr<QALAlbumEntity> weak = album;
    m_photoGrid = new QALCardGrid(int(album->showPhotos.get().size()), [this, weak](int index, QWidget* parent) -> QWidget* {
        const auto held = weak.lock();
        if (!held || index >= held->showPhotos.get().size())
            return nullptr;
        return new QALPhotoCard(held->showPhotos.get()[index], m_thumbnails, parent);
    });
    // This watch sits on the album, which can outlive the grid. refreshView therefore resets it
    // before it deletes the photo view, and the guarded pointer covers a grid that is already
    // gone.
    m_photoListWatch = album->showPhotos.watch([grid = QPointer<QALCardGrid>(m_photoGrid)](
                                                   const QList<QALPhotoEntityPtr>& list) {
        if (grid)
            grid->reset(int(list.size()));
    });
    return m_photoGrid;
}

void QALImportDataFromNetwork::_photoGoBackFunction()
{
    // The album is cleared before the mode changes, so a refresh set off by the mode already finds
    // both in their final state.
    m_controller->currentAlbum.reset();
    m_controller->isAlbumView.set(true);
    m_controller->notifyListeners();
}

void QALImportDataFromNetwork::refreshView()
{
    // A null album means the album view, either by the mode or because no album is open.
    const QALAlbumEntityPtr album = m_controller->isAlbumView.get() ? nullptr : m_controller->currentAlbum;
    // The photo view is rebuilt only for a different album. Other notifications reach this method
    // too, and a rebuild on each would throw away the cards already made.
    if (album != m_shownAlbum) {
        m_photoListWatch.reset();
        delete m_photoView;
        m_photoView = nullptr;
        m_photoGrid = nullptr;
        m_shownAlbum = album;
        if (album) {
            m_photoView = new QALPhotoCardStyle(_photoGallery(album), QStringLiteral("> ") + album->name,
                                                [this] { _photoGoBackFunction(); }, m_controller, m_middle);
            m_photoView->setGeometry(m_middle->rect());
            m_photoView->show();
        }
    }
    // The album view is hidden rather than deleted, so its grid is still there when the user goes
    // back.
    m_albumView->setVisible(!album);
    m_albumView->setGeometry(m_middle->rect());
}

// ------------------------------------------------------------------ import

QList<QALPhotoEntityPtr> QALImportDataFromNetwork::collectDownloads() const
{
    QList<QALPhotoEntityPtr> out;
    // In the album view a selected album gives all its shown photos, whatever their own marks: two
    // selected albums of 30 and 12 photos give 42. In the photo view only the marked photos of the
    // open album count. The lists are read afresh on each call.
    if (m_controller->isAlbumView.get()) {
        for (const QALAlbumEntityPtr& album : m_controller->albums.get())
            if (album->isSelected.get())
                out.append(album->showPhotos.get());
    } else if (m_controller->currentAlbum) {
        for (const QALPhotoEntityPtr& photo : m_controller->currentAlbum->showPhotos.get())
            if (photo->isSelected.get())
                out.append(photo);
    }
    return out;
}

void QALImportDataFromNetwork::importSelected()
{
    // An empty field stands for the default folder.
    if (m_saveField->text().isEmpty())
        m_saveField->setText(defaultNetworkDirPath());
    // mkpath creates missing parent folders too. If the typed path cannot be created, the default
    // is tried; if that fails as well, the import ends here with nothing queued and the stored
    // path unchanged.
    if (!isFolder(m_saveField->text()) && !QDir().mkpath(m_saveField->text())) {
        const QString fallback = defaultNetworkDirPath();
        m_saveField->setText(fallback);
        if (!QDir().mkpath(fallback)) {
            QALLoggerManager::error(QStringLiteral("无法创建默认保存路径: ") + fallback);
            return;
        }
        toast(QStringLiteral("路径创建失败, 使用默认路径"));
    }
    // The folder is stored even when nothing is selected, as the return for an empty queue comes
    // later.
    QALConfig::networkLocalPath().set(m_saveField->text());
    const QList<QALPhotoEntityPtr> queue = collectDownloads();
    if (queue.isEmpty())
        return;
    // Each photo is marked as waiting and the list is placed in the controller before the dialog
    // opens, since open() is not given the queue itself.
    for (const QALPhotoEntityPtr& photo : queue)
        photo->status.set(QALPhotoDownLoadStatus::wait);
    m_controller->downloadList = queue;
    QALDownLoadPhotoWidget::open(m_http, m_options.download, m_controller);
}

// ------------------------------------------------------------------ layout

void QALImportDataFromNetwork::layoutRows()
{
    // The chooser is the last widget of the rows to be created, so once it exists the others can
    // be used without a check.
    if (!m_deviceBox)
        return;
    const int w = width();
    // Both labels take the wider width, which makes the chooser and the save field start in the
    // same column.
    const int labelWidth = qMax(m_deviceLabel->sizeHint().width(), m_saveLabel->sizeHint().width());
    const int rowY = kMargin;
    m_deviceLabel->setGeometry(kMargin, rowY, labelWidth, 40);
    const int buttonWidth = m_connect->width();
    // At a width of 904 with buttons of 88 this is 904 - 16 - 176 - 12 = 700, and the scan button
    // starts at 800, 12 after the connect button ends.
    const int buttonsX = w - kMargin - 2 * buttonWidth - kGap;
    m_scan->move(w - kMargin - buttonWidth, rowY);
    m_connect->move(buttonsX, rowY);
    const int boxX = kMargin + labelWidth + kGap;
    // The chooser fills what is left between label and buttons, but never less than 80.
    m_deviceBox->setFixedWidth(qMax(80, buttonsX - kGap - boxX));
    m_deviceBox->move(boxX, rowY);

    const int saveY = height() - kMargin - 40;
    m_saveLabel->setGeometry(kMargin, saveY, labelWidth, 40);
    m_import->move(w - kMargin - buttonWidth, saveY);
    const int fieldX = kMargin + labelWidth + kGap;
    m_saveField->setFixedSize(qMax(80, w - kMargin - buttonWidth - kGap - fieldX), 40);
    m_saveField->move(fieldX, saveY);
    // The icon is a child of the field, so its place is relative to it; 8 from the top centres 24
    // in a height of 40.
    m_folderIcon->setGeometry(m_saveField->width() - 8 - 24, 8, 24, 24);
    m_folderIcon->raise();

    const int middleY = rowY + 40 + kGap;
    // At a height of 464 the save row starts at 408 and the middle at 68, which leaves 408 - 12 -
    // 68 = 328. A window too low for both rows gives 0 instead of a negative height.
    m_middle->setGeometry(kMargin, middleY, w - 2 * kMargin, qMax(0, saveY - kGap - middleY));
    m_albumView->setGeometry(m_middle->rect());
    if (m_photoView)
        m_photoView->setGeometry(m_middle->rect());
}

void QALImportDataFromNetwork::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutRows();
}
