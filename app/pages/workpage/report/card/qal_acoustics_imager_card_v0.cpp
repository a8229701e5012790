/*
 * Shows a measurement's photo or video under a row with two values, and copies the level read from
 * paused video frames into the record. Changes to the record's range fields rebuild the value row,
 * while playback writes progress and frame number back. For a video, changes of sight decide when
 * the player is taken or released, and a pause goes through onPause to readLevel, which hands the
 * pixels to a pool job. The job's result returns through the event loop under a run number, so a
 * late result can't overwrite a newer one.
 */
#include "pages/workpage/report/card/qal_acoustics_imager_card_v0.h"

#include "devices/imager/data/qal_tesseract_util.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "pages/workpage/report/card/qal_acoustics_imager_card.h"
#include "pages/workpage/report/card/qal_report_card_logic.h"
#include "utils/button/qal_elevated_icon_button.h"
#include "utils/qal_run_in_pool.h"
#include "utils/qal_logger.h"
#include "utils/tooltip/qal_tooltip.h"
#include "utils/videoPlayer/qal_media_backend.h"
#include "utils/videoPlayer/qal_video_player.h"
#include "utils/picture/qal_picture_reader.h"
#include "utils/widget/qal_visibility_watch.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const QColor kV0ToolBorder(0x4A, 0x55, 0x66);
const QColor kV0ToolFace(0x02, 0x0D, 0x1F);

QALAcousticsImagerCardV0::OcrFn& ocrOverride()
{
    // A function-local static is built on first use, so the hook depends on no start-up order
    // between source files.
    static QALAcousticsImagerCardV0::OcrFn fn;
    return fn;
}

// The device's photo, fitted to cover the area, without zoom or layers.
class PhotoV0 : public QWidget {
public:
    PhotoV0(const QString& path, QWidget* parent) : QWidget(parent)
    {
        // Off the window's thread: the dark face shows till the photo comes.
        QALPictureReader::readLater(path, {}, QALPictureBudget::page(), this,
                                    [this](const QImage& photo, const QString& refusal) {
                                        m_photo = photo;
                                        m_refusal = photo.isNull() ? refusal : QString();
                                        update();
                                    });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x20, 0x20, 0x20));
        if (!m_photo.isNull()) {
            // Covers the area, as the second generation's photo does, but
            // what is cut goes from the foot: the device burns its peak
            // labels in along the photo's top edge.
            const double s = std::max(double(width()) / m_photo.width(), double(height()) / m_photo.height());
            // An 800x450 area and a 640x480 photo give s = max(1.25, 0.9375) = 1.25 and a size of
            // 800x600, so the lowest 150 px are cut. A photo wider than the area is centred and
            // loses the same amount on both sides.
            const QSizeF size(m_photo.width() * s, m_photo.height() * s);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.setClipRect(rect());
            p.drawImage(QRectF(QPointF((width() - size.width()) / 2.0, 0.0), size), m_photo);
            p.setClipping(false);
        }
        QALAcousticPhotoWidget::paintRefusal(p, rect(), m_refusal);
    }

private:
    QImage m_photo;
    QString m_refusal;
};

} // namespace

void QALAcousticsImagerCardV0::setOcrForTesting(OcrFn fn) { ocrOverride() = std::move(fn); }

