/*
 * Shows a video with a control band inside a card, drawing the frames itself from the images the
 * backend hands over. The card asks the provider for a shared player, keeps a loading box up until
 * the answer comes, then builds one view widget that holds picture, band, times and slider. From
 * there the player's observables drive the icon, the times and the slider, while button, slider
 * and arrow keys turn into seeks, play and pause on the player. The audio is moved along with the
 * video on its own timeline, shifted by the audio offset. Each use of a player that was granted
 * must be given back to the provider once, which release, destructor and late answers share
 * between them through the acquired flag and the request number.
 */
#include "utils/videoPlayer/qal_video_player.h"

#include "utils/qal_constant.h"
#include "utils/qal_logger.h"
#include "utils/qal_tr.h"
#include "utils/videoPlayer/qal_video_player_provider.h"
#include "utils/widget/qal_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <cmath>

namespace {


// The flag names the symbol drawn, not the state: the pause bars are wanted while the video plays.
// Drawn at 48 px for a 24 px button, so it stays sharp when scaled.
QIcon mediaIcon(bool pause)
{
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    if (pause) {
        p.drawRoundedRect(QRectF(12, 9, 8, 30), 2, 2);
        p.drawRoundedRect(QRectF(28, 9, 8, 30), 2, 2);
    } else {
        QPainterPath path;
        path.moveTo(14, 8);
        path.lineTo(40, 24);
        path.lineTo(14, 40);
        path.closeSubpath();
        p.drawPath(path);
    }
    return QIcon(pm);
}

// A time span counts microseconds; the part below a millisecond is cut off, so 1999 gives 1.
qint64 wholeMs(QALTimeSpan t)
{
    return t.count() / 1000;
}

} // namespace

// Matches by substring, and the first match wins. A text that matches nothing is passed on
// unchanged, so a new backend message reaches the caller as it is.
QString qalVideoErrorMessage(const std::optional<QString>& error)
{
    if (!error || error->isEmpty())
        return QStringLiteral("未知错误");
    const QString& e = *error;
    if (e.contains(QStringLiteral("视频格式不支持")))
        return QStringLiteral("视频格式不支持，请检查文件是否为有效的MP4格式");
    if (e.contains(QStringLiteral("视频文件格式不支持或文件损坏")))
        return QStringLiteral("视频文件可能损坏或格式不支持");
    if (e.contains(QStringLiteral("视频加载失败")))
        return QStringLiteral("视频加载失败，请检查文件是否存在");
    if (e.contains(QStringLiteral("media open error")))
        return QStringLiteral("视频文件无法打开，可能格式不支持或文件损坏");
    return e;
}

// `value` is a percentage from 0 to 100, not a fraction. With a 10 s video, an audio offset of 2
// s, a 9 s audio file and 75, the video goes to 7500 ms; the audio would go to 9500 ms and is held
// at its end, 9000 ms.
QALVideoSeekTargets qalDragEndTargets(QALTimeSpan duration, QALTimeSpan audioOffset, QALTimeSpan audioDuration,
                                      double value)
{
    const qint64 videoMs = qint64(double(wholeMs(duration)) * value / 100.0);
    qint64 audioMs = wholeMs(audioOffset) + videoMs;
    audioMs = std::min(audioMs, wholeMs(audioDuration));
    return {std::chrono::milliseconds(videoMs), std::chrono::milliseconds(audioMs)};
}

// A step that would pass either end lands on it: from 150 ms the left key goes to 0, and from 9900
// ms of 10000 the right key goes to 10000. Only a position already at that end gives no target.
std::optional<QALVideoSeekTargets> qalArrowTargets(int key, QALTimeSpan position, QALTimeSpan duration,
                                                   QALTimeSpan audioOffset, QALTimeSpan audioDuration)
{
    const QALTimeSpan step = std::chrono::milliseconds(QALVideoPlayerCard::arrowStepMs);
    QALTimeSpan video;
    if (key == Qt::Key_Left) {
        if (position <= QALTimeSpan(0))
            return std::nullopt;
        video = position <= step ? QALTimeSpan(0) : position - step;
    } else if (key == Qt::Key_Right) {
        if (position >= duration)
            return std::nullopt;
        video = std::min(position + step, duration);
    } else {
        return std::nullopt;
    }
    // std::clamp needs its lower bound not to exceed the upper one. An audio file shorter than the
    // offset would break that, so the upper bound is raised to the offset: with an offset of 3 s
    // and an audio length of 0, the audio target is 3 s.
    const QALTimeSpan audio = std::clamp(audioOffset + video, audioOffset, std::max(audioOffset, audioDuration));
    return QALVideoSeekTargets{video, audio};
}

