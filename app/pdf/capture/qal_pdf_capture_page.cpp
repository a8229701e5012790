/*
 * Works through an export's captures one at a time: it shows an item's widget, waits until its
 * card or video is ready, renders it to a PNG, and starts the report builder after the last.
 * Control runs from start through showCurrent to a card's call-back, then saveToFile, _saveFile
 * and updateProgress, which shows the next item or finishes. QALConfig::listGlobalKey holds a done
 * flag per item key, and the number of done flags is the index of the next item, so items must be
 * settled in order. Failures and time-outs go through giveUp, which also sets the flag. Delayed
 * steps carry their item's key and are dropped once isCurrent rejects it.
 */
#include "pdf/capture/qal_pdf_capture_page.h"

#include "cfg/qal_config.h"
#include "devices/imager/data/qal_base_data.h"
#include "pdf/qal_word.h"
#include "pdf/qal_word_route.h"
#include "utils/qal_logger.h"
#include "utils/qal_safe_file.h"
#include "utils/videoPlayer/qal_media_backend.h"
#include "utils/videoPlayer/qal_video_player_provider.h"

#include <QDir>
#include <QFile>
#include <QPainter>

#include <cmath>

QString QALCaptureItem::path() const { return QALBaseData::joinPath(dataDir, name + QStringLiteral(".png")); }

QALCapturePage::Timings& QALCapturePage::timings()
{
    static Timings t;
    return t;
}

int& QALCapturePage::itemTimeoutMs()
{
    // Handed out by reference so that a caller can change it; showCurrent reads it afresh for each
    // item.
    static int ms = 15000;
    return ms;
}

QALCapturePage::QALCapturePage(QWidget* parent) : QWidget(parent), m_watchdog([this] { skipCurrent(); })
{
    setObjectName(QStringLiteral("PDFGeneratePage"));
    setFixedSize(kWidth, kHeight);
}

QALCapturePage::~QALCapturePage()
{
    // Closed before the builder took over: the export is cancelled.
    if (m_started && !m_finished)
        QALConfig::exportProgress().set(0);
}

void QALCapturePage::start()
{
    if (m_started)
        return;
    m_started = true;
    const QString target = exportTarget();
    const auto refuse = [this, &target](const QString& why) {
        // Told now, with the reason, rather than after every capture.
        QALLoggerManager::error(QStringLiteral("导出目标不可写: ") + why);
        // Set before the signal goes out: from here isCurrent turns pending steps away, and the
        // destructor leaves the progress alone.
        m_finished = true;
        m_items.clear();
        emit refused(why);
        // The end of the export removes the dialog and this page with it:
        // not from inside the page's own call.
        QTimer::singleShot(0, [target, why] { QALWordRoute::finishExport(false, target, {}, why); });
    };
    // A null target skips both checks. An empty string that is not null would still be checked.
    if (!target.isNull()) {
        if (const auto why = QALWordRoute::targetProblem(target))
            return refuse(*why);
    }
    m_items = _createForm();
    if (!target.isNull()) {
        if (const auto why = QALWordRoute::roomProblem(target, m_items)) {
            // The room check needs the built items, so _createForm has already entered their keys;
            // they are taken out again.
            QALConfig::listGlobalKey().clear();
            return refuse(*why);
        }
    }
    if (m_items.isEmpty()) {
        finishOnce();
        return;
    }
    // The first item is shown on the next turn, after start has returned. A negative m_index means
    // that no item has been shown yet.
    QTimer::singleShot(0, this, [this] {
        if (m_index < 0) {
            m_index = 0;
            showCurrent();
        }
    });
}

QList<QALCaptureItem> QALCapturePage::_createForm()
{
    QALConfig::exportCutImageIndex().set(0);
    QALConfig::listGlobalKey().clear();
    static quint64 serial = 0;
    QList<QALCaptureItem> items = buildItems();
    for (QALCaptureItem& item : items) {
        // The serial runs on across all pages of the process: after a run with five items the next
        // begins at capture-6, so a late step from an earlier run cannot match a current key.
        item.key = QStringLiteral("capture-%1").arg(++serial);
        QALConfig::listGlobalKey().insert(item.key, false);
    }
    return items;
}

