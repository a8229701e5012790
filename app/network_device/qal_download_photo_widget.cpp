/*
 * Takes a queue of device photos one at a time: each is fetched, or found already on disk, then
 * imported, and import errors are gathered for one list at the end. The work is done by Run, held
 * by shared pointers in its own callbacks, so a transfer or import under way can outlast the
 * dialog. The dialog shows the run through the model, the scroll animation and the foot button,
 * and drives it by stop() and reDownload(). Both sides go by isFinished and isStopped. The hooks
 * must be filled before the run starts, which happens from the event loop.
 */
#include "network_device/qal_download_photo_widget.h"

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "data/qal_disk_space.h"
#include "network_device/qal_download_list_model.h"
#include "network_device/qal_download_row_delegate.h"
#include "network_device/qal_http_device.h"
#include "network_device/qal_network_controller.h"
#include "utils/button/qal_elevated_button.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/modal_window/qal_modal_win_widget.h"
#include "utils/qal_functions.h"
#include "utils/qal_import_result.h"
#include "utils/qal_logger.h"
#include "utils/qal_tr.h"
#include "utils/theme/qal_theme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

const QString QALDownLoadPhotoWidget::groupKey = QStringLiteral("QALDownPhotoDialog");
// _scrollToListPosition() multiplies row numbers by this height, while the delegate has a constant
// of its own; if they differed, the list would scroll to the wrong place.
static_assert(QALDownLoadPhotoWidget::rowHeight == QALDownloadRowDelegate::rowHeight);

namespace {
const QString noSpaceText = QStringLiteral("下载磁盘空间不足");
const QString failedHeading = QStringLiteral("文件导入失败");
constexpr int shownFailureReasons = 3;
} // namespace

// ------------------------------------------------------------------ the run

struct QALDownLoadPhotoWidget::Run : std::enable_shared_from_this<Run> {
    using Errors = std::shared_ptr<QList<QALImportResult>>;

    Hooks hooks;
    std::shared_ptr<QALHttpDevice> device;
    QList<QALPhotoEntityPtr> list;
    std::function<void()> onClose;
    // Empty once the dialog is gone, so it is tested at each call.
    std::function<void(int)> scrollTo;
    // The dialog's list, while it is open: a file's row shows again.
    std::function<void(const QALPhotoEntity*)> changed;
    // Read by next() between files. Setting it does not break off a transfer by itself, which is
    // why stop() also cancels.
    Observable<bool> isStopped{false};
    // False during a re-download too, not just during the run; that is what keeps the two from
    // overlapping.
    Observable<bool> isFinished{true};
    QALHttpCancelHandlePtr cancel; // of the transfer under way
    std::unique_ptr<QTimer> heartBeat;
    // Held from the start to the end of a run or a re-download. A null pointer from beginBatch()
    // means the start is refused.
    std::shared_ptr<void> batch;

    // Rows by file, for the run's own look-ups in a long queue.
    QHash<const QALPhotoEntity*, int> rows;
    int indexOf(const QALPhotoEntityPtr& photo)
    {
        // Built at the first look-up, so the list must not change after that. Filled from the
        // back, so that a file queued twice gives its first row, as in the model.
        if (rows.isEmpty())
            for (int i = list.size() - 1; i >= 0; --i)
                rows.insert(list[i].get(), i);
        return rows.value(photo.get(), -1);
    }

    bool closed = false;
    void close()
    {
        if (closed)
            return;
        // Set before the callback, so that a close() reached again from within it does nothing.
        // stop() relies on this too, since a cancelled run may have closed already.
        closed = true;
        if (onClose)
            onClose();
    }

    void toast(const QString& text) const { hooks.showToast(text); }

    void setStatus(const QALPhotoEntityPtr& photo, QALPhotoDownLoadStatus status, const QString& reason = {})
    {
        // The reason goes in first, so that whoever sees the new status finds the reason belonging
        // to it. Left out, it wipes the one from an earlier attempt.
        photo->reason = reason;
        photo->status.set(status);
        if (changed)
            changed(photo.get());
    }

    bool enoughSpace() const
    {
        const qint64 free = hooks.freeBytes(QALConfig::networkLocalPath().get());
        // A negative answer is not taken for a full disk, so it does not hold up the run. Exactly
        // minFreeBytes still passes.
        if (free < 0)
            return true;
        QALLoggerManager::info(QStringLiteral("checkNetworkDiskFreeSpace ") + QString::number(free));
        return free >= minFreeBytes;
    }

