#pragma once

#include "app/app_export.h"
#include "network_device/qal_album_entity.h"
#include "utils/qal_thumbnail_image.h"

#include <QCache>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

class QALDownloadListModel;
class QALElevatedButton;
class QAbstractItemView;

// Paints one row of the download list as the row widgets of the kit would
// look: the thumbnail (the placeholder until it is decoded, off the event
// loop), the name, the state picture, the progress or the reason of a
// failure, and the "重复下载" button, which it also answers. Only the rows
// on screen are painted; thumbnails of a few screens are kept.
class APP_EXPORT QALDownloadRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 48;
    static constexpr int keptPictures = 256;

    QALDownloadRowDelegate(QALDownloadListModel* model, QAbstractItemView* view, std::function<void(int row)> onRedownload);
    ~QALDownloadRowDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // Where the row at `rowRect` shows its button; empty when it has none.
    QRect buttonRect(const QRect& rowRect, const QModelIndex& index) const;
    QRect thumbnailRect(const QRect& rowRect) const;
    static QString statusImage(QALPhotoDownLoadStatus status);

private:
    struct Parts {
        QRect thumbnail, name, icon, text, button;
    };
    Parts parts(const QRect& rowRect, const QModelIndex& index) const;
    QFont textFont() const;

    QALDownloadListModel* m_model;
    QPointer<QAbstractItemView> m_view;
    std::function<void(int)> m_onRedownload;
    // The face painted into the rows; never shown.
    QALElevatedButton* m_button;
    mutable QCache<const QALPhotoEntity*, QALThumbnailImage> m_pictures;
    int m_pressedRow = -1;
};