void QALCapturePage::showCurrent()
{
    m_watchdog.stop();
    if (m_current) {
        m_current->hide();
        // Not deleted directly, because showCurrent can be reached from inside a video's
        // prepareFrame call-back, by way of failItem and giveUp.
        m_current->deleteLater();
        m_current = nullptr;
    }
    // From here areaOf finds nothing until the next item's make registers its own area.
    m_areas.clear();
    if (m_finished || m_index < 0 || m_index >= m_items.size()) {
        m_warm.clear();
        return;
    }
    const QALCaptureItem& item = m_items[m_index];
    QWidget* area = item.make ? item.make(*this, item) : nullptr;
    // Started even when make gave no widget: the return below then leaves the item to the
    // time-out, which gives it up so that the export goes on.
    m_watchdog.start(std::chrono::milliseconds(itemTimeoutMs()));
    warmNext();
    if (!area)
        return;
    area->setParent(this);
    area->move(0, 0);
    area->show();
    m_current = area;
    emit itemShown(m_index);
    const QString key = item.key;
    // Renders the cards once by hand, so that their first paint and the call-back tied to it come
    // even if the window system sends no paint event.
    QTimer::singleShot(0, this, [this, key] {
        if (isCurrent(key))
            drawFrame(m_current);
    });
}

void QALCapturePage::warmNext()
{
    // The current item's card has asked for its player by now: what was held
    // for it, and for anything before it, is let go.
    for (auto it = m_warm.begin(); it != m_warm.end();)
        it = it.key() <= m_index ? m_warm.erase(it) : std::next(it);
    // One warm-up is held at a time. If items 1 and 4 can be warmed, item 1 is opened while item 0
    // is shown, and item 4 once item 1 is on screen.
    if (!m_warm.isEmpty())
        return;
    for (int i = m_index + 1; i < m_items.size(); ++i) {
        if (m_items[i].warm) {
            if (auto held = m_items[i].warm())
                m_warm.insert(i, std::move(held));
            // Stops at the nearest item that can be warmed, even if nothing came back; the next
            // showCurrent tries again.
            return;
        }
    }
}

bool QALCapturePage::isCurrent(const QString& key) const
{
    // The test behind every delayed step: the key must belong to the item at m_index, and the page
    // must not have finished.
    return !m_finished && m_index >= 0 && m_index < m_items.size() && m_items[m_index].key == key;
}

void QALCapturePage::registerArea(const QString& key, QWidget* area) { m_areas.insert(key, area); }

QWidget* QALCapturePage::areaOf(const QString& key) const
{
    if (!isCurrent(key))
        return nullptr;
    return m_areas.value(key).data();
}

void QALCapturePage::after(const QString& key, int ms, std::function<void()> step)
{
    // The step is dropped if the page is deleted or another item has become current by then. A
    // negative delay counts as 0.
    QTimer::singleShot(std::max(0, ms), this, [this, key, step = std::move(step)] {
        if (isCurrent(key))
            step();
    });
}

QString QALCapturePage::captureDirOf(const QALBaseData& record)
{
    return QALWord::captureDir(record.dataDir, record.fileName);
}

QALCaptureItem QALCapturePage::itemFor(QALCaptureKind kind, QALBaseData& record, std::shared_ptr<QObject> hold)
{
    QALCaptureItem item;
    item.kind = kind;
    item.name = qalCaptureName(kind);
    item.dataDir = captureDirOf(record);
    item.record = &record;
    // Keeps the record's owner alive for as long as the item exists; itemsOf passes the view's own
    // data pointer here.
    item.hold = std::move(hold);
    return item;
}

