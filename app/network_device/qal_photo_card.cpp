#include "network_device/qal_photo_card.h"

#include "network_device/qal_thumbnail_loader.h"

QALPhotoCard::QALPhotoCard(QALPhotoEntityPtr photo, QALThumbnailLoader* loader, QWidget* parent) :
    QALThumbnailCard(loader, parent), m_photo(std::move(photo))
{
    setObjectName(QStringLiteral("QALPhotoCard"));
    watchEntity();
}

void QALPhotoCard::requestThumbnail()
{
    if (m_loader)
        m_loader->request(m_photo);
}
