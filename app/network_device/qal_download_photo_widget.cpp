#include "network_device/qal_download_photo_widget.h"

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "data/qal_disk_space.h"
#include "network_device/qal_http_device.h"
#include "network_device/qal_network_controller.h"
#include "network_device/qal_thumbnail_image.h"
#include "utils/button/qal_elevated_button.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/modal_window/qal_modal_win_widget.h"
#include "utils/qal_functions.h"
#include "utils/qal_logger.h"
#include "utils/theme/qal_assets.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

const QString QALDownLoadPhotoWidget::groupKey = QStringLiteral("QALDownPhotoDialog");

namespace {
const QString noSpaceText = QStringLiteral("下载磁盘空间不足");
const QString failedHeading = QStringLiteral("文件导入失败");
} // namespace

// ------------------------------------------------------------------ the run

struct QALDownLoadPhotoWidget::Run : std::enable_shared_from_this<Run> {
    using Errors = std::shared_ptr<QList<QALImportResult>>;

    Hooks hooks;
    std::shared_ptr<QALHttpDevice> device;
    QList<QALPhotoEntityPtr> list;
    std::function<void()> onClose;
    std::function<void(int)> scrollTo;
    Observable<bool> isStopped{false};
    Observable<bool> isFinished{true};
    QALHttpCancelHandlePtr cancel; // of the transfer under way
    std::unique_ptr<QTimer> heartBeat;
    std::shared_ptr<void> batch;

    bool closed = false;
    void close()
    {
        if (closed)
            return;
        closed = true;
        if (onClose)
            onClose();
    }

    void toast(const QString& text) const { hooks.showToast(text); }

    bool enoughSpace() const
    {
        const qint64 free = hooks.freeBytes(QALConfig::networkLocalPath().get());
        if (free < 0)
            return true;
        QALLoggerManager::info(QStringLiteral("checkNetworkDiskFreeSpace ") + QString::number(free));
        return free >= minFreeBytes;
    }

