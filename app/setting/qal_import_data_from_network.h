#pragma once

#include "app/app_export.h"
#include "network_device/qal_album_entity.h"
#include "network_device/qal_device_labels.h"
#include "network_device/qal_download_photo_widget.h"
#include "network_device/qal_http_device.h"
#include "network_device/qal_udp_listen.h"
#include "utils/qal_observable.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QALAlbumCardStyle;
class QALCardGrid;
class QALElevatedButton;
class QALIconButton;
class QALInputBox;
class QALNetworkController;
class QALPhotoCardStyle;
class QALSelectScrollBox;
class QALText;
class QALThumbnailLoader;
class QTimer;

// How one opening reaches the device (ports, time-outs, the discovery
// window) and the data centre; the defaults are the program's.
struct QALImportNetworkOptions {
    QALUdpListen::Options udp;
    QALHttpDevice::Options http;
    QALDownloadHooks download;
};

// The import-from-network dialog: finds devices, connects to one, shows its
// albums and their files, and queues the chosen files for the download
// dialog. Each opening has its own discovery and HTTP client; everything
// else lives in the network controller.
class APP_EXPORT QALImportDataFromNetwork : public QWidget {
    Q_OBJECT
public:
    using Options = QALImportNetworkOptions;
    static const QString groupKey; // "QALImportDataFromNetwork"

    explicit QALImportDataFromNetwork(Options options = {}, QALNetworkController* controller = nullptr,
                                      QWidget* parent = nullptr);
    ~QALImportDataFromNetwork() override;

    // Clears the controller and shows the dialog in its modal window
    // (904 x 512, with the full-screen toggle).
    static QALImportDataFromNetwork* open(Options options = {});

    void checkSaveDirectory();
    // "扫描", "连接" and "导入".
    void scan();
    void connectDevice();
    void importSelected();
    // What "导入" would queue now.
    QList<QALPhotoEntityPtr> collectDownloads() const;
    // The entry at `index` of the chooser as last shown.
    void chooseDevice(int index);
    void chooseSaveFolder();
    void _photoGoBackFunction();

    QALUdpListen* udpListen() const { return m_udp; }
    const std::shared_ptr<QALHttpDevice>& httpDevice() const { return m_http; }
    QALThumbnailLoader* thumbnails() const { return m_thumbnails; }
    QALSelectScrollBox* deviceBox() const { return m_deviceBox; }
    QALElevatedButton* connectButton() const { return m_connect; }
    QALInputBox* saveField() const { return m_saveField; }
    QALAlbumCardStyle* albumView() const { return m_albumView; }
    QALPhotoCardStyle* photoView() const { return m_photoView; }
    QALCardGrid* albumGrid() const { return m_albumGrid; }
    QALCardGrid* photoGrid() const { return m_photoGrid; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* _albumGallery();
    QWidget* _photoGallery(const QALAlbumEntityPtr& album);
    // The chooser follows the controller's devices: only what changed.
    void refreshDevices();
    void refreshView();
    void layoutRows();
    void toast(const QString& text) const;

    Options m_options;
    QALNetworkController* m_controller;
    QALUdpListen* m_udp = nullptr;
    std::shared_ptr<QALHttpDevice> m_http;
    QALThumbnailLoader* m_thumbnails = nullptr;

    QALText* m_deviceLabel = nullptr;
    QALSelectScrollBox* m_deviceBox = nullptr;
    int m_deviceBoxRows = -1;
    QTimer* m_deviceRefresh = nullptr;
    // The devices the chooser shows, in its order, and their texts' maker.
    std::vector<QALUdpData> m_shownDevices;
    QALDeviceLabels m_labels;
    QALElevatedButton* m_connect = nullptr;
    QALElevatedButton* m_scan = nullptr;
    QWidget* m_middle = nullptr;
    QALAlbumCardStyle* m_albumView = nullptr;
    QALCardGrid* m_albumGrid = nullptr;
    QALPhotoCardStyle* m_photoView = nullptr;
    QALCardGrid* m_photoGrid = nullptr;
    QALAlbumEntityPtr m_shownAlbum;
    QALSubscription m_photoListWatch;
    QALText* m_saveLabel = nullptr;
    QALInputBox* m_saveField = nullptr;
    QALIconButton* m_folderIcon = nullptr;
    QALElevatedButton* m_import = nullptr;
};
