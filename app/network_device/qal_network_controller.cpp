#include "network_device/qal_network_controller.h"

#include "utils/qal_service_locator.h"

#include <algorithm>

QALNetworkController::QALNetworkController(QObject* parent) : QObject(parent)
{
    const QDateTime now = QDateTime::currentDateTime();
    filterStartDate.set(now);
    filterEndDate.set(now);
    filterStartTime.set(now);
    filterEndTime.set(now);
}

QALNetworkController* QALNetworkController::to()
{
    if (!QALServices::isRegistered<QALNetworkController>())
        QALServices::lazyPut<QALNetworkController>([] { return std::make_shared<QALNetworkController>(); });
    return QALServices::find<QALNetworkController>();
}

void QALNetworkController::notifyListeners() { emit listenersNotified(); }

void QALNetworkController::clearData()
{
    devices.set({});
    currentDevice.set(std::nullopt);
    albums.set({});
    isAlbumView.set(true);
    currentAlbum.reset();
    downloadList.clear();
}

bool QALNetworkController::isAlbumSelectedAll() const
{
    const auto& list = albums.get();
    return std::all_of(list.begin(), list.end(), [](const QALAlbumEntityPtr& a) { return a->isSelected.get(); });
}

void QALNetworkController::updateAlbumSelected()
{
    const bool value = !isAlbumSelectedAll();
    for (const QALAlbumEntityPtr& album : albums.get())
        album->isSelected.set(value);
}

bool QALNetworkController::isPhotoSelectedAll() const
{
    if (!currentAlbum)
        return false;
    const auto& list = currentAlbum->showPhotos.get();
    return std::all_of(list.begin(), list.end(), [](const QALPhotoEntityPtr& p) { return p->isSelected.get(); });
}

void QALNetworkController::updatePhotoSelected()
{
    if (!currentAlbum)
        return;
    const bool value = !isPhotoSelectedAll();
    for (const QALPhotoEntityPtr& photo : currentAlbum->showPhotos.get())
        photo->isSelected.set(value);
}