    void startHeartBeat()
    {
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
            isFinished.set(true);
            close();
            return;
        }
        next(0, std::make_shared<QList<QALImportResult>>());
    }

    void next(int index, Errors errors)
    {
        if (index >= list.size() || isStopped.get())
            return finish(errors);
        if (!enoughSpace()) {
            toast(noSpaceText);
            return finish(errors);
        }
        downloadFile(list[index], errors, [self = shared_from_this(), index, errors] { self->next(index + 1, errors); });
    }

    void finish(const Errors& errors)
    {
        isFinished.set(true);
        batch.reset();
        if (!errors->isEmpty())
            hooks.showErrorList(failedHeading, *errors);
        else
            close();
        hooks.refresh();
    }

    // Imports the file at `path` under the loading overlay, with the
    // heartbeat going; `done` gets the result code.
    void importFile(const QALPhotoEntityPtr& photo, QALPhotoDownLoadStatus status, const QString& path,
                    std::function<void(QALQdatFileImportErrorCode)> done)
    {
        photo->status.set(status);
        startHeartBeat();
        auto loading = std::make_shared<QALOverlayCloser>(hooks.showLoading());
        auto self = shared_from_this();
        const auto end = [self, loading, path, done](QALQdatFileImportErrorCode code) {
            loading->close();
            self->stopHeartBeat();
            QALLoggerManager::info(QStringLiteral("import:") + path);
            done(code);
        };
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
        const int index = list.indexOf(photo);
        const auto scrolled = [self, index, done] {
            if (self->scrollTo)
                self->scrollTo(index);
            done();
        };
        const QString base = QALConfig::networkLocalPath().get();
        const std::optional<QString> target = QALHttpDevice::localFilePath(*photo, base);
        if (!target) {
            photo->status.set(QALPhotoDownLoadStatus::notFound);
            errors->append({photo->name + QStringLiteral(".qdat"), QALQdatFileImportErrorCode::notFound});
            return scrolled();
        }
        QDir root(base);
        const bool folders = root.exists() && (root.exists(photo->deviceFolder) || root.mkdir(photo->deviceFolder))
                             && (QDir(root.filePath(photo->deviceFolder)).exists(photo->album)
                                 || QDir(root.filePath(photo->deviceFolder)).mkdir(photo->album));
        if (!folders) {
            // Reported, so that the run does not end silently.
            QALLoggerManager::error(QStringLiteral("无法创建下载文件夹: ") + QFileInfo(*target).absolutePath());
            photo->status.set(QALPhotoDownLoadStatus::failed);
            errors->append({*target, QALQdatFileImportErrorCode::notFound});
            return scrolled();
        }
        // Downloads land under another name and are renamed once complete,
        // so a file at the target is a whole one.
        if (QFileInfo(*target).isFile()) {
            importFile(photo, QALPhotoDownLoadStatus::alreadyExist, *target,
                       [errors, path = *target, scrolled](QALQdatFileImportErrorCode code) {
                           if (code != QALQdatFileImportErrorCode::ok)
                               errors->append({path, code});
                           scrolled();
                       });
            return;
        }
        photo->status.set(QALPhotoDownLoadStatus::downloading);
        photo->progress.set(0.0);
        cancel = std::make_shared<QALHttpCancelHandle>();
        const auto progress = [photo](qint64 received, qint64 total) {
            if (total > 0)
                photo->progress.set(double(received) / double(total));
        };
        device->downLoadFile(photo, progress, cancel,
                             [self, photo, errors, path = *target, scrolled](const QALDownloadResult& r) {
                                 self->cancel.reset();
                                 if (r.outcome == QALDownloadResult::Outcome::failed) {
                                     photo->status.set(QALPhotoDownLoadStatus::notFound);
                                     errors->append({photo->name + QStringLiteral(".qdat"),
                                                     QALQdatFileImportErrorCode::notFound});
                                     return scrolled();
                                 }
                                 if (r.outcome != QALDownloadResult::Outcome::saved || !QFileInfo(path).isFile()) {
                                     photo->status.set(QALPhotoDownLoadStatus::failed);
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
        const bool wasRepeat = photo->status.get() == QALPhotoDownLoadStatus::alreadyExist;
        if (const auto target = QALHttpDevice::localFilePath(*photo, QALConfig::networkLocalPath().get());
            target && QFileInfo(*target).isFile())
            QFile::remove(*target);
        isFinished.set(false);
        auto errors = std::make_shared<QList<QALImportResult>>();
        auto self = shared_from_this();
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
        isStopped.set(true);
        if (cancel)
            cancel->cancel();
        // A cancel may end the run at once, which refreshes by itself.
        if (!isFinished.get())
            hooks.refresh();
        close();
    }
};

// ------------------------------------------------------------------ one row

namespace {

// The status picture of a row.
class StatusIcon : public QWidget {
public:
    explicit StatusIcon(QWidget* parent) : QWidget(parent) { setFixedSize(32, 32); }
    void setImage(const QString& image)
    {
        m_image = image;
        update();
    }
    QString image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_image.isEmpty())
            return;
        QPainter p(this);
        p.drawPixmap(rect(), QALAssets::pixmap(m_image, size(), QColor(), devicePixelRatioF()));
    }

private:
    QString m_image;
};

class DownloadRow : public QWidget {
public:
    DownloadRow(const QALPhotoEntityPtr& photo, Observable<bool>& finished, std::function<void()> onRedownload,
                QWidget* parent) :
        QWidget(parent), m_photo(photo)
    {
        setObjectName(QStringLiteral("downloadRow"));
        setFixedHeight(QALDownLoadPhotoWidget::rowHeight);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(64 + 12, 0, 0, 1);
        row->setSpacing(12);
        auto* name = new QALText(photo->album + QLatin1Char('/') + photo->name, false,
                                 QALText::textStyle14w400(QALColors::text), Qt::AlignLeft | Qt::AlignVCenter, 1, this);
        row->addWidget(name, 1);
        m_icon = new StatusIcon(this);
        m_icon->setObjectName(QStringLiteral("statusIcon"));
        row->addWidget(m_icon);
        m_progress = new QALText(QString(), false, QALText::textStyle14w400(QALColors::link),
                                 Qt::AlignLeft | Qt::AlignVCenter, 1, this);
        m_progress->setObjectName(QStringLiteral("progress"));
        m_progress->setFixedWidth(100);
        row->addWidget(m_progress);
        QALElevatedButton::Options o;
        o.autoWidth = true;
        o.height = 32;
        o.borderWidth = 1;
        m_button = new QALElevatedButton(QStringLiteral("重复下载"), o, std::move(onRedownload), this);
        m_button->setObjectName(QStringLiteral("redownload"));
        row->addWidget(m_button);
        photo->status.watch(this, [this](const QALPhotoDownLoadStatus&) { refresh(); });
        photo->progress.watch(this, [this](const double&) { refresh(); });
        // A re-download waits for the run (or another re-download) to end.
        finished.watch(this, [this](const bool& f) { m_button->setEnabled(f); });
        m_button->setEnabled(finished.get());
        refresh();
    }

    static QString statusImage(QALPhotoDownLoadStatus status)
    {
        switch (status) {
        case QALPhotoDownLoadStatus::wait: return QStringLiteral("images/download_wait.png");
        case QALPhotoDownLoadStatus::downloading: return {};
        case QALPhotoDownLoadStatus::successful: return QStringLiteral("images/download_successful.png");
        case QALPhotoDownLoadStatus::failed:
        case QALPhotoDownLoadStatus::notFound: return QStringLiteral("images/download_failed.png");
        case QALPhotoDownLoadStatus::alreadyExist: return QStringLiteral("images/download_repeat.png");
        }
        return {};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect thumb(0, (height() - 40) / 2, 64, 40);
        // Decoded once, at the size of the row's picture.
        const QImage empty;
        const QImage& image = m_photo->thumbnail
                                  ? m_picture.image(*m_photo->thumbnail, (QSizeF(thumb.size()) * devicePixelRatioF()).toSize())
                                  : empty;
        if (!image.isNull()) {
            // Covered: the middle of the picture in the shape of the box.
            const QSize part = thumb.size().scaled(image.size(), Qt::KeepAspectRatio);
            p.drawImage(thumb, image,
                        QRect(QPoint((image.width() - part.width()) / 2, (image.height() - part.height()) / 2), part));
        } else {
            p.drawPixmap(thumb, QALAssets::pixmap(QStringLiteral("images/default_photo.png"), thumb.size(), QColor(),
                                                  devicePixelRatioF()));
        }
        p.fillRect(QRect(0, height() - 1, width(), 1), QALColors::border);
    }

private:
    void refresh()
    {
        const QALPhotoDownLoadStatus s = m_photo->status.get();
        const bool again = s == QALPhotoDownLoadStatus::alreadyExist || s == QALPhotoDownLoadStatus::failed;
        m_button->setVisible(again);
        m_icon->setImage(statusImage(s));
        m_progress->setVisible(s == QALPhotoDownLoadStatus::downloading);
        m_progress->setSourceText(s == QALPhotoDownLoadStatus::downloading
                                      ? QALDownLoadPhotoWidget::progressText(m_photo->progress.get())
                                      : QString());
        update();
    }

    QALPhotoEntityPtr m_photo;
    QALThumbnailImage m_picture;
    StatusIcon* m_icon;
    QALText* m_progress;
    QALElevatedButton* m_button;
};

} // namespace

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
    m_run->list = controller->downloadList;
    m_run->onClose = std::move(onClose);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_list = new QScrollArea(this);
    m_list->setObjectName(QStringLiteral("downloadList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFixedHeight(qMax(0, qRound(height) - 50));
    QALTheme::applyScrollbarTheme(m_list);
    auto* rows = new QWidget;
    rows->setAutoFillBackground(true);
    QPalette pal = rows->palette();
    pal.setColor(QPalette::Window, Qt::white);
    rows->setPalette(pal);
    auto* rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(16, 16, 16, 16);
    rowColumn->setSpacing(0);
    std::weak_ptr<Run> weak = m_run;
    for (const QALPhotoEntityPtr& photo : std::as_const(m_run->list)) {
        auto* r = new DownloadRow(photo, m_run->isFinished, [weak, photo] {
            if (auto run = weak.lock())
                run->reDownload(photo);
        }, rows);
        m_rows.append(r);
        rowColumn->addWidget(r);
    }
    rowColumn->addStretch();
    m_list->setWidget(rows);
    column->addWidget(m_list);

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
    footState(false);
    // From the event loop, so that the pop-up around the dialog exists when
    // the run closes it.
    m_run->isFinished.set(false);
    QTimer::singleShot(0, this, [run = m_run] { run->startDownLoad(); });
}

QALDownLoadPhotoWidget::~QALDownLoadPhotoWidget()
{
    // Closing by the window's icon ends the run like the stop button: the
    // transfer under way is cancelled and no further file is started.
    m_run->scrollTo = {};
    if (!m_run->isFinished.get()) {
        m_run->isStopped.set(true);
        if (m_run->cancel)
            m_run->cancel->cancel();
    }
}

QALDownLoadPhotoWidget* QALDownLoadPhotoWidget::open(std::shared_ptr<QALHttpDevice> httpDevice, Hooks hooks,
                                                     QALNetworkController* controller)
{
    auto close = std::make_shared<QALToastUtil::Closer>();
    const auto closeFn = [close] {
        if (*close)
            (*close)();
    };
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
bool QALDownLoadPhotoWidget::isHeartBeatActive() const { return m_run->heartBeat && m_run->heartBeat->isActive(); }
QWidget* QALDownLoadPhotoWidget::row(int index) const { return m_rows.value(index); }

QString QALDownLoadPhotoWidget::progressText(double fraction)
{
    return QString::number(fraction * 100.0, 'f', 1) + QLatin1Char('%');
}

void QALDownLoadPhotoWidget::_scrollToListPosition(int index)
{
    if (index < 0 || index >= m_run->list.size())
        return;
    m_scroll->stop();
    m_scroll->setDuration(QALAnimations::duration(500));
    m_scroll->setStartValue(m_list->verticalScrollBar()->value());
    m_scroll->setEndValue(qMin(index * rowHeight, m_list->verticalScrollBar()->maximum()));
    m_scroll->start();
}
