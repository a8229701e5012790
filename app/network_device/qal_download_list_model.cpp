/*
 * Answers a view's questions straight from the shared photo entities, so a changed status or
 * progress needs no copying, only a photoChanged() call to have the row read again. The list is
 * fixed at construction, which lets the table from pointer to row be built once.
 */
#include "network_device/qal_download_list_model.h"

#include "utils/qal_tr.h"

// A reason may carry a detail after ": " (a status code): the table holds
// only the head, the detail is shown as it is.
QString QALDownloadListModel::reasonText(const QString& reason)
{
    if (reason.isEmpty())
        return {};
    const int colon = reason.indexOf(QLatin1String(": "));
    if (colon < 0)
        return qalTr(reason);
    // For "timeout: 504" the colon is at 7: "timeout" goes through the table and ": 504" is put
    // back with its separator.
    return qalTr(reason.left(colon)) + reason.mid(colon);
}

QALDownloadListModel::QALDownloadListModel(QList<QALPhotoEntityPtr> photos, QObject* parent) :
    QAbstractListModel(parent), m_photos(std::move(photos))
{
    m_rows.reserve(m_photos.size());
    // Runs backwards because insert() replaces the value of a key it already holds, so the lowest
    // row is written last and stays.
    for (int i = m_photos.size() - 1; i >= 0; --i)
        m_rows.insert(m_photos[i].get(), i); // a file queued twice answers its first row
}

int QALDownloadListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_photos.size(); }

QVariant QALDownloadListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_photos.size())
        return {};
    const QALPhotoEntity& p = *m_photos[index.row()];
    const QALPhotoDownLoadStatus s = p.status.get();
    switch (role) {
    case Qt::DisplayRole: return p.album + QLatin1Char('/') + p.name;
    case statusRole: return qalIndex(s);
    case stateTextRole:
        if (s == QALPhotoDownLoadStatus::downloading)
            return progressText(p.progress.get());
        if (s == QALPhotoDownLoadStatus::failed || s == QALPhotoDownLoadStatus::notFound)
            return reasonText(p.reason);
        return QString();
    // notFound shows a reason as well, but gets no offer.
    case redownloadRole: return s == QALPhotoDownLoadStatus::alreadyExist || s == QALPhotoDownLoadStatus::failed;
    default: return {};
    }
}

QString QALDownloadListModel::progressText(double fraction)
{
    return QString::number(fraction * 100.0, 'f', 1) + QLatin1Char('%');
}

void QALDownloadListModel::photoChanged(const QALPhotoEntity* photo)
{
    const int row = rowOf(photo);
    if (row >= 0)
        emit dataChanged(index(row), index(row));
}

void QALDownloadListModel::setRunFinished(bool finished)
{
    if (finished == m_finished)
        return;
    m_finished = finished;
    // The role's value does not depend on the flag; the signal makes views look at the rows again.
    // An empty list has no first index to name.
    if (!m_photos.isEmpty())
        emit dataChanged(index(0), index(m_photos.size() - 1), {redownloadRole});
}