void QALCapturePage::whenFrameShown(const QString& key, QALVideoBackend* video, int maxMs, std::function<void()> step)
{
    // With no video, or with a frame already showing, the step still waits for the next turn, so
    // it never runs inside the caller.
    if (!video || !video->currentFrame().isNull()) {
        after(key, 0, std::move(step));
        return;
    }
    // The player's own wait for its first frame may have ended without it (a
    // window held past the sink's patience drops the frame): the frame is
    // sought again, and a video that still shows none is given up rather
    // than captured blank.
    QPointer<QALCapturePage> self(this);
    video->prepareFrame(video->position(), std::max(0, maxMs), [self, key, step = std::move(step)](bool shown) {
        if (!self || !self->isCurrent(key))
            return;
        if (shown)
            step();
        else
            self->failItem(key, QStringLiteral("视频画面未在规定时间内显示"));
    });
}

QWidget* QALCapturePage::videoCloud(const QALCaptureItem& item, QALPdfVideoPlayerCard::Params params,
                                    std::function<void(QALPdfVideoPlayerCard& card)> loaded)
{
    auto* box = new QWidget;
    box->resize(kWidth, kHeight);
    const int h = int(std::lround(kWidth * 9.0 / 16.0));
    // The call-backs must be in params before the card can be built, so they share this holder,
    // which is filled after construction. A load reported from within the constructor still works,
    // because onLoaded looks at the holder one turn later.
    auto card = std::make_shared<QPointer<QALPdfVideoPlayerCard>>();
    QPointer<QALCapturePage> self(this);
    const QString key = item.key;
    params.onLoaded = [self, key, card, loaded = std::move(loaded)](double value) {
        if (!self)
            return;
        QALLoggerManager::debug(QStringLiteral("............................PDF视频回调 %1............................")
                                    .arg(value));
        self->after(key, 0, [card, loaded] {
            if (*card && loaded)
                loaded(**card);
        });
    };
    // A video that cannot be shown never loads: its item is given up at once
    // rather than after the time-out (on the next turn, as the failure may be
    // told while the card is made).
    params.onFailed = [self, key](const QString& message) {
        if (self)
            self->after(key, 0, [self, key, message] { self->failItem(key, message); });
    };
    // The whole box is registered, not the video card, so the picture is kWidth by kHeight with
    // the 16:9 video centred vertically.
    registerArea(key, box);
    auto* video = new QALPdfVideoPlayerCard(std::move(params), box);
    video->setGeometry(0, (kHeight - h) / 2, kWidth, h);
    *card = video;
    return box;
}

namespace {

// A player opened ahead of its card, given back when the warm-up is dropped.
struct WarmPlayer {
    QString videoPath;
    // Set by the call-back in warmVideo once the provider has delivered a player; until then there
    // is nothing to give back.
    bool acquired = false;
    ~WarmPlayer()
    {
        if (acquired)
            if (auto* provider = QALVideoPlayerProvider::find())
                provider->updateVideoPlayerState(false, videoPath, QStringLiteral(""));
    }
};

} // namespace

std::function<std::shared_ptr<void>()> QALCapturePage::warmVideo(const QALPdfVideoPlayerCard::Params& params)
{
    QALVideoCardRequest request;
    request.startFrame = params.startFrame;
    request.record = params.record;
    request.onProgress = [](double, int) {};
    request.videoPath = params.videoPath;
    // The capture's card plays no audio: the same player it will ask for.
    request.audioPath = QStringLiteral("");
    request.startProgress = params.startProgress;
    // Nothing is opened until warmNext calls this function; the request is copied so that it does
    // not depend on params.
    return [request]() -> std::shared_ptr<void> {
        QALVideoPlayerProvider* provider = QALVideoPlayerProvider::find();
        if (!provider)
            return {};
        auto held = std::make_shared<WarmPlayer>();
        held->videoPath = request.videoPath;
        // The call-back holds only a weak reference, as a strong one would keep the warm-up alive
        // after m_warm has dropped it.
        std::weak_ptr<WarmPlayer> weak = held;
        const QString path = request.videoPath;
        provider->createVideoPlayer(request, [weak, path](QALVideoPlayerData* player, const QString&) {
            if (!player)
                return;
            // If the warm-up was dropped before its player arrived, WarmPlayer's destructor had
            // nothing to return, so the player is given back here.
            if (auto h = weak.lock())
                h->acquired = true;
            else if (auto* p = QALVideoPlayerProvider::find())
                p->updateVideoPlayerState(false, path, QStringLiteral(""));
        });
        return held;
    };
}