QALAcousticsImagerCardV0::QALAcousticsImagerCardV0(QALDataImageV0* record, double controlHeight, double rowHeight,
                                                   QWidget* parent)
    : QWidget(parent), m_record(record), m_controlHeight(controlHeight), m_rowHeight(rowHeight)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_tools = new QWidget(this);
    if (!record)
        return;
    // The new value is ignored because buildTools reads the texts from the record again; const
    // auto& lets one lambda accept whatever value type a field has.
    const auto rebuild = [this](const auto&) { buildTools(); };
    m_watch.push_back(record->dynamicRange.watch(rebuild));
    m_watch.push_back(record->frequencyDown.watch(rebuild));
    m_watch.push_back(record->frequencyUp.watch(rebuild));
    if (record->dataFileType == QALDataFileType::video) {
        QALVideoPlayerCard::Params params;
        params.videoPath = record->getVideoPath();
        params.audioPath = record->newWavFullName();
        params.startProgress = record->playProgressValue();
        params.startFrame = record->currentFrameIndex();
        params.record = record;
        // The callback holds the record weakly, so a report that comes after the record is gone is
        // dropped.
        QPointer<QALDataImageV0> weak(record);
        params.onProgress = [weak](double p, int frame) {
            if (!weak)
                return;
            // Moves of 0.0001 or less are not written: from 0.5, a report of 0.50005 leaves the
            // progress alone. The frame number is set on every report.
            if (std::abs(weak->playProgressValue() - p) > 0.0001)
                weak->playProgressValue.set(std::clamp(p, 0.0, 1.0));
            weak->currentFrameIndex.set(frame);
        };
        QPointer<QALAcousticsImagerCardV0> self(this);
        // The frame is fetched 30 ms after the pause. Card and video can both go in that time, so
        // each is checked again through its QPointer.
        params.onPause = [self](QALVideoBackend* video) {
            QPointer<QALVideoBackend> v(video);
            QTimer::singleShot(30, self, [self, v] {
                if (self && v)
                    self->onPause(v);
            });
        };
        // Taken once the card is seen: a page built beside the view opens
        // no video.
        params.acquireLater = true;
        m_video = new QALVideoPlayerCard(params, this);
        // resizeEvent places the picture through m_picture, so a video and a photo share the same
        // layout code.
        m_picture = m_video;
        m_comeBack = new QTimer(this);
        m_comeBack->setSingleShot(true);
        m_comeBack->setInterval(kComeBackMs);
        connect(m_comeBack, &QTimer::timeout, this, [this] {
            // The share is asked for again when the wait ends, so a card that has left sight by
            // then takes no player.
            if (m_watchSight->fraction() > kShownShare)
                takePlayer();
        });
        m_watchSight = new QALVisibilityWatch(m_video);
        connect(m_watchSight, &QALVisibilityWatch::changed, this, &QALAcousticsImagerCardV0::sightChanged);
    } else {
        m_picture = new PhotoV0(record->getCameraPhoto(), this);
    }
}

QALAcousticsImagerCardV0::~QALAcousticsImagerCardV0()
{
    *m_alive = false;
}

// For w = 800 and a row height of 40, a photo card asks for 40 + 450 = 490.
int QALAcousticsImagerCardV0::heightForWidth(int w) const
{
    // A video's player places its control band below the 16:9 picture.
    return int(m_rowHeight) + (m_video ? m_video->heightForWidth(w) : int(std::round(w * 9.0 / 16.0)));
}

QSize QALAcousticsImagerCardV0::sizeHint() const { return QSize(800, heightForWidth(800)); }

QString QALAcousticsImagerCardV0::dynamicText() const
{
    return m_record ? qal_card::dynamicRangeText(m_record->dynamicRange()) : QString();
}

QString QALAcousticsImagerCardV0::frequencyText() const
{
    // The formatter gets the limits divided by 1000, so 2000 and 50000 arrive as 2 and 50.
    return m_record ? qal_card::frequencyText(m_record->frequencyDown() / 1000.0, m_record->frequencyUp() / 1000.0)
                    : QString();
}

