#pragma once

#include "app/app_export.h"
#include "network_device/qal_album_entity.h"

#include <QAbstractListModel>
#include <QHash>

// The files of a download run as rows, read from their entities when a row
// is shown: a run of a hundred thousand files costs a list, not a widget per
// file. The run reports the files it changed.
class APP_EXPORT QALDownloadListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        statusRole = Qt::UserRole + 1, // QALPhotoDownLoadStatus::value
        stateTextRole,                 // the progress while downloading, else why it failed
        redownloadRole,                // the row offers "重复下载"
    };

    explicit QALDownloadListModel(QList<QALPhotoEntityPtr> photos, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // "37.5%": the fraction in percent with one decimal.
    static QString progressText(double fraction);
    // Why a file failed, in the running language; a detail after ": " (a
    // status code) is kept as it is.
    static QString reasonText(const QString& reason);

    QALPhotoEntityPtr photo(int row) const { return m_photos.value(row); }
    int rowOf(const QALPhotoEntity* photo) const { return m_rows.value(photo, -1); }
    // The row of `photo` shows again.
    void photoChanged(const QALPhotoEntity* photo);
    // While a run goes on, no row may start a download of its own.
    void setRunFinished(bool finished);
    bool runFinished() const { return m_finished; }

private:
    QList<QALPhotoEntityPtr> m_photos;
    QHash<const QALPhotoEntity*, int> m_rows;
    bool m_finished = true;
};