QWidget* QALCapturePage::chartArea(const QALCaptureItem& item, QWidget* card)
{
    // This size becomes the picture's size and replaces the one the card was built with.
    card->resize(item.kind == QALCaptureKind::prpd ? 500 : kWidth, 324);
    registerArea(item.key, card);
    return card;
}

std::function<void(QALBaseData*, const QString&, const QString&)> QALCapturePage::saveCallBack()
{
    QPointer<QALCapturePage> self(this);
    return [self](QALBaseData* record, const QString& key, const QString& name) {
        if (self)
            self->saveToFile(record, key, name);
    };
}

void QALCapturePage::saveToFile(QALBaseData* record, const QString& key, const QString& name)
{
    // The record was deleted before the card called back. Nothing is saved and the done flag stays
    // unset, so the time-out gives the item up.
    if (!record)
        return;
    const QString dir = captureDirOf(*record);
    // A failure here is just logged; _saveFile tries again before writing, and a failed write
    // gives the item up.
    if (!QDir().mkpath(dir))
        QALLoggerManager::error(QStringLiteral("截图目录创建失败: ") + dir);
    _saveFile(key, QALBaseData::joinPath(dir, name + QStringLiteral(".png")));
}

void QALCapturePage::_saveFile(const QString& key, const QString& path)
{
    QALLoggerManager::debug(QStringLiteral("_saveFile1  pngFileName=") + path);
    // Removed first, so that no earlier picture is left behind if this capture is dropped or
    // fails.
    if (QFile::exists(path))
        QFile::remove(path);
    if (!areaOf(key))
        return;
    QTimer::singleShot(0, this, [this, key, path] {
        QWidget* area = areaOf(key);
        // Looked up again because the item may have been saved or given up since the call was
        // queued.
        if (!area || QALConfig::listGlobalKey().value(key))
            return;
        QDir().mkpath(QFileInfo(path).path());
        QString error;
        if (!writeImage(captureArea(area), path, "PNG", &error)) {
            QALLoggerManager::error(QStringLiteral("截图保存失败: ") + path + QStringLiteral("  ") + error);
            failItem(key, error);
            return;
        }
        // Must be set before updateProgress, which finds the next item by counting these flags.
        QALConfig::listGlobalKey()[key] = true;
        QALLoggerManager::debug(QStringLiteral("_saveFile2  pngFileName=") + path);
        updateProgress();
    });
}

void QALCapturePage::skipCurrent()
{
    if (m_finished || m_index < 0 || m_index >= m_items.size())
        return;
    QALLoggerManager::warning(QStringLiteral("截图超时，跳过: ") + m_items[m_index].path());
    giveUp(QStringLiteral("time-out"));
}

void QALCapturePage::failItem(const QString& key, const QString& why)
{
    // Several failures reported for one item count once, and a failure after a successful save is
    // ignored.
    if (!isCurrent(key) || QALConfig::listGlobalKey().value(key))
        return;
    QALLoggerManager::warning(QStringLiteral("截图失败，跳过: ") + m_items[m_index].path() + QStringLiteral("  ") + why);
    giveUp(why);
}