// ---- Loading box ---------------------------------------------------------------

QALVideoLoadingWidget::QALVideoLoadingWidget(int size, const QString& message, QWidget* parent)
    : QWidget(parent), m_size(size), m_message(message)
{
    setAttribute(Qt::WA_TranslucentBackground);
    QALText::Style style;
    style.color = Qt::white;
    style.pixelSize = 14;
    m_text = new QALText(message, true, style, Qt::AlignCenter, 1, this);
    // Six steps of 100 ms make one turn of the spinner in 0.6 s.
    m_spin.setInterval(100);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 6;
        update();
    });
}

// The failed flag is set besides stopping the timer, because a later show event would otherwise
// start the spinner again; it also makes painting leave out the dots.
void QALVideoLoadingWidget::showFailure(const QString& message)
{
    m_failed = true;
    m_spin.stop();
    m_message = message;
    m_text->setSourceText(message);
    update();
}

void QALVideoLoadingWidget::resizeEvent(QResizeEvent*)
{
    // Places the text 8 px below a box of the spinner's size centred in the widget. For size 60
    // and a height of 360 that is 180 + 30 + 8 = 218.
    const int top = height() / 2 + m_size / 2 + 8;
    m_text->setGeometry(0, top, width(), 22);
}

void QALVideoLoadingWidget::showEvent(QShowEvent*)
{
    if (!m_failed)
        m_spin.start();
}

// The timer runs only while the box can be seen, so a card whose player has arrived causes no more
// repaints here.
void QALVideoLoadingWidget::hideEvent(QHideEvent*)
{
    m_spin.stop();
}

void QALVideoLoadingWidget::paintEvent(QPaintEvent*)
{
    // The dots and the message are white: the box takes the dark ground of
    // the picture it stands for, or on a white card nothing would show.
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (m_failed)
        return;
    // Six dots on a hexagon, the brightest one turning.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The centre is raised by 11 px, half the height of the text line, so that dots and message
    // together look centred.
    const QPointF c(width() / 2.0, height() / 2.0 - 11);
    // The dots' radius is a tenth of the size, and taking it off here keeps them inside the box:
    // size 60 gives a ring of 24 and dots of 6, together 30.
    const double r = m_size / 2.0 - m_size / 10.0;
    for (int i = 0; i < 6; ++i) {
        // Starts at the top; as y grows downwards, rising angles turn clockwise.
        const double a = M_PI / 3.0 * i - M_PI / 2.0;
        QColor dot(Qt::white);
        dot.setAlphaF(i == m_step ? 1.0 : 0.35);
        p.setBrush(dot);
        p.drawEllipse(c + QPointF(r * std::cos(a), r * std::sin(a)), m_size / 10.0, m_size / 10.0);
    }
}

// ---- Picture -------------------------------------------------------------------

QALVideoPictureWidget::QALVideoPictureWidget(QALVideoBackend* video, Observable<double>* scale, QWidget* parent)
    : QWidget(parent), m_video(video), m_scale(scale)
{
    // Both sources may be null: without a video the widget stays black, without a scale it paints
    // at factor 1. The backend is held by a QPointer, so painting after its deletion also ends at
    // black.
    if (video)
        connect(video, &QALVideoBackend::frameChanged, this, qOverload<>(&QWidget::update));
    if (scale)
        scale->watch(this, [this](const double&) { update(); });
}

void QALVideoPictureWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!m_video)
        return;
    const QImage frame = m_video->currentFrame();
    if (frame.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double s = m_scale ? m_scale->get() : 1.0;
    // Moves the origin to the centre, scales, and moves it back, so the zoom keeps the middle of
    // the picture in place. The black ground was filled before this and is not scaled.
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(s, s);
    p.translate(-width() / 2.0, -height() / 2.0);
    // Fits the whole frame and leaves black bars: a 1440x1080 frame in a 640x360 widget becomes
    // 480x360, starting at x = 80.
    const QSizeF fitted = QSizeF(frame.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2.0, (height() - fitted.height()) / 2.0), fitted);
    p.drawImage(target, frame);
}