    void startHeartBeat()
    {
        // Made at the first import and used again for later ones. The timer holds the device
        // weakly, so it does not keep it alive, and a beat after the device is gone does nothing.
        if (!heartBeat) {
            heartBeat = std::make_unique<QTimer>();
            QObject::connect(heartBeat.get(), &QTimer::timeout, [d = std::weak_ptr<QALHttpDevice>(device)] {
                if (auto held = d.lock())
                    held->heartBeat();
            });
        }
        heartBeat->start(hooks.heartBeatMs);
    }
    void stopHeartBeat()
    {
        if (heartBeat)
            heartBeat->stop();
    }

    void startDownLoad()
    {
        isFinished.set(false);
        batch = hooks.beginBatch();
        if (!batch) {
            toast(QStringLiteral("正在导入数据，请稍后再试"));
            // Comes before close(), because the dialog's destructor takes an unfinished run for
            // one it has to stop.
            isFinished.set(true);
            close();
            return;
        }
        next(0, std::make_shared<QList<QALImportResult>>());
    }

    void next(int index, Errors errors)
    {
        // Passing the last index is the normal end: three files give next(0), next(1), next(2),
        // and next(3) finishes. A stop ends the run here as well, with the errors gathered so far.
        if (index >= list.size() || isStopped.get())
            return finish(errors);
        // Asked before each file, as the ones before it have used up space.
        if (!enoughSpace()) {
            toast(noSpaceText);
            return finish(errors);
        }
        // This callback is the loop: the next file starts only when the one before has been dealt
        // with. It also keeps the Run alive while a file is under way.
        downloadFile(list[index], errors, [self = shared_from_this(), index, errors] { self->next(index + 1, errors); });
    }

    void finish(const Errors& errors)
    {
        isFinished.set(true);
        // Let go before anything is shown, so that the batch is not held while the user reads the
        // error list.
        batch.reset();
        if (!errors->isEmpty()) {
            // The dialog is not closed on this path, so its rows can still be read and downloaded
            // again; the foot button closes it.
            hooks.showErrorList(failedHeading, *errors);
        } else {
            // The rows go with the dialog: what failed is said once more.
            if (!isStopped.get())
                toastTransferFailures();
            close();
        }
        hooks.refresh();
    }

    // "Files not downloaded: 3 (reason; reason)", the distinct reasons of
    // the files whose transfer failed, first ones first.
    void toastTransferFailures() const
    {
        // Reached only when the error list is empty. Files marked notFound are not counted, since
        // downloadFile() puts those in that list.
        int failed = 0;
        QStringList reasons;
        for (const QALPhotoEntityPtr& photo : list) {
            if (photo->status.get() != QALPhotoDownLoadStatus::failed)
                continue;
            ++failed;
            const QString reason = QALDownloadListModel::reasonText(photo->reason);
            // Takes in one reason more than is shown, as a sign that there are more. With A, B, C,
            // D and E, D still gets in at size 3 and E does not at size 4; D then becomes the "…",
            // giving "A; B; C; …". Repeated reasons are left out here but their files are counted.
            if (!reason.isEmpty() && !reasons.contains(reason) && reasons.size() <= shownFailureReasons)
                reasons.append(reason);
        }
        if (failed == 0)
            return;
        if (reasons.size() > shownFailureReasons)
            reasons.last() = QStringLiteral("…");
        QString text = qalTr(QStringLiteral("下载失败的文件")) + QStringLiteral(": ") + QString::number(failed);
        if (!reasons.isEmpty())
            text += QStringLiteral(" (") + reasons.join(QStringLiteral("; ")) + QLatin1Char(')');
        hooks.showToast(text);
    }

