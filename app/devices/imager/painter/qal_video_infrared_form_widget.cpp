/*
 * Shows an infrared video with play, time and slider controls, and lays the photo form's marks and
 * temperatures over the paused frame. The player is the source of truth: syncState() copies its
 * state and frame into the form, and the handlers for clicks, slider moves and progress work from
 * that copy. Temperatures belong to whole seconds, so pausing and dragging seek to one. Progress
 * reports while paused then schedule loadShownSecond(), which saves the frame, loads that second's
 * data into the record and refreshes the marks. Two shared members steer this: m_sequence drops
 * outdated loads, and m_ready hides temperatures that do not match the picture.
 */
#include "devices/imager/painter/qal_video_infrared_form_widget.h"

#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/painter/qal_image_infrared_form_widget.h"
#include "utils/qal_constant.h"
#include "utils/qal_logger.h"
#include "utils/qal_tr.h"
#include "utils/videoPlayer/qal_video_player_data.h"
#include "utils/videoPlayer/qal_video_player_provider.h"
#include "utils/qal_safe_file.h"

#include <QEvent>
#include <QAbstractButton>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPolygonF>
#include <QSlider>
#include <QTimer>
#include <QTransform>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace std::chrono;

// The picture part of the video form: the photo form's overlays and editing
// over the current video frame.
class QALInfraredVideoView : public QALImageInfraredFormWidget {
public:
    // The base form gets an empty path because its picture comes from turnedPicture(), which
    // returns the latest video frame.
    explicit QALInfraredVideoView(QALDataImageV1* record)
        : QALImageInfraredFormWidget(QString(), record, nullptr), m_rec(record)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setFrame(const QImage& frame)
    {
        // Turned a quarter clockwise, so a 640 x 512 frame becomes 512 x 640, the orientation in
        // which the marks are stored.
        m_frame = frame.isNull() ? QImage() : frame.transformed(QTransform().rotate(90));
        // Nothing to measure on before the first frame: a bare box that
        // takes no clicks.
        setAttribute(Qt::WA_TransparentForMouseEvents, m_frame.isNull());
        update();
    }
    // Only stores the flags; the base form reads them through temperaturesShown() and
    // globalShown().
    void setShowTemperatures(bool show, bool global)
    {
        m_show = show;
        m_global = global;
        update();
    }
    bool showsTemperatures() const { return m_show; }

protected:
    QImage turnedPicture() const override { return m_frame; }
    bool temperaturesShown() const override { return m_show; }
    bool globalShown() const override { return m_global; }
    bool marksShown() const override { return !m_frame.isNull(); }
    // 512-row cameras record a squeezed picture.
    double pictureStretch() const override
    {
        return (m_rec && m_rec->uvcCameraHeight() == 512) ? 16.0 / 15.0 : 1.0;
    }

private:
    QPointer<QALDataImageV1> m_rec;
    QImage m_frame;
    bool m_show = true;
    bool m_global = true;
};

namespace {

// Draws two bars while playing and a triangle otherwise. A click does not change the picture by
// itself: the form's syncState() sets it from the player's real state.
class PlayButton : public QAbstractButton {
public:
    PlayButton()
    {
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    void setPlaying(bool playing)
    {
        m_playing = playing;
        setToolTip(qalTr(playing ? QStringLiteral("暂停") : QStringLiteral("播放")));
        update();
    }

protected:
    void changeEvent(QEvent* event) override
    {
        // Setting the same state again renews the tooltip in the new language.
        if (event->type() == QEvent::LanguageChange)
            setPlaying(m_playing);
        QAbstractButton::changeEvent(event);
    }

public:

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        if (m_playing) {
            p.drawRect(QRectF(6, 5, 4, 14));
            p.drawRect(QRectF(14, 5, 4, 14));
        } else {
            QPolygonF tri;
            tri << QPointF(7, 4) << QPointF(20, 12) << QPointF(7, 20);
            p.drawPolygon(tri);
        }
    }

private:
    bool m_playing = false;
};

} // namespace