// ---- Player card ---------------------------------------------------------------

QALVideoPlayerCard::QALVideoPlayerCard(Params params, QWidget* parent) : QWidget(parent), m_params(std::move(params))
{
    QALLoggerManager::debug(QStringLiteral("======================= 视频播放器创建 ") + m_params.videoPath
                            + QStringLiteral("======================="));
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_StyledBackground);
    // The overlay stays hidden until there is a picture to lie on; buildPlayerView() shows it.
    if (m_params.overlay)
        m_params.overlay->hide();
    // Must exist before acquirePlayer(), which shows it or, without a provider, writes the failure
    // into it.
    m_loading = new QALVideoLoadingWidget(60, QString(), this);
    if (!m_params.acquireLater)
        acquirePlayer();
}

// The wanted flag stays set after a failure too, so a further call does nothing until
// releasePlayer() has cleared it.
void QALVideoPlayerCard::acquirePlayer()
{
    if (m_wanted)
        return;
    m_wanted = true;
    auto* provider = QALVideoPlayerProvider::find();
    if (!provider) {
        received(nullptr, QString());
        return;
    }
    m_loading->show();
    // The player outlives the card; what the card hands it stays inert once
    // the card is gone.
    std::weak_ptr<bool> alive = m_alive;
    QALVideoCardRequest request;
    request.startFrame = m_params.startFrame;
    request.record = m_params.record;
    request.videoPath = m_params.videoPath;
    request.audioPath = m_params.audioPath;
    request.startProgress = m_params.startProgress;
    if (m_params.onProgress)
        request.onProgress = [alive, cb = m_params.onProgress](double p, int f) {
            if (!alive.expired())
                cb(p, f);
        };
    if (m_params.onPause)
        request.onPause = [alive, cb = m_params.onPause](QALVideoBackend* v) {
            if (!alive.expired())
                cb(v);
        };
    QPointer<QALVideoPlayerCard> self(this);
    // The paths are copied into the answer's closure because giving the use back needs them even
    // when the card no longer exists.
    const QString videoPath = m_params.videoPath;
    const QString audioPath = m_params.audioPath;
    // Each request takes a new number, and releasing raises it as well. Acquire, release, acquire
    // gives the requests 1 and 3: the answer to 1 no longer matches and is handed back, while the
    // answer to 3 is taken.
    const quint64 ticket = ++m_request;
    provider->createVideoPlayer(request, [self, provider, videoPath, audioPath, ticket](QALVideoPlayerData* player,
                                                                                      const QString& error) {
        if (!self || self->m_request != ticket) {
            // Answered after the card went away or let the player go: give
            // the use back; one the card let go is not kept for it either.
            if (player) {
                // Watched by a QPointer, as the player may be deleted by the call that gives the
                // use back, before its use count is read.
                QPointer<QALVideoPlayerData> given(player);
                provider->updateVideoPlayerState(false, videoPath, audioPath);
                if (self && given && given->useCount.get() <= 0)
                    provider->disposeVideoPlayer(videoPath, audioPath);
            }
            return;
        }
        self->received(player, error);
    });
}

// The card's own state and view are cleared before the provider is told, so no widget of the card
// still shows the player when it is disposed.
void QALVideoPlayerCard::releasePlayer()
{
    if (!m_wanted)
        return;
    m_wanted = false;
    // Makes an answer still under way stale. In that case no use is held yet, and the function
    // returns below; the answer's callback gives the use back.
    ++m_request;
    const bool held = m_acquired;
    QPointer<QALVideoPlayerData> player = m_player;
    m_acquired = false;
    m_player = nullptr;
    dropPlayerView();
    m_loading->show();
    auto* provider = QALVideoPlayerProvider::find();
    if (!held || !provider)
        return;
    provider->updateVideoPlayerState(false, m_params.videoPath, m_params.audioPath);
    // Read after the use was given back, so the count covers the other views alone.
    if (player && player->useCount.get() <= 0)
        provider->disposeVideoPlayer(m_params.videoPath, m_params.audioPath);
}

