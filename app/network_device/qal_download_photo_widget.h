#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "network_device/qal_album_entity.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/qal_import_result.h"
#include "utils/qal_observable.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class QALDownloadListModel;
class QALDownloadRowDelegate;
class QALHttpDevice;
class QALNetworkController;
class QAbstractItemModel;
class QListView;
class QPropertyAnimation;

// Where the run reaches the rest of the program; unset entries take the
// data centre, the toast layer and the disk.
struct QALDownloadHooks {
    std::function<void(const QString& path, std::function<void(QALQdatFileImportErrorCode)> done)> importData;
    std::function<void()> refresh;
    // An import batch of the data centre; null while another one runs.
    std::function<std::shared_ptr<void>()> beginBatch;
    std::function<qint64(const QString& path)> freeBytes;
    std::function<void(const QString&)> showToast;
    std::function<void(const QString& heading, const QList<QALImportResult>&)> showErrorList;
    std::function<QALOverlayCloser()> showLoading;
    int heartBeatMs = 3000;
};

// The download dialog: downloads the controller's queue one file after the
// other, imports each into the data centre while the device login is kept
// alive, shows every file's state and at the end lists the failures or
// closes itself. The run lives on when the dialog goes (stop or close): it
// leaves its loop before the next file and still ends as usual.
class APP_EXPORT QALDownLoadPhotoWidget : public QWidget {
    Q_OBJECT
public:
    static const QString groupKey; // "QALDownPhotoDialog"
    static constexpr qint64 minFreeBytes = 1LL << 30;
    static constexpr int rowHeight = 48; // of a row of the list

    using Hooks = QALDownloadHooks;

    QALDownLoadPhotoWidget(double width, double height, std::function<void()> onClose,
                           std::shared_ptr<QALHttpDevice> httpDevice, Hooks hooks = {},
                           QALNetworkController* controller = nullptr, QWidget* parent = nullptr);
    ~QALDownLoadPhotoWidget() override;

    // The dialog in its modal window (904 x 512) over the import dialog.
    static QALDownLoadPhotoWidget* open(std::shared_ptr<QALHttpDevice> httpDevice, Hooks hooks = {},
                                        QALNetworkController* controller = nullptr);

    Observable<bool>& isStopped();
    Observable<bool>& isFinished();

    bool checkNetworkDiskFreeSpace() const;
    // The stop button.
    void stop();
    // The "重复下载" button of a row; refused while a run goes on.
    void reDownload(const QALPhotoEntityPtr& photo);
    void _scrollToListPosition(int index);
    bool isHeartBeatActive() const;

    // "37.5%": the fraction in percent with one decimal.
    static QString progressText(double fraction);

    QListView* list() const { return m_list; }
    // The rows as shown: name, state, the text beside the state, and
    // whether the row offers "重复下载".
    QAbstractItemModel* model() const;
    // Where the row at `index` shows its button and its thumbnail, in the
    // list's viewport; empty when the row is not laid out or has no button.
    QRect redownloadRect(int index) const;
    QRect thumbnailRect(int index) const;
    QWidget* footButton() const { return m_foot; }

private:
    struct Run;
    std::shared_ptr<Run> m_run;
    QALDownloadListModel* m_model = nullptr;
    QALDownloadRowDelegate* m_delegate = nullptr;
    QListView* m_list = nullptr;
    QWidget* m_foot = nullptr;
    QPropertyAnimation* m_scroll = nullptr;
};