    // Imports the file at `path` under the loading overlay, with the
    // heartbeat going; `done` gets the result code.
    void importFile(const QALPhotoEntityPtr& photo, QALPhotoDownLoadStatus status, const QString& path,
                    std::function<void(QALQdatFileImportErrorCode)> done)
    {
        // The status is set before the import and stays whatever its result; an import error is
        // handed to `done` only.
        setStatus(photo, status);
        startHeartBeat();
        auto loading = std::make_shared<QALOverlayCloser>(hooks.showLoading());
        auto self = shared_from_this();
        // Holds the run and the overlay's closer until the import answers, even if the dialog is
        // gone by then. Overlay and heartbeat end before `done`, which may start the next file at
        // once.
        const auto end = [self, loading, path, done](QALQdatFileImportErrorCode code) {
            loading->close();
            self->stopHeartBeat();
            QALLoggerManager::info(QStringLiteral("import:") + path);
            done(code);
        };
        // An exception must still lead to end(); otherwise the overlay would stay up and the run
        // would never reach the next file.
        try {
            hooks.importData(path, end);
        } catch (const std::exception& e) {
            QALLoggerManager::error(QStringLiteral("导入失败: ") + QString::fromUtf8(e.what()));
            end(QALQdatFileImportErrorCode::unknown);
        }
    }

    void downloadFile(const QALPhotoEntityPtr& photo, Errors errors, std::function<void()> done)
    {
        auto self = shared_from_this();
        const int index = indexOf(photo);
        // Each path below ends in this call, which moves the list to the file just dealt with and
        // then lets the caller go on. A path that left it out would leave the run unfinished and
        // its batch held.
        const auto scrolled = [self, index, done] {
            if (self->scrollTo)
                self->scrollTo(index);
            done();
        };
        const QString base = QALConfig::networkLocalPath().get();
        const std::optional<QString> target = QALHttpDevice::localFilePath(*photo, base);
        if (!target) {
            setStatus(photo, QALPhotoDownLoadStatus::notFound, QStringLiteral("文件名无效"));
            errors->append({photo->name + QStringLiteral(".qdat"), QALQdatFileImportErrorCode::notFound});
            return scrolled();
        }
        QDir root(base);
        // QDir::mkdir() makes a single level and fails when the folder is there already, so each
        // level is looked for first. The base folder is not made here: if it is missing, the file
        // fails.
        const bool folders = root.exists() && (root.exists(photo->deviceFolder) || root.mkdir(photo->deviceFolder))
                             && (QDir(root.filePath(photo->deviceFolder)).exists(photo->album)
                                 || QDir(root.filePath(photo->deviceFolder)).mkdir(photo->album));
        if (!folders) {
            // Reported, so that the run does not end silently.
            QALLoggerManager::error(QStringLiteral("无法创建下载文件夹: ") + QFileInfo(*target).absolutePath());
            setStatus(photo, QALPhotoDownLoadStatus::failed, QStringLiteral("无法创建下载文件夹"));
            errors->append({*target, QALQdatFileImportErrorCode::notFound});
            return scrolled();
        }
        // Downloads land under another name and are renamed once complete,
        // so a file at the target is a whole one.
        if (QFileInfo(*target).isFile()) {
            // Imported without a transfer. This is why reDownload() removes the old file first.
            importFile(photo, QALPhotoDownLoadStatus::alreadyExist, *target,
                       [errors, path = *target, scrolled](QALQdatFileImportErrorCode code) {
                           if (code != QALQdatFileImportErrorCode::ok)
                               errors->append({path, code});
                           scrolled();
                       });
            return;
        }
        // Clears what an earlier attempt left, before the row shows as downloading.
        photo->progress.set(0.0);
        setStatus(photo, QALPhotoDownLoadStatus::downloading);
        // A new handle for each transfer, set before the transfer starts so that stop() can reach
        // it from the first moment.
        cancel = std::make_shared<QALHttpCancelHandle>();
        const auto progress = [self, photo](qint64 received, qint64 total) {
            // Without a known total there is nothing to divide by, and the row keeps its last
            // figure. With 375 of 1000 bytes the progress is 0.375, shown as "37.5%".
            if (total <= 0)
                return;
            photo->progress.set(double(received) / double(total));
            if (self->changed)
                self->changed(photo.get());
        };
        device->downLoadFile(photo, progress, cancel,
                             [self, photo, errors, path = *target, scrolled](const QALDownloadResult& r) {
                                 self->cancel.reset();
                                 // This outcome goes into the error list and marks the row
                                 // notFound, which offers no re-download. Any other outcome but a
                                 // saved file leaves the row `failed`, which does offer one and is
                                 // told by the closing toast if the error list stays empty.
                                 if (r.outcome == QALDownloadResult::Outcome::failed) {
                                     self->setStatus(photo, QALPhotoDownLoadStatus::notFound, r.error);
                                     errors->append({photo->name + QStringLiteral(".qdat"),
                                                     QALQdatFileImportErrorCode::notFound});
                                     return scrolled();
                                 }
                                 // A saved result counts only if the file is really at the target,
                                 // since the import reads it from there.
                                 if (r.outcome != QALDownloadResult::Outcome::saved || !QFileInfo(path).isFile()) {
                                     // Shown in the row: a full disk is not a missing file.
                                     self->setStatus(photo, QALPhotoDownLoadStatus::failed, r.error);
                                     return scrolled();
                                 }
                                 self->importFile(photo, QALPhotoDownLoadStatus::successful, path,
                                                  [errors, path, scrolled](QALQdatFileImportErrorCode code) {
                                                      if (code != QALQdatFileImportErrorCode::ok)
                                                          errors->append({path, code});
                                                      scrolled();
                                                  });
                             });
    }