void QALVideoPlayerCard::dropPlayerView()
{
    if (!m_view)
        return;
    // The overlay belongs to the card's owner: it outlives the view.
    if (m_params.overlay) {
        m_params.overlay->hide();
        // The overlay is a child of the picture, and deleting the view would delete it too; it is
        // moved to the card first.
        m_params.overlay->setParent(this);
    }
    // A slider deleted in the middle of a drag sends no release. Left set, the flag would keep the
    // next view's slider from following the progress.
    m_dragging = false;
    delete m_view;
    // The pointers below belong to children deleted with the view. layoutChildren() and
    // refreshTimes() test for null to tell that there is no view.
    m_view = nullptr;
    m_picture = nullptr;
    m_band = nullptr;
    m_play = nullptr;
    m_position = nullptr;
    m_slash = nullptr;
    m_duration = nullptr;
    m_slider = nullptr;
}

QALVideoPlayerCard::~QALVideoPlayerCard()
{
    QALLoggerManager::debug(QStringLiteral("======================= 视频播放器销毁 ") + m_params.videoPath
                            + QStringLiteral("======================="));
    // Expires the callbacks handed to the player before the provider is called, so nothing it sets
    // off can reach the owner through a card half destroyed.
    m_alive.reset();
    // A request still waiting holds no use here; its answer finds the card gone and gives the use
    // back itself.
    if (m_acquired) {
        if (auto* provider = QALVideoPlayerProvider::find())
            provider->updateVideoPlayerState(false, m_params.videoPath, m_params.audioPath);
    }
}

// Takes the answer to the current request. On failure the acquired flag stays false, so neither
// release nor destructor gives back a use that was never granted.
void QALVideoPlayerCard::received(QALVideoPlayerData* player, const QString& error)
{
    if (!player) {
        // The detailed text goes to the log; the box shows just a short general message or the
        // timeout text.
        const QString text = qalVideoErrorMessage(error.isEmpty() ? std::nullopt : std::optional<QString>(error));
        QALLoggerManager::error(QStringLiteral("视频加载失败: ") + m_params.videoPath + QStringLiteral(", 错误: ")
                                + text);
        // A file that took too long to open is not said to be broken.
        m_loading->showFailure(error.contains(QALVideoPlayerData::openTimedOutText) ? QALVideoPlayerData::openTimedOutText
                                                                                   : QStringLiteral("加载失败"));
        return;
    }
    m_acquired = true;
    m_player = player;
    buildPlayerView();
}

