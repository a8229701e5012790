/*
 * Shows one still frame of an infrared video and calls back when it can be captured. Construction
 * queues _initVideoPlayer, which asks playerSource for a player, waits for a frame, brings the
 * record's temperatures to that second if needed, and then calls ready. Players are shared with
 * the controller's cache, so both the form and the holder made by warm report when they let go of
 * one. Painting is independent of this sequence and draws the frame that the backend has at that
 * moment.
 */
#include "pdf/capture/qal_pdf_video_infrared_form.h"

#include "data/qal_data_controller.h"
#include "devices/imager/data/ir/qal_data_infrared_area.h"
#include "devices/imager/data/ir/qal_data_infrared_sp.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/painter/qal_image_infrared_form_widget.h"
#include "pdf/capture/qal_pdf_capture_page.h"
#include "utils/qal_logger.h"
#include "utils/videoPlayer/qal_media_backend.h"
#include "utils/videoPlayer/qal_video_player_data.h"

#include <QFile>
#include <QPainter>
#include <QTimer>
#include <QTransform>

#include <chrono>
#include <cmath>
#include <limits>

QALPdfVideoInfraredFormWidget::PlayerSource& QALPdfVideoInfraredFormWidget::playerSource()
{
    // One static object handed out by reference: assigning to it changes the source for the whole
    // process, for warm as well as for the form.
    static PlayerSource source = [](const QString& path, QALDataImageV1* record, double start,
                                    std::function<void(std::shared_ptr<IQALCachedVideoPlayer>)> done) {
        QALDataController* controller = QALDataController::to();
        // The answer is given even without a controller, because the form reports ready only after
        // done has been called.
        if (!controller) {
            done(nullptr);
            return;
        }
        controller->createVideoPlayer(0, record, {}, path, QString(), start, std::move(done));
    };
    return source;
}

std::function<std::shared_ptr<void>()> QALPdfVideoInfraredFormWidget::warm(const QString& videoPath,
                                                                          QALDataImageV1& record)
{
    QPointer<QALDataImageV1> rec(&record);
    // Nothing opens until this function is called. The record may be gone by then, and the caller
    // gets an empty pointer.
    return [videoPath, rec]() -> std::shared_ptr<void> {
        if (!rec)
            return {};
        // Holds the player it is given; giving it back tells the cache that
        // no view shows it any more.
        struct Held {
            QString path;
            std::shared_ptr<IQALCachedVideoPlayer> player;
            ~Held()
            {
                // Dropped before a player arrived, so there is nothing to give back yet; the
                // answer below handles that case.
                if (!player)
                    return;
                if (QALDataController* controller = QALDataController::to())
                    controller->updateVideoPlayerState(false, path);
                else
                    player->updateActiveState(false);
            }
        };
        auto held = std::make_shared<Held>();
        held->path = videoPath;
        // The request must not own the holder. A strong pointer in the callback would keep it
        // alive after the caller dropped it, and the release would wait for the answer.
        std::weak_ptr<Held> weak = held;
        playerSource()(videoPath, rec, rec->uvcPlayProgressValue(),
                       [weak, videoPath](std::shared_ptr<IQALCachedVideoPlayer> player) {
                           if (!player)
                               return;
                           // If the caller still holds on, the player is stored and released by
                           // the destructor. Otherwise that destructor has already run
                           // empty-handed, so the late player is released here by its path.
                           if (auto h = weak.lock()) {
                               h->player = std::move(player);
                           } else if (QALDataController* controller = QALDataController::to()) {
                               controller->updateVideoPlayerState(false, videoPath);
                           }
                       });
        return held;
    };
}

QALPdfVideoInfraredFormWidget::QALPdfVideoInfraredFormWidget(const QString& videoPath, QALDataImageV1* dataImageV1,
                                                             std::function<void()> callBack, QWidget* parent) :
    QWidget(parent), m_videoPath(videoPath), m_record(dataImageV1), m_callBack(std::move(callBack))
{
    setObjectName(QStringLiteral("QALPdfVideoInfraredFormWidget"));
    // Started once the form exists, whether or not a screen shows it.
    QTimer::singleShot(0, this, &QALPdfVideoInfraredFormWidget::_initVideoPlayer);
}

QALPdfVideoInfraredFormWidget::~QALPdfVideoInfraredFormWidget()
{
    // Set only after a usable player was accepted. The cache is told by path; without a controller
    // the player is told directly.
    if (m_player) {
        if (QALDataController* controller = QALDataController::to())
            controller->updateVideoPlayerState(false, m_videoPath);
        else
            m_player->updateActiveState(false);
    }
}

void QALPdfVideoInfraredFormWidget::ready()
{
    if (m_called)
        return;
    // Set before the call, so a callback that leads back into ready does not run a second time.
    m_called = true;
    if (m_callBack)
        m_callBack();
}