QALVideoInfraredFormWidget::QALVideoInfraredFormWidget(const QString& videoPath, QALDataImageV1* record, int width,
                                                       QALVideoPlayerProvider* provider, QWidget* parent)
    : QWidget(parent), m_videoPath(videoPath), m_record(record),
      m_provider(provider ? provider : QALVideoPlayerProvider::find())
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_view = new QALInfraredVideoView(record);
    m_view->setFixedSize(width, m_view->heightForWidth(width));
    column->addWidget(m_view);
    // A child of the view, so the message lies over the picture. Its geometry is set once, which
    // is enough because the view has a fixed size.
    m_message = new QLabel(m_view);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setStyleSheet(QStringLiteral("color: white;"));
    m_message->setGeometry(m_view->rect());
    qalRetranslated(m_message, [this] { m_message->setText(qalTr(m_messageSource)); });
    showMessage(QStringLiteral("加载中..."));

    auto* controls = new QWidget;
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(0);
    auto* play = new PlayButton;
    play->setPlaying(false);
    m_play = play;
    m_time = new QLabel;
    m_time->setFixedWidth(116);
    QFont f;
    f.setPixelSize(16);
    f.setWeight(QFont::Medium);
    m_time->setFont(f);
    m_time->setStyleSheet(QStringLiteral("color: white;"));
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setRange(0, 100);
    // At width 400 the slider gets 220, and with margins 20, button 24, gaps 16 and time 116 the
    // row takes 396. At width 200 or less the slider stays at its minimum of 40.
    m_slider->setFixedWidth(qMax(40, int(0.9 * width - 140)));
    m_slider->setEnabled(false);
    m_play->setEnabled(false);
    row->addWidget(m_play);
    row->addSpacing(int(width * 0.02));
    row->addWidget(m_time);
    row->addSpacing(int(width * 0.02));
    row->addWidget(m_slider);
    row->addStretch(1);
    column->addWidget(controls);
    // Without a player yet, this shows the stopped state and a zero time. It needs the view,
    // button, time label and slider to exist already.
    syncState();

    connect(m_play, &QAbstractButton::clicked, this, &QALVideoInfraredFormWidget::togglePlay);
    connect(m_slider, &QSlider::valueChanged, this, &QALVideoInfraredFormWidget::sliderMoved);

    // The form stays usable as a widget here, but its controls remain disabled and only the
    // message is shown.
    if (!m_provider || !record) {
        QALLoggerManager::warning(QStringLiteral("红外视频播放器创建失败，跳过: ") + videoPath);
        showMessage(QStringLiteral("视频加载失败，请检查文件是否存在"));
        return;
    }
    QALVideoCardRequest request;
    request.startFrame = 0;
    request.record = record;
    request.videoPath = videoPath;
    request.startProgress = record->uvcPlayProgressValue();
    // The provider's callbacks can run after this form is gone, so they hold a guarded pointer and
    // test it before each use.
    QPointer<QALVideoInfraredFormWidget> self(this);
    request.onProgress = [self](double p, int) {
        if (self)
            self->onProgress(p);
    };
    m_provider->createVideoPlayer(request, [self, videoPath](QALVideoPlayerData* player, const QString&) {
        if (!self)
            return;
        if (!player) {
            QALLoggerManager::warning(QStringLiteral("红外视频播放器创建失败，跳过: ") + videoPath);
            self->showMessage(QStringLiteral("视频加载失败，请检查文件是否存在"));
            return;
        }
        self->m_player = player;
        self->m_message->hide();
        self->m_slider->setEnabled(true);
        self->m_play->setEnabled(true);
        self->syncState();
        // A progress report during the wait takes a higher number, and this first load then does
        // nothing.
        const int sequence = ++self->m_sequence;
        // The decoder needs a moment before its first frame can be taken.
        QTimer::singleShot(500, self, [self, sequence] {
            if (self)
                self->loadShownSecond(sequence);
        });
    });
}

// Reports this path as no longer playing; the player object itself is not deleted here.
QALVideoInfraredFormWidget::~QALVideoInfraredFormWidget()
{
    if (m_provider && m_player)
        m_provider->updateVideoPlayerState(false, m_videoPath, QString());
}

// 3200 ms becomes 4 s and 3000 ms stays 3 s. Parts finer than a millisecond are cut off first, so
// they never push the result up.
QALTimeSpan QALVideoInfraredFormWidget::roundUpToNearestSecond(QALTimeSpan t)
{
    const auto ms = duration_cast<milliseconds>(t).count();
    long long s = ms / 1000;
    if (ms % 1000 > 0)
        ++s;
    return duration_cast<QALTimeSpan>(seconds(s));
}

// The last whole second inside the video is the upper limit: with a duration of 9.7 s, a position
// of 9.3 s rounds up to 10 s and is brought back to 9 s. The duration must not be negative, since
// std::clamp needs its lower bound not to exceed the upper one.
QALTimeSpan QALVideoInfraredFormWidget::snapTarget(QALTimeSpan t, QALTimeSpan d)
{
    const QALTimeSpan last = duration_cast<QALTimeSpan>(duration_cast<seconds>(d));
    return std::clamp(roundUpToNearestSecond(t), QALTimeSpan(0), last);
}