// Everything is built under one parent widget, which also serves as the context of the watches, so
// dropPlayerView() can take it all down by deleting that widget.
void QALVideoPlayerCard::buildPlayerView()
{
    QALVideoPlayerData* player = m_player;
    m_loading->hide();
    m_view = new QWidget(this);
    m_picture = new QALVideoPictureWidget(player->videoController(),
                                          m_params.videoScale ? m_params.videoScale : &m_ownScale, m_view);
    if (m_params.overlay) {
        m_params.overlay->setParent(m_picture);
        // Lets clicks through to the picture beneath. The show() after it is needed because
        // changing a widget's parent hides it.
        m_params.overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_params.overlay->show();
    }

    m_band = new QWidget(m_view);
    m_band->setAutoFillBackground(true);
    QPalette pal = m_band->palette();
    pal.setColor(QPalette::Window, Qt::black);
    m_band->setPalette(pal);

    m_play = new QToolButton(m_band);
    m_play->setAutoRaise(true);
    m_play->setFixedSize(24, 24);
    m_play->setIconSize(QSize(24, 24));
    m_play->setFocusPolicy(Qt::NoFocus);
    // The style's raised hover panel is light and hides the white icon.
    m_play->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;padding:0;}"));
    connect(m_play, &QToolButton::clicked, this, &QALVideoPlayerCard::togglePlay);

    QALText::Style timeStyle;
    timeStyle.color = Qt::white;
    timeStyle.pixelSize = 14;
    QALText::Style slashStyle = timeStyle;
    slashStyle.pixelSize = 16;
    slashStyle.weight = 500;
    auto* times = new QWidget(m_band);
    times->setFixedWidth(100);
    auto* tl = new QHBoxLayout(times);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(2);
    m_position = new QALText(QString(), false, timeStyle, Qt::AlignRight | Qt::AlignVCenter, 1, times);
    m_slash = new QALText(QStringLiteral("/"), false, slashStyle, Qt::AlignCenter, 1, times);
    m_duration = new QALText(QString(), false, timeStyle, Qt::AlignLeft | Qt::AlignVCenter, 1, times);
    tl->addWidget(m_position);
    tl->addWidget(m_slash);
    tl->addWidget(m_duration);

    m_slider = new QSlider(Qt::Horizontal, m_band);
    // The slider counts tenths of a percent: 755 stands for 75.5, which is why the handlers divide
    // by 10. The player's progress is a fraction, so its watcher multiplies by 1000.
    m_slider->setRange(0, 1000);
    m_slider->setPageStep(0);
    // With focus on the slider, it would take the arrow keys itself and handleKey() would not see
    // them.
    m_slider->setFocusPolicy(Qt::NoFocus);
    m_slider->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal{height:12px;border-radius:6px;background:#808080;}"
        "QSlider::sub-page:horizontal{background:white;border-radius:6px;}"
        "QSlider::handle:horizontal{background:white;width:24px;margin:-6px 0;border-radius:12px;}"));
    connect(m_slider, &QSlider::sliderPressed, this, [this] { m_dragging = true; });
    connect(m_slider, &QSlider::sliderMoved, this, [this](int v) { sliderMoving(v / 10.0); });
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        // Cleared before the seek, so that the progress the seek reports can move the slider
        // again.
        m_dragging = false;
        sliderMoveEnded(m_slider->value() / 10.0);
    });

    auto* row = new QHBoxLayout(m_band);
    // layoutChildren() finds the two gaps by their index: button 0, gap 1, times 2, gap 3, slider
    // 4. Adding or moving an item here means changing those indices too.
    row->setSpacing(0);
    row->addWidget(m_play);
    row->addSpacing(0); // gaps follow the width in layoutChildren()
    row->addWidget(times);
    row->addSpacing(0);
    row->addWidget(m_slider, 1);

    player->isPlaying.watch(m_view, [this](const bool& playing) {
        m_play->setIcon(mediaIcon(playing));
        m_play->setToolTip(qalTr(playing ? QStringLiteral("暂停") : QStringLiteral("播放")));
    });
    qalRetranslated(m_play, [this, player] {
        m_play->setToolTip(qalTr(player->isPlaying.get() ? QStringLiteral("暂停") : QStringLiteral("播放")));
    });
    player->position.watch(m_view, [this](const QALTimeSpan&) { refreshTimes(); });
    player->duration.watch(m_view, [this](const QALTimeSpan&) { refreshTimes(); });
    player->progress.watch(m_view, [this](const double& p) {
        // While the user drags, the handle belongs to the drag. A progress that is not finite,
        // such as 0 divided by 0, is skipped because clamping does not remove NaN and rounding it
        // gives no usable integer.
        if (!m_dragging && std::isfinite(p)) {
            // Keeps a move made by playback from being sent out as a signal of the slider.
            const QSignalBlocker block(m_slider);
            m_slider->setValue(int(std::lround(std::clamp(p, 0.0, 1.0) * 1000.0)));
        }
    });
    // The icon and the handle's place are set in the watchers alone, so these are run once for the
    // state the player already has.
    player->isPlaying.refresh();
    player->progress.refresh();
    refreshTimes();
    m_view->show();
    // The card's size does not change when the view arrives, so no resize event would place the
    // new widgets.
    layoutChildren();
}

void QALVideoPlayerCard::refreshTimes()
{
    if (!m_player || !m_position)
        return;
    m_position->setSourceText(formatMillSeconds2(m_player->position.get()));
    m_duration->setSourceText(formatMillSeconds2(m_player->duration.get()));
}

// Has to agree with the split made in layoutChildren(): a width of 640 gives 360 for the picture
// plus 44 for the band, 404 in all.
int QALVideoPlayerCard::heightForWidth(int w) const
{
    // The band's room is kept while loading, so the card does not grow
    // under its neighbours when the player arrives.
    return w * 1080 / 1920 + bandHeight;
}

QSize QALVideoPlayerCard::sizeHint() const
{
    return QSize(640, heightForWidth(640));
}

void QALVideoPlayerCard::resizeEvent(QResizeEvent*)
{
    layoutChildren();
}

