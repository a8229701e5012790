/*
 * Ties the thumbnail tile to one album: it asks the loader for the picture and, on opening,
 * switches the controller from the album list to that album.
 */
#include "network_device/qal_album_card.h"

#include "network_device/qal_network_controller.h"
#include "network_device/qal_thumbnail_loader.h"

QALAlbumCard::QALAlbumCard(QALAlbumEntityPtr album, QALThumbnailLoader* loader, QALNetworkController* controller,
                           QWidget* parent) :
    QALThumbnailCard(loader, parent),
    m_album(std::move(album)), m_controller(controller ? controller : QALNetworkController::to())
{
    setObjectName(QStringLiteral("QALAlbumCard"));
    // Runs here because the base constructor could not yet reach this class's overrides or
    // m_album.
    watchEntity();
}

void QALAlbumCard::requestThumbnail()
{
    if (m_loader)
        m_loader->request(m_album);
}

void QALAlbumCard::open()
{
    // Set first, so whoever reacts to the view change already finds the new album.
    m_controller->currentAlbum = m_album;
    m_controller->isAlbumView.set(false);
    m_controller->notifyListeners();
}