    void reDownload(const QALPhotoEntityPtr& photo)
    {
        // One file at a time: never beside the run or another re-download.
        if (!isFinished.get())
            return;
        if (!enoughSpace()) {
            toast(noSpaceText);
            return;
        }
        batch = hooks.beginBatch();
        if (!batch) {
            toast(QStringLiteral("正在导入数据，请稍后再试"));
            return;
        }
        // Read now, because downloadFile() overwrites the status; it picks the heading of the
        // error list below.
        const bool wasRepeat = photo->status.get() == QALPhotoDownLoadStatus::alreadyExist;
        // Done only after the checks for space and batch, so that a refused re-download leaves the
        // old file in place. Were the file still there, downloadFile() would import it again
        // instead of fetching it.
        if (const auto target = QALHttpDevice::localFilePath(*photo, QALConfig::networkLocalPath().get());
            target && QFileInfo(*target).isFile())
            QFile::remove(*target);
        isFinished.set(false);
        auto errors = std::make_shared<QList<QALImportResult>>();
        auto self = shared_from_this();
        // Ends without close(), unlike the run: the dialog stays open for the other rows. The
        // batch is released before the error list appears.
        downloadFile(photo, errors, [self, errors, wasRepeat] {
            self->isFinished.set(true);
            self->batch.reset();
            if (!errors->isEmpty())
                self->hooks.showErrorList(wasRepeat ? QStringLiteral("网络导入: 文件导入失败") : failedHeading, *errors);
            self->hooks.refresh();
        });
    }

    void stop()
    {
        // Must come before cancel(): the transfer's callback may run at once and reach next(),
        // which would start another file if it did not see the stop.
        isStopped.set(true);
        // Null between transfers, for instance during an import. The import then runs to its end,
        // and next() stops after it.
        if (cancel)
            cancel->cancel();
        // A cancel may end the run at once, which refreshes by itself.
        if (!isFinished.get())
            hooks.refresh();
        close();
    }
};

// --------------------------------------------------------------- the dialog