void QALPdfVideoInfraredFormWidget::_initVideoPlayer()
{
    // Nothing can be drawn without a record, yet whoever waits for the callback must still get it.
    if (!m_record) {
        ready();
        return;
    }
    QPointer<QALPdfVideoInfraredFormWidget> self(this);
    playerSource()(m_videoPath, m_record, m_record->uvcPlayProgressValue(),
                   [self](std::shared_ptr<IQALCachedVideoPlayer> player) {
                       if (!self)
                           return;
                       // No player, an object of another type and a missing backend are treated
                       // alike: the form stays an empty box and still reports ready, so one bad
                       // video does not hold up the capture.
                       auto* data = player ? qobject_cast<QALVideoPlayerData*>(player->object()) : nullptr;
                       if (!data || !data->videoController()) {
                           QALLoggerManager::warning(QStringLiteral("红外视频播放器创建失败，跳过: ") +
                                                     self->m_videoPath);
                           self->ready();
                           return;
                       }
                       // This shared pointer keeps the player alive; m_video is only a weak
                       // pointer to its backend.
                       self->m_player = std::move(player);
                       self->m_video = data->videoController();
                       connect(self->m_video, &QALVideoBackend::frameChanged, self, qOverload<>(&QWidget::update));
                       self->update();
                       // The frame first (at once when the player shows one,
                       // at the latest after the pause), then "ir_cut.jpg" and
                       // the temperatures of that second, which load at once.
                       self->whenFrameShown(QALCapturePage::timings().infraredFrameMs, [self] {
                           if (!self || !self->m_record)
                               return;
                           // A backend that has gone counts as a length of zero. The second is
                           // derived from the same saved progress that the player was opened with.
                           const long long us = self->m_video ? self->m_video->duration().count() : 0;
                           const int second = temperatureFrameOf(us, self->m_record->uvcPlayProgressValue());
                           // The screen took its marks at the second it shows:
                           // the report reads them and writes nothing into the
                           // record. Only a record no view has shown is loaded.
                           if (self->m_record->uvcLoadedSecond() != second) {
                               // The order matters: the picture is written first because loading
                               // may estimate temperatures from it, and the marks are refreshed
                               // last because they read what was loaded.
                               self->_screenShotToFile();
                               self->m_record->loadCurUvcCameraVideoData(second);
                               self->m_record->infraredData.calculateMaxMinArea();
                               self->_refreshTemperature();
                           }
                           self->update();
                           self->ready();
                       });
                   });
}

void QALPdfVideoInfraredFormWidget::whenFrameShown(int maxMs, std::function<void()> step)
{
    // Even when a frame is there the step is posted, not run inside this call, so callers see the
    // same order in both cases. The timer drops it if the form is destroyed.
    if (m_video && !m_video->currentFrame().isNull()) {
        QTimer::singleShot(0, this, std::move(step));
        return;
    }
    // The frame signal and the timer share this one step, and the first to fire empties it. With
    // maxMs 500 and a frame after 120 ms, the step runs at 120 and the timer finds nothing to do
    // at 500.
    auto once = std::make_shared<std::function<void()>>(std::move(step));
    auto fire = [once] {
        if (auto run = std::exchange(*once, {}))
            run();
    };
    if (m_video) {
        // The handle exists only after connect returns, but the slot needs it to disconnect
        // itself, hence the shared holder.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(m_video, &QALVideoBackend::frameChanged, this, [fire, connection] {
            QObject::disconnect(*connection);
            fire();
        });
    }
    // The step also runs when no frame came in time, so it must cope with a null frame. A negative
    // limit counts as zero.
    QTimer::singleShot(std::max(0, maxMs), this, fire);
}

