#pragma once

#include "app/app_export.h"
#include "network_device/qal_album_entity.h"
#include "network_device/qal_udp_data.h"
#include "utils/qal_observable.h"

#include <QDateTime>
#include <QList>
#include <QObject>

#include <optional>

// State shared by the device network screens: the devices found, the chosen
// device, the albums of the connected device, the open album, the download
// queue and the time filter of the photo grid. Registered at start-up for
// creation on first lookup; it touches no network when created.
class APP_EXPORT QALNetworkController : public QObject {
    Q_OBJECT
public:
    explicit QALNetworkController(QObject* parent = nullptr);

    // The registered controller (registered here when nothing is yet).
    static QALNetworkController* to();

    Observable<QList<QALUdpData>> devices;
    Observable<std::optional<QALUdpData>> currentDevice;
    Observable<QList<QALAlbumEntityPtr>> albums;
    Observable<bool> isAlbumView{true};
    QALAlbumEntityPtr currentAlbum;
    QList<QALPhotoEntityPtr> downloadList;
    // Only the date part of the date values and the time of day of the time
    // values take part in the filter.
    Observable<QDateTime> filterStartDate;
    Observable<QDateTime> filterEndDate;
    Observable<QDateTime> filterStartTime;
    Observable<QDateTime> filterEndTime;

    // Tells the screens that watch the controller as a whole to rebuild.
    void notifyListeners();

    // Forgets devices, albums, the open album and the queue; the filter keeps
    // its range so that the next filter dialog opens with it.
    void clearData();

    bool isAlbumSelectedAll() const;
    void updateAlbumSelected();
    // False while no album is open; files hidden by the filter do not count.
    bool isPhotoSelectedAll() const;
    void updatePhotoSelected();

signals:
    void listenersNotified();
};