QALDownLoadPhotoWidget::QALDownLoadPhotoWidget(double width, double height, std::function<void()> onClose,
                                               std::shared_ptr<QALHttpDevice> httpDevice, Hooks hooks,
                                               QALNetworkController* controller, QWidget* parent) :
    QWidget(parent), m_run(std::make_shared<Run>())
{
    setObjectName(QStringLiteral("QALDownLoadPhotoWidget"));
    setFixedSize(qRound(width), qRound(height));
    if (!controller)
        controller = QALNetworkController::to();
    // Fills in just the hooks the caller left empty. The defaults look up the data controller when
    // called, not now; without one the import still answers, with `unknown`, so that the run can
    // go on.
    if (!hooks.importData)
        hooks.importData = [](const QString& path, std::function<void(QALQdatFileImportErrorCode)> done) {
            if (QALDataController* c = QALDataController::to())
                c->importData(path, std::move(done));
            else
                done(QALQdatFileImportErrorCode::unknown);
        };
    if (!hooks.refresh)
        hooks.refresh = [] {
            if (QALDataController* c = QALDataController::to())
                c->refresh();
        };
    if (!hooks.beginBatch)
        hooks.beginBatch = []() -> std::shared_ptr<void> {
            QALDataController* c = QALDataController::to();
            // Without a controller a dummy token is given, as a null pointer would be read as a
            // refusal.
            return c ? c->tryBeginImportBatch() : std::make_shared<int>(0);
        };
    if (!hooks.freeBytes)
        hooks.freeBytes = [](const QString& path) { return IQALDiskSpace::current().freeBytes(path); };
    if (!hooks.showToast)
        hooks.showToast = [](const QString& text) { QALToastUtil::showText(text); };
    if (!hooks.showErrorList)
        hooks.showErrorList = [](const QString& heading, const QList<QALImportResult>& errors) {
            QALFunctions::showErrorListMsg(heading, errors);
        };
    if (!hooks.showLoading)
        hooks.showLoading = [] { return QALToastUtil::showLoading(); };
    m_run->hooks = std::move(hooks);
    m_run->device = std::move(httpDevice);
    // The run's own copy, also given to the model below, so that the row numbers of both agree
    // even if the controller's queue changes later.
    m_run->list = controller->downloadList;
    m_run->onClose = std::move(onClose);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A list that paints the rows on screen only: a queue of a hundred
    // thousand files shows as fast as one of ten.
    m_model = new QALDownloadListModel(m_run->list, this);
    // White around the rows, as on a page.
    auto* sheet = new QWidget(this);
    sheet->setAutoFillBackground(true);
    QPalette pal = sheet->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    sheet->setPalette(pal);
    // Leaves 50 for the foot: a dialog 464 high has a sheet of 414. A height below 50 gives 0
    // rather than a negative one.
    sheet->setFixedHeight(qMax(0, qRound(height) - 50));
    auto* sheetColumn = new QVBoxLayout(sheet);
    sheetColumn->setContentsMargins(0, 16, 0, 16);
    m_list = new QListView(sheet);
    m_list->setObjectName(QStringLiteral("downloadList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    // Makes the scroll bar count pixels, as _scrollToListPosition() expects; counted by item, a
    // row's pixel position would be far too large.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setPalette(pal);
    QALTheme::applyScrollbarTheme(m_list);
    // The delegate and the foot button hold the run weakly. The button's state function is also
    // kept by the run's own isFinished, where a strong pointer would make the run keep itself
    // alive.
    std::weak_ptr<Run> weak = m_run;
    m_delegate = new QALDownloadRowDelegate(m_model, m_list, [weak, model = m_model](int row) {
        if (auto run = weak.lock())
            if (const QALPhotoEntityPtr photo = model->photo(row))
                run->reDownload(photo);
    });
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_model);
    sheetColumn->addWidget(m_list);
    column->addWidget(sheet);
    QPointer<QALDownloadListModel> model(m_model);
    // The run may outlive the dialog, so the model is reached through a guarded pointer that turns
    // null when it is deleted.
    m_run->changed = [model](const QALPhotoEntity* photo) {
        if (model)
            model->photoChanged(photo);
    };
    // A re-download waits for the run (or another re-download) to end.
    m_run->isFinished.watch(m_model, [model = m_model](const bool& finished) { model->setRunFinished(finished); });

    auto* foot = new QWidget(this);
    foot->setFixedHeight(50);
    auto* footRow = new QHBoxLayout(foot);
    footRow->setContentsMargins(0, 0, 10, 0);
    footRow->addStretch();
    QALElevatedButton::Options o;
    o.autoWidth = true;
    o.height = 36;
    o.borderWidth = 1;
    auto* button = new QALElevatedButton(QStringLiteral("停止"), o, {}, foot);
    button->setObjectName(QStringLiteral("footButton"));
    footRow->addWidget(button);
    column->addWidget(foot);
    m_foot = button;
    // One button with two jobs: it stops a run that is going on and closes the dialog after it.
    // The tap handler is replaced at each change, including those made by a re-download.
    const auto footState = [button, weak](bool finished) {
        button->setText(finished ? QStringLiteral("导入完成") : QStringLiteral("停止"));
        button->setOptions(button->options()); // sized to the new text
        button->setOnTap([weak, finished] {
            if (auto run = weak.lock())
                finished ? run->close() : run->stop();
        });
        button->update();
    };
    m_run->isFinished.watch(button, footState);

    m_scroll = new QPropertyAnimation(m_list->verticalScrollBar(), "value", this);
    m_scroll->setEasingCurve(QEasingCurve::InOutCubic);
    QPointer<QALDownLoadPhotoWidget> self(this);
    m_run->scrollTo = [self](int index) {
        if (self)
            self->_scrollToListPosition(index);
    };
    // The button was made without a tap handler, so it gets its stop state here.
    footState(false);
    // From the event loop, so that the pop-up around the dialog exists when
    // the run closes it.
    m_run->isFinished.set(false);
    // Bound to the dialog: if that is deleted before the event loop gets here, the run never
    // starts. isFinished is already false, so no re-download can slip in ahead of it.
    QTimer::singleShot(0, this, [run = m_run] { run->startDownLoad(); });
}

QALDownLoadPhotoWidget::~QALDownLoadPhotoWidget()
{
    // Closing by the window's icon ends the run like the stop button: the
    // transfer under way is cancelled and no further file is started.
    m_run->scrollTo = {};
    // Both callbacks are emptied before cancel(), which may call back at once. The guarded
    // pointers are not yet null at this point, so the calls would reach a dialog that is being
    // destroyed.
    m_run->changed = {};
    if (!m_run->isFinished.get()) {
        m_run->isStopped.set(true);
        if (m_run->cancel)
            m_run->cancel->cancel();
    }
}

QALDownLoadPhotoWidget* QALDownLoadPhotoWidget::open(std::shared_ptr<QALHttpDevice> httpDevice, Hooks hooks,
                                                     QALNetworkController* controller)
{
    // Dialog and window need a way to close before showModal() has returned the closer. They share
    // this box instead, and closeFn does nothing while it is empty.
    auto close = std::make_shared<QALToastUtil::Closer>();
    const auto closeFn = [close] {
        if (*close)
            (*close)();
    };
    // The 464 here and the 48 below add up to the window's 512.
    auto* widget = new QALDownLoadPhotoWidget(904, 464, closeFn, std::move(httpDevice), std::move(hooks), controller);
    auto* window = new QALModalWinWidget(512, 904, 48, closeFn, QStringLiteral("从网络导入"), widget, false);
    *close = QALToastUtil::showModal(window, groupKey, 200);
    return widget;
}

Observable<bool>& QALDownLoadPhotoWidget::isStopped() { return m_run->isStopped; }
Observable<bool>& QALDownLoadPhotoWidget::isFinished() { return m_run->isFinished; }
bool QALDownLoadPhotoWidget::checkNetworkDiskFreeSpace() const { return m_run->enoughSpace(); }
void QALDownLoadPhotoWidget::stop() { m_run->stop(); }
void QALDownLoadPhotoWidget::reDownload(const QALPhotoEntityPtr& photo) { m_run->reDownload(photo); }
// There is no timer until the first import, hence the test for null.
bool QALDownLoadPhotoWidget::isHeartBeatActive() const { return m_run->heartBeat && m_run->heartBeat->isActive(); }
QAbstractItemModel* QALDownLoadPhotoWidget::model() const { return m_model; }

QRect QALDownLoadPhotoWidget::redownloadRect(int index) const
{
    // An index outside the model has no visual rectangle and gives an empty one. thumbnailRect()
    // does the same.
    const QModelIndex at = m_model->index(index);
    const QRect row = m_list->visualRect(at);
    return row.isValid() ? m_delegate->buttonRect(row, at) : QRect();
}

QRect QALDownLoadPhotoWidget::thumbnailRect(int index) const
{
    const QRect row = m_list->visualRect(m_model->index(index));
    return row.isValid() ? m_delegate->thumbnailRect(row) : QRect();
}

QString QALDownLoadPhotoWidget::progressText(double fraction) { return QALDownloadListModel::progressText(fraction); }

void QALDownLoadPhotoWidget::_scrollToListPosition(int index)
{
    // indexOf() gives -1 for a file that is not in the queue.
    if (index < 0 || index >= m_run->list.size())
        return;
    // A file may end while the list is still moving for the one before. The new move then starts
    // from where the bar stands now, without a jump.
    m_scroll->stop();
    m_scroll->setDuration(QALAnimations::duration(500));
    m_scroll->setStartValue(m_list->verticalScrollBar()->value());
    // Puts the row at the top of the view. The last rows cannot get that far, so the target is
    // held to the bar's maximum.
    m_scroll->setEndValue(qMin(index * rowHeight, m_list->verticalScrollBar()->maximum()));
    m_scroll->start();
}