bool QALPdfVideoInfraredFormWidget::_screenShotToFile()
{
    if (!m_record)
        return false;
    const QString path =
        QALBaseData::joinPath(m_record->dataDir, QStringLiteral("ir_cut.jpg"));
    // Removed before the checks below, so that a failed capture does not leave the picture of an
    // earlier second behind.
    if (QFile::exists(path))
        QFile::remove(path);
    const QImage frame = m_video ? m_video->currentFrame() : QImage();
    const int W = m_record->uvcCameraWidth(), H = m_record->uvcCameraHeight();
    if (frame.isNull() || W <= 0 || H <= 0)
        return false;
    // A real JPEG, as the name says; the reader decodes by content anyway.
    const QImage scaled = frame.scaled(W, H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    QString error;
    if (!QALCapturePage::writeImage(scaled, path, "JPG", &error)) {
        QALLoggerManager::error(QStringLiteral("红外截图保存失败: ") + path + QStringLiteral("  ") + error);
        return false;
    }
    return true;
}

int QALPdfVideoInfraredFormWidget::temperatureFrameOf(long long durationUs, double progress)
{
    return QALDataImageV1::uvcSecondAt(std::chrono::microseconds(durationUs), progress);
}

double QALPdfVideoInfraredFormWidget::drawnHeight(int W, int H, double width)
{
    // After the quarter turn H runs across and W runs down, so the scale is width / H. A 256 x 192
    // frame drawn 96 wide is 256 * 96 / 192 = 128 high.
    return H > 0 ? W * width / H : 0.0;
}

void QALPdfVideoInfraredFormWidget::calLocation(QALDataInfraredArea& area, int W, int H, double width, double height)
{
    // Here x counts along H and y along W, and the clockwise turn mirrors x. For W 256, H 192 and
    // a box of 96 x 128, the point x 48, y 64 lands at dx (192 - 48) * 96 / 192 = 72 and dy 64 *
    // 128 / 256 = 32.
    for (TemperaturePoint* p : {&area.minPoint, &area.maxPoint}) {
        p->dx = H > 0 ? (H - p->x) * width / H : 0.0;
        p->dy = W > 0 ? p->y * height / W : 0.0;
    }
}

void QALPdfVideoInfraredFormWidget::updateSpTemperature(QALDataInfraredSp& spot)
{
    if (!m_record)
        return;
    // Coordinates are truncated, so 12.8 is looked up as 12. A result that is not finite becomes
    // an empty text instead of "nan".
    const double t = m_record->infraredData.findTemperature(int(spot.x), int(spot.y));
    spot.temperature.set(std::isfinite(t) ? QString::number(t, 'f', 1) : QString());
}

void QALPdfVideoInfraredFormWidget::updateAreaTemperature(QALDataInfraredArea& area)
{
    if (!m_record)
        return;
    const RectTemperature rt = m_record->infraredData.findRectTemperature(
        int(area.rect.left), int(area.rect.top), int(area.rect.right), int(area.rect.bottom));
    // As the screen does: an area without temperatures keeps its marks where
    // they were, so both draw them, and their labels, at one place.
    if (!rt.found)
        return;
    area.minPoint = rt.minPoint;
    area.maxPoint = rt.maxPoint;
}

void QALPdfVideoInfraredFormWidget::_refreshTemperature()
{
    if (!m_record)
        return;
    // Spots and areas are updated first, then the extremes, and temperaturesRetaken is called once
    // all of them are in place. Null entries in either list are skipped.
    for (const auto& spot : m_record->infraredData.spList())
        if (spot)
            updateSpTemperature(*spot);
    for (const auto& area : m_record->infraredData.areaList())
        if (area)
            updateAreaTemperature(*area);
    m_record->infraredData.calculateMaxMinArea();
    m_record->infraredData.temperaturesRetaken();
    update();
}

namespace {

// The screen's infrared form over one still frame of the video.
class FrameView final : public QALImageInfraredFormWidget {
public:
    FrameView(QALDataImageV1* record, const QImage& frame, bool playing)
        : QALImageInfraredFormWidget(QString(), record, nullptr), m_record(record), m_playing(playing)
    {
        // Turned once here, clockwise as in calLocation. A null frame leaves the picture null.
        if (!frame.isNull())
            m_frame = frame.transformed(QTransform().rotate(90));
    }

protected:
    QImage turnedPicture() const override { return m_frame; }
    bool temperaturesShown() const override { return !m_playing; }
    bool globalShown() const override { return !m_playing; }
    // 512-row cameras record a squeezed picture.
    double pictureStretch() const override
    {
        // Only a height of exactly 512 gives 16/15, about 1.067; any other height, or a record
        // that has gone, leaves the picture unstretched.
        return (m_record && m_record->uvcCameraHeight() == 512) ? 16.0 / 15.0 : 1.0;
    }

private:
    QPointer<QALDataImageV1> m_record;
    QImage m_frame;
    bool m_playing;
};

} // namespace

QImage QALPdfVideoInfraredFormWidget::drawnFrame(QALDataImageV1& record, const QImage& frame, int width, bool playing)
{
    // A temporary widget that is never shown, so this belongs on the GUI thread. Width and height
    // are raised to at least 1, because a form not yet laid out may ask for zero.
    FrameView view(&record, frame, playing);
    view.resize(std::max(1, width), std::max(1, view.heightForWidth(std::max(1, width))));
    return view.capture();
}

void QALPdfVideoInfraredFormWidget::paintEvent(QPaintEvent*)
{
    if (!m_record || !m_video)
        return; // an empty box until the video has loaded
    QPainter p(this);
    // The image is made anew at each paint from the form's width alone, so it follows changes in
    // the record, and a form that is too low cuts off its lower part.
    p.drawImage(QPoint(0, 0), drawnFrame(*m_record, m_video->currentFrame(), width(), m_video->isPlaying()));
}