int QALVideoInfraredFormWidget::secondOf(QALTimeSpan position) { return QALDataImageV1::uvcSecondOf(position); }

QString QALVideoInfraredFormWidget::timeText() const { return m_time->text(); }
// isVisible() is also false while the form itself is not on screen, so before a player exists the
// text is returned regardless.
QString QALVideoInfraredFormWidget::messageText() const { return m_message->isVisible() || !m_player ? m_message->text() : QString(); }

QString QALVideoInfraredFormWidget::cutPath() const
{
    return m_record ? QALBaseData::joinPath(m_record->dataDir, QALDataInfraredImageV1::captureFileName) : QString();
}

void QALVideoInfraredFormWidget::showMessage(const QString& text)
{
    // The untranslated text is kept so that the retranslation callback set in the constructor can
    // translate it anew.
    m_messageSource = text;
    m_message->setText(qalTr(text));
    m_message->show();
}

// Copies the player's state into the form and redraws every control from it. Without a player the
// members keep their values. Callers that decide by m_playing, m_position or m_duration call this
// first when they need fresh values.
void QALVideoInfraredFormWidget::syncState()
{
    if (m_player) {
        m_playing = m_player->isPlaying();
        m_position = m_player->position();
        m_duration = m_player->duration();
        if (auto* v = m_player->videoController())
            m_view->setFrame(v->currentFrame());
    }
    static_cast<PlayButton*>(m_play)->setPlaying(m_playing);
    const auto wholeSeconds = [](QALTimeSpan t) { return qint64(duration_cast<seconds>(t).count()); };
    m_time->setText(formatSeconds(wholeSeconds(m_position)) + QStringLiteral(" / ") +
                    formatSeconds(wholeSeconds(m_duration)));
    // The slider counts percent, rounded down: 3000 ms of 12000 ms gives 25. An unknown, zero
    // duration gives 0 instead of a division by zero.
    const auto dms = duration_cast<milliseconds>(m_duration).count();
    const int value = dms > 0 ? int(duration_cast<milliseconds>(m_position).count() * 100 / dms) : 0;
    // Without the block, setValue() would call sliderMoved(), and following the playback would
    // itself cause seeks.
    const QSignalBlocker block(m_slider);
    m_slider->setValue(value);
    // Values are shown only on a paused picture whose temperatures have been taken; m_ready is
    // false from a seek until refreshTemperature() has run.
    m_view->setShowTemperatures(!m_playing && m_ready, !m_playing && m_ready);
}

void QALVideoInfraredFormWidget::onProgress(double progress)
{
    if (!m_record)
        return;
    // Tiny differences are skipped, so the record's observers are not woken for nothing.
    if (std::abs(m_record->uvcPlayProgressValue() - progress) > 0.0001)
        m_record->uvcPlayProgressValue.set(std::clamp(progress, 0.0, 1.0));
    if (!m_player)
        return;
    syncState();
    if (m_playing)
        return;
    // A later position replaces a load still waiting.
    const int sequence = ++m_sequence;
    QPointer<QALVideoInfraredFormWidget> self(this);
    QTimer::singleShot(100, this, [self, sequence] {
        if (self)
            self->loadShownSecond(sequence);
    });
}

void QALVideoInfraredFormWidget::loadShownSecond(int sequence)
{
    if (sequence != m_sequence || !m_player || !m_record)
        return;
    // Brings m_position and the view up to date, since the second to load is derived from
    // m_position below.
    syncState();
    // The record estimates header-only frames from this picture: write it first.
    screenShotToFile();
    writeThumbnail();
    // The second comes from the position just read, and refreshTemperature() must follow the load
    // because it looks the values up in the record's infrared data.
    m_loadedSecond = secondOf(m_position);
    m_record->loadCurUvcCameraVideoData(m_loadedSecond);
    refreshTemperature();
}

bool QALVideoInfraredFormWidget::writeThumbnail()
{
    // A video record has no infrared photo of its own: its first decoded
    // frame stands for it, once.
    if (!m_player || !m_player->videoController() || !m_record)
        return false;
    const QString path = m_record->getInfraredPhoto();
    const int W = m_record->uvcCameraWidth(), H = m_record->uvcCameraHeight();
    const QImage frame = m_player->videoController()->currentFrame();
    // False is also returned when the photo already exists, so it does not by itself mean that
    // saving failed.
    if (QFileInfo::exists(path) || frame.isNull() || W <= 0 || H <= 0)
        return false;
    const bool ok =
        QALSafeFile::saveImage(path, frame.scaled(W, H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), "JPG", 95);
    QALLoggerManager::debug(QStringLiteral("生成缩略图 ") + (ok ? QStringLiteral("true") : QStringLiteral("false")));
    return ok;
}