void QALCapturePage::giveUp(const QString& why)
{
    m_watchdog.stop();
    const QALCaptureItem& item = m_items[m_index];
    // An old capture would put an earlier picture into this report.
    if (QFile::exists(item.path()))
        QFile::remove(item.path());
    m_skipped.insert(item.key);
    // Marked done although it failed, since otherwise the count would never reach the total;
    // m_skipped is what remembers the failure.
    QALConfig::listGlobalKey()[item.key] = true;
    // Sent while m_index still names the failed item, because updateProgress moves it on.
    emit itemFailed(m_index, why);
    updateProgress();
}

QStringList QALCapturePage::failedCaptures() const
{
    QStringList failed;
    for (const QALCaptureItem& item : m_items)
        if (m_skipped.contains(item.key))
            failed << item.path();
    return failed;
}

void QALCapturePage::updateProgress()
{
    if (m_finished)
        return;
    const auto& keys = QALConfig::listGlobalKey();
    int done = 0;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        done += it.value() ? 1 : 0;
    const int total = keys.size();
    // The captures fill the first 20 points of the export's progress, rounded down: 3 of 7 done
    // gives 60 / 7 = 8.
    const int progress = total > 0 ? done * 20 / total : 0;
    QALConfig::exportProgress().set(progress);
    QALLoggerManager::debug(QStringLiteral("预先截图进度: %1  %2/%3").arg(progress).arg(done).arg(total));
    QALConfig::exportCutImageIndex().set(done);
    if (done >= total) {
        // Now past the last item, so showCurrent just removes the old widget and lets go of any
        // warm-up before the end is announced.
        m_index = done;
        showCurrent();
        finishOnce();
        return;
    }
    // With two items done, index 2, the third item, is shown next. An unchanged count leaves the
    // current item on screen.
    if (done != m_index) {
        m_index = done;
        showCurrent();
    }
}

void QALCapturePage::finishOnce()
{
    if (m_finished)
        return;
    // Set before the signal, so that a slot calling back into the page finds it finished.
    m_finished = true;
    m_watchdog.stop();
    emit finished();
    // Started, not awaited: the builder ends the export on its own. The
    // builder may make a stand-in for a failed capture; the end of the
    // export still names it.
    QTimer::singleShot(0, this, [this] {
        // A set m_finish takes the place of the builder. The timer is bound to the page, so if the
        // page is deleted before this turn, neither runs.
        if (m_finish)
            m_finish();
        else
            startBuilder(failedCaptures());
    });
}

QImage QALCapturePage::captureArea(QWidget* area)
{
    // A widget that is not shown is laid out only when it is rendered: one
    // pixel's render settles its size before the picture is made at it.
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    area->render(&probe, QPoint(), QRegion(0, 0, 1, 1), QWidget::RenderFlags());
    QImage image(area->size(), QImage::Format_ARGB32_Premultiplied);
    // At ratio 1 the PNG has as many pixels as the area has units: a PRPD card gives 500 x 324.
    image.setDevicePixelRatio(1.0);
    // A new QImage holds undefined pixels, so it is cleared before anything is drawn on it.
    image.fill(Qt::transparent);
    area->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

void QALCapturePage::drawFrame(QWidget* area)
{
    if (!area)
        return;
    // One pixel is enough to run every paint event of the cards.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    for (QWidget* w : area->findChildren<QWidget*>()) {
        // Matched by class name, which also takes in the V0 subclass. The string must follow any
        // renaming of the class, or the cards would no longer be drawn here. The cards defer their
        // call-backs, so the list stays valid during the loop.
        if (w->inherits("QALPdfImageScreenShotCard"))
            w->render(&scratch, QPoint(), QRegion(0, 0, 1, 1), QWidget::RenderFlags());
    }
    // findChildren leaves out the area itself, which is the card when chartArea registered it.
    if (area->inherits("QALPdfImageScreenShotCard"))
        area->render(&scratch, QPoint(), QRegion(0, 0, 1, 1), QWidget::RenderFlags());
}

bool QALCapturePage::writeImage(const QImage& image, const QString& path, const char* format, QString* error)
{
    return QALSafeFile::saveImage(path, image, format, -1, error);
}
