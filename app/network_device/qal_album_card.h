#pragma once

#include "app/app_export.h"
#include "network_device/qal_album_entity.h"
#include "network_device/qal_thumbnail_card.h"

class QALNetworkController;

// The tile of one album: a tap ticks it, a double tap opens it.
class APP_EXPORT QALAlbumCard : public QALThumbnailCard {
    Q_OBJECT
public:
    QALAlbumCard(QALAlbumEntityPtr album, QALThumbnailLoader* loader, QALNetworkController* controller = nullptr,
                 QWidget* parent = nullptr);
    const QALAlbumEntityPtr& album() const { return m_album; }
    // What a double tap does: the dialog shows this album's files.
    void open();

protected:
    QString name() const override { return m_album->name; }
    Observable<bool>& selected() const override { return m_album->isSelected; }
    const std::optional<QByteArray>& thumbnail() const override { return m_album->thumbnail; }
    const void* entity() const override { return m_album.get(); }
    void requestThumbnail() override;
    bool hasDoubleTap() const override { return true; }
    void doubleTap() override { open(); }
    bool spinnerWhileLoading() const override { return true; }

private:
    QALAlbumEntityPtr m_album;
    QALNetworkController* m_controller;
};