// Saves the unturned frame straight from the controller, not the view's turned copy. The path is
// fixed for a record, so each load replaces the previous cut.
bool QALVideoInfraredFormWidget::screenShotToFile()
{
    if (!m_player || !m_player->videoController() || !m_record)
        return false;
    const QImage frame = m_player->videoController()->currentFrame();
    const int W = m_record->uvcCameraWidth(), H = m_record->uvcCameraHeight();
    if (frame.isNull() || W <= 0 || H <= 0)
        return false;
    // The decoded frame at the camera's size, whatever the display shows.
    const QImage scaled = frame.scaled(W, H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QString why;
    if (!QALSafeFile::saveImage(cutPath(), scaled, "JPG", 100, &why)) {
        QALLoggerManager::error(QStringLiteral("红外视频截图保存失败: ") + cutPath() + QStringLiteral(" ") + why);
        return false;
    }
    return true;
}

// Retakes the values of all spots and areas from the infrared data now in the record, then allows
// them to be shown.
void QALVideoInfraredFormWidget::refreshTemperature()
{
    QALLoggerManager::debug(QStringLiteral("_refreshTemperature"));
    if (m_record) {
        auto& ir = m_record->infraredData;
        for (const auto& sp : ir.spList()) {
            const double t = ir.findTemperature(int(sp->x), int(sp->y));
            // A temperature that is not finite becomes an empty text, so no old number stays on
            // the spot.
            sp->temperature.set(std::isfinite(t) ? QString::number(t, 'f', 1) : QString());
        }
        for (const auto& area : ir.areaList()) {
            const auto found = ir.findRectTemperature(int(area->rect.left), int(area->rect.top),
                                                      int(area->rect.right), int(area->rect.bottom));
            // An area for which nothing is found keeps its previous points.
            if (found.found) {
                area->minPoint = found.minPoint;
                area->maxPoint = found.maxPoint;
            }
        }
        ir.calculateMaxMinArea();
        ir.temperaturesRetaken();
    }
    // Must be set before syncState(), which reads it to decide whether the temperatures appear.
    m_ready = true;
    syncState();
}

void QALVideoInfraredFormWidget::togglePlay()
{
    if (!m_player)
        return;
    // The decision rests on the player's state at the moment of the click, not on the last copy.
    syncState();
    if (m_playing) {
        QALLoggerManager::debug(QStringLiteral("从播放状态切换到暂停或停止状态"));
        // Pausing at 3.2 s of a 12 s video moves on to 4 s, because temperatures are loaded by
        // whole second. A position already on a whole second needs no seek, and m_ready is left
        // alone.
        const QALTimeSpan target = snapTarget(m_position, m_duration);
        if (target != m_position) {
            m_ready = false;
            QALLoggerManager::debug(QStringLiteral("切换到整秒"));
            QALLoggerManager::debug(QStringLiteral("位置:%1;位置2:%2")
                                        .arg(duration_cast<milliseconds>(m_position).count())
                                        .arg(duration_cast<milliseconds>(target).count()));
            m_player->seekVideo(target);
        }
        m_player->pause();
    } else {
        // At the end of the video, play starts again from the beginning.
        if (m_position >= m_duration)
            m_player->seekVideo(QALTimeSpan(0));
        m_player->play();
        refreshTemperature();
    }
    syncState();
}

void QALVideoInfraredFormWidget::sliderMoved(int value)
{
    if (!m_player)
        return;
    const auto dms = duration_cast<milliseconds>(m_duration).count();
    // With a duration of 12.5 s, value 50 means 6250 ms and seeks to 7 s; value 100 rounds up to
    // 13 s and is limited to 12 s.
    const QALTimeSpan target = snapTarget(duration_cast<QALTimeSpan>(milliseconds(dms * value / 100)), m_duration);
    if (target == m_position)
        return;
    // Cleared before syncState() so that the old temperatures vanish at once, before the picture
    // changes. The same call sets the handle back to the player's current position.
    m_ready = false;
    syncState();
    QALLoggerManager::debug(QStringLiteral("切换到整秒"));
    QALLoggerManager::debug(QStringLiteral("位置:%1;位置2:%2")
                                .arg(duration_cast<milliseconds>(m_position).count())
                                .arg(duration_cast<milliseconds>(target).count()));
    m_player->seekVideo(target);
}

// Callers get the base type, since the video view class is defined only in this source file.
QALImageInfraredFormWidget* QALVideoInfraredFormWidget::view() const { return m_view; }
