#pragma once

#include "app/app_export.h"
#include "network_device/qal_album_entity.h"
#include "network_device/qal_thumbnail_card.h"

// The tile of one measurement file of the open album: a tap ticks it.
class APP_EXPORT QALPhotoCard : public QALThumbnailCard {
    Q_OBJECT
public:
    QALPhotoCard(QALPhotoEntityPtr photo, QALThumbnailLoader* loader, QWidget* parent = nullptr);
    const QALPhotoEntityPtr& photo() const { return m_photo; }

protected:
    QString name() const override { return m_photo->name; }
    Observable<bool>& selected() const override { return m_photo->isSelected; }
    const std::optional<QByteArray>& thumbnail() const override { return m_photo->thumbnail; }
    const void* entity() const override { return m_photo.get(); }
    void requestThumbnail() override;

private:
    QALPhotoEntityPtr m_photo;
};