void QALAcousticsImagerCardV0::buildTools()
{
    if (width() <= 0)
        return;
    // Deletion waits for the event loop, so the old buttons are hidden at once; otherwise they
    // would show together with the new ones until then.
    for (QWidget* old : m_tools->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    // A widget accepts no second layout, so the old one must go first. Deleting a layout leaves
    // its widgets alive, which is why the loop above removes the buttons separately.
    delete m_tools->layout();
    auto* row = new QHBoxLayout(m_tools);
    row->setContentsMargins(0, 0, 0, 0);
    // The gap is 0.5% of the width but at least 1 px: 800 gives 4, while 150 would round down to 0
    // and gets 1.
    row->setSpacing(std::max(1, int(width() * 0.005)));
    row->addStretch(1);
    auto* dynamic = new QALElevatedIconButton(dynamicText(), [] {}, kV0ToolBorder, kV0ToolFace, width() * 0.3,
                                              QStringLiteral("images/dynamic.png"));
    QALTooltip::attach(dynamic, QStringLiteral("动态范围"));
    auto* frequency = new QALElevatedIconButton(frequencyText(), [] {}, kV0ToolBorder, kV0ToolFace, width() * 0.6,
                                                QStringLiteral("images/range.png"));
    QALTooltip::attach(frequency, QStringLiteral("频率范围"));
    for (QWidget* tool : {static_cast<QWidget*>(dynamic), static_cast<QWidget*>(frequency)}) {
        tool->setFixedHeight(int(m_controlHeight));
        row->addWidget(tool, 0, Qt::AlignVCenter);
        // Shown with the old ones' hiding: the row is never drawn empty.
        tool->show();
    }
}

void QALAcousticsImagerCardV0::resizeEvent(QResizeEvent* event)
{
    // Must be worked out before setGeometry below gives the tool row the new width. A change of
    // height alone keeps the existing buttons.
    const bool widthChanged = !event || width() != m_tools->width();
    QWidget::resizeEvent(event);
    m_tools->setGeometry(0, 0, width(), int(m_rowHeight));
    if (widthChanged)
        buildTools();
    if (m_picture)
        m_picture->setGeometry(0, int(m_rowHeight), width(), std::max(0, height() - int(m_rowHeight)));
}

// Called only from the sight watch and the come-back timer, which exist only for a video, so
// m_video is used without a null check.
void QALAcousticsImagerCardV0::takePlayer()
{
    // A player taken again starts where the record's video was left.
    if (m_record)
        m_video->setStart(m_record->playProgressValue(), m_record->currentFrameIndex());
    m_video->acquirePlayer();
}

// A share of exactly kShownShare already releases the player and cancels a pending wait. Going
// 0.05, 0.3, 0.6 after the first sight starts the wait at 0.3 and ignores 0.6, so further changes
// don't prolong it.
void QALAcousticsImagerCardV0::sightChanged(double fraction)
{
    if (fraction <= kShownShare) {
        m_comeBack->stop();
        m_video->releasePlayer();
        return;
    }
    if (m_video->wantsPlayer() || m_comeBack->isActive())
        return;
    if (!m_seen) {
        // Seen for the first time: nothing to wait for.
        m_seen = true;
        takePlayer();
        return;
    }
    m_comeBack->start();
}

void QALAcousticsImagerCardV0::onPause(QALVideoBackend* video)
{
    // Called from a timer, and Qt's event loop is no place for exceptions, so a failure here ends
    // in the log.
    try {
        readLevel(video->currentFrame());
    } catch (const std::exception& e) {
        QALLoggerManager::error(QStringLiteral("onPauseAndOcr失败: ") + QString::fromUtf8(e.what()));
    }
}

quint64 QALAcousticsImagerCardV0::readLevel(const QImage& frame)
{
    if (!m_record || frame.isNull())
        return 0;
    const QImage rgba = frame.convertToFormat(QImage::Format_RGBA8888);
    const int w = rgba.width(), h = rgba.height();
    QByteArray pixels;
    pixels.reserve(w * h * 4);
    for (int y = 0; y < h; ++y)
        pixels.append(reinterpret_cast<const char*>(rgba.constScanLine(y)), w * 4);
    // The recogniser walks w x h x 4 bytes: never hand it a short buffer.
    if (pixels.size() != qsizetype(w) * h * 4) {
        QALLoggerManager::error(QStringLiteral("onPauseAndOcr失败: 快照长度不符"));
        return 0;
    }
    // The record's fields are read here, before the job is queued; the job captures only values
    // and never touches the record.
    const QRectF rect = qal_card::calculateCropRect(m_record->deviceType, m_record->djiType(), w);
    const quint64 id = ++m_nextOcr;
    const OcrFn fn = ocrOverride();
    // Raised before queueing and lowered first thing in the result callback, ahead of its early
    // return, so dropped results are counted down too.
    ++m_running;
    qalRunInPool(
        [fn, pixels, w, h, rect] {
            return fn ? fn(pixels, w, h, rect) : QALTesseractUtil::ocrFromUint8List(pixels, w, h, rect);
        },
        this,
        [this, id](const QString& text) {
            --m_running;
            // A later pause wins over an earlier one that finished late, and
            // an empty reading never replaces a good value.
            if (id <= m_applied || !m_record)
                return;
            // If run 2 reports before run 1, m_applied is 2 and run 1 is dropped. An empty reading
            // also moves m_applied on, so it shuts out older runs although it writes nothing.
            m_applied = id;
            if (!text.trimmed().isEmpty())
                m_record->maxdBSplash.set(text.trimmed());
        });
    return id;
}

// Results arrive through the event loop, so a plain blocking wait would never see m_running fall.
// Short local loops of 1 ms let them in; a run started meanwhile is waited for as well.
void QALAcousticsImagerCardV0::waitForOcr()
{
    while (m_running > 0) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
}