void QALVideoPlayerCard::layoutChildren()
{
    const int w = width();
    const int videoHeight = w * 1080 / 1920;
    // The loading box covers the picture's area and leaves the band's strip free. It is placed
    // even when there is no view, hence before the check.
    m_loading->setGeometry(0, 0, w, videoHeight);
    if (!m_view)
        return;
    m_view->setGeometry(0, 0, w, height());
    m_picture->setGeometry(0, 0, w, videoHeight);
    if (m_params.overlay)
        m_params.overlay->setGeometry(m_picture->rect());
    m_band->setGeometry(0, videoHeight, w, bandHeight);
    auto* row = static_cast<QHBoxLayout*>(m_band->layout());
    const int side = int(w * 0.03);
    const int gap = int(w * 0.02);
    row->setContentsMargins(side, 10, side, 10);
    if (auto* s = row->itemAt(1)->spacerItem())
        s->changeSize(gap, 0);
    if (auto* s = row->itemAt(3)->spacerItem())
        s->changeSize(gap, 0);
    // The width left over: 0.9 is the whole less two sides of 3% and two gaps of 2%, and 124 is
    // the 24 px button plus the 100 px times. At 640 that gives 452, and with sides of 19 and gaps
    // of 12 the row takes 638. Very narrow cards stop at 0.
    m_slider->setFixedWidth(std::max(0, int(0.9 * w) - 124));
    // A layout does not notice that a spacer's size was changed, so it must be told to compute
    // again.
    row->invalidate();
}

// Asks the backend itself whether it plays, rather than the observable the icon follows. The owner
// hears of a pause, but not of a start.
void QALVideoPlayerCard::togglePlay()
{
    QALVideoPlayerData* p = m_player;
    if (!p)
        return;
    if (p->videoController()->isPlaying()) {
        p->pause();
        if (m_params.onPause)
            m_params.onPause(p->videoController());
        return;
    }
    // At the end (within the last frame) the video starts again with its audio.
    const QALTimeSpan lastFrame = std::chrono::milliseconds(1000 / QALVideoPlayerData::framesPerSecond);
    // The last frame's time is in whole milliseconds; at 30 frames a second it would be 33, so
    // 9970 of 10000 counts as the end. The audio goes back to its offset, not to 0, because that
    // is where the video's start lies in it.
    if (p->position.get() + lastFrame > p->duration.get()) {
        p->seekAudioSafe(p->audioOffset.get());
        p->seekVideo(QALTimeSpan(0));
    }
    p->play();
}

void QALVideoPlayerCard::sliderMoving(double value)
{
    if (!m_player)
        return;
    // Only the shown time follows the drag.
    const qint64 ms = qint64(double(wholeMs(m_player->duration.get())) * value / 100.0);
    // Setting the position runs its watcher, which rewrites the time text. No seek is made until
    // the slider is released.
    m_player->position.set(std::chrono::milliseconds(ms));
}

// Releasing the slider leaves the player paused at the new place, even if it was playing before,
// and reports this to the owner.
void QALVideoPlayerCard::sliderMoveEnded(double value)
{
    QALVideoPlayerData* p = m_player;
    if (!p)
        return;
    const auto t = qalDragEndTargets(p->duration.get(), p->audioOffset.get(), p->audioDuration.get(), value);
    p->seekVideo(t.video);
    p->seekAudioSafe(t.audio);
    p->pause();
    if (m_params.onPause)
        m_params.onPause(p->videoController());
}

bool QALVideoPlayerCard::handleKey(int key)
{
    QALVideoPlayerData* p = m_player;
    if (!p || !isVisible())
        return false;
    // Focus is taken before the key is looked at, so the card has it even when the key turns out
    // to move nothing.
    setFocus();
    if (p->hasAudio) {
        const auto s = p->audioPlayer()->state();
        // While the audio plays, the arrows do nothing and the key is reported as not handled.
        if (s == QALAudioPlayerState::playing)
            return false;
    }
    const auto t = qalArrowTargets(key, p->position.get(), p->duration.get(), p->audioOffset.get(),
                                   p->audioDuration.get());
    if (!t)
        return false;
    p->seekVideo(t->video);
    p->seekAudioSafe(t->audio);
    // The pause callback also serves a step by key, telling the owner about the new place although
    // pause() is not called here.
    if (m_params.onPause)
        m_params.onPause(p->videoController());
    return true;
}

void QALVideoPlayerCard::keyPressEvent(QKeyEvent* event)
{
    if (handleKey(event->key()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void QALVideoPlayerCard::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}
