#include "utils/audioPlayer/qal_audio_player.h"

#include "utils/qal_constant.h"
#include "utils/qal_file.h"
#include "utils/qal_logger.h"
#include "utils/widget/qal_text.h"

#include "utils/button/qal_icon_button.h"
#include "utils/widget/qal_slider_widget.h"

#include <QHBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString playImage = QStringLiteral("images/play_circle.png");
const QString pauseImage = QStringLiteral("images/pause_circle.png");

} // namespace

QALAudioPlayer::QALAudioPlayer(const QString& filePath, int height, double width, QWidget* parent)
    : QWidget(parent), m_filePath(filePath), m_player(QALMediaBackends::createAudio())
{
    const int w = int(std::lround(width));
    setFixedSize(w, height);
    setAttribute(Qt::WA_TranslucentBackground);

    if (!FileExtension::secureExistsAsync(filePath))
        QALLoggerManager::error(QStringLiteral("音频文件不存在   ") + filePath);
    m_player->setSource(filePath);

    QALAudioBackend* a = m_player.get();
    connect(a, &QALAudioBackend::durationChanged, this, [this](QALTimeSpan d) {
        duration.set(d);
        QALLoggerManager::debug(QStringLiteral("获取到音频时长为    Max duration: ") + QString::number(d.count()));
    });
    connect(a, &QALAudioBackend::positionChanged, this, [this](QALTimeSpan p) {
        position.set(p);
        QALLoggerManager::debug(QStringLiteral("当前播放进度为  Current position: ") + QString::number(p.count()));
    });
    connect(a, &QALAudioBackend::stateChanged, this, [this](QALAudioPlayerState s) {
        state.set(s);
        QALLoggerManager::debug(QStringLiteral("播放状态发生改变: ") + qalAudioStateName(s));
    });
    connect(a, &QALAudioBackend::completed, this, [this] {
        position.set(duration.get());
        QALLoggerManager::debug(QStringLiteral("播放已经完成"));
    });

    m_button = new QALIconButton([this] { togglePlay(); }, playImage, playImage, QString(), 24, 24, QColor(),
                                 QMargins(8, 8, 8, 8), this);
    m_button->setFixedSize(40, 40);

    QALText::Style style;
    style.pixelSize = 14;
    style.color = QColor(0x33, 0x33, 0x33);
    m_text = new QALText(QString(), false, style, Qt::AlignLeft | Qt::AlignVCenter, 1, this);
    m_text->setFixedSize(100, 20);

    QALSliderOptions slider;
    slider.min = 0;
    slider.max = 100;
    slider.trackHeight = 8;
    slider.thumbRadius = 8;
    slider.activeColour = QColor(0x33, 0x33, 0x33);
    slider.thumbColour = QColor(0x33, 0x33, 0x33);
    slider.inactiveColour = QColor(0xDD, 0xDD, 0xDD);
    m_slider = new QALSliderWidget(
        0.0, [this](double v) { sliderMoving(v); }, [this](double v) { sliderReleased(v); }, slider, this);
    m_slider->setFixedSize(std::max(0, w - 152), 20);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_button);
    row->addStretch(1);
    row->addWidget(m_text);
    row->addSpacing(12);
    row->addWidget(m_slider);

    duration.watch(this, [this](const QALTimeSpan&) { refresh(); });
    position.watch(this, [this](const QALTimeSpan&) { refresh(); });
    state.watch(this, [this](const QALAudioPlayerState&) { refresh(); });
    refresh();
}

QALAudioPlayer::~QALAudioPlayer()
{
    m_player->dispose();
}

int QALAudioPlayer::valueOf(QALTimeSpan p, QALTimeSpan d)
{
    const qint64 dm = d.count() / 1000;
    if (dm <= 0)
        return 0;
    return int(std::clamp<qint64>((p.count() / 1000) * 100 / dm, 0, 100));
}

QALTimeSpan QALAudioPlayer::targetOf(QALTimeSpan d, double value)
{
    return std::chrono::milliseconds(qint64(double(d.count() / 1000) * std::clamp(value, 0.0, 100.0) / 100.0));
}

QString QALAudioPlayer::timeText() const
{
    return formatMillSeconds2(position.get()) + QStringLiteral(" / ") + formatMillSeconds2(duration.get());
}

int QALAudioPlayer::sliderValue() const
{
    return int(std::lround(m_slider->value()));
}

void QALAudioPlayer::refresh()
{
    const QString image = state.get() == QALAudioPlayerState::playing ? pauseImage : playImage;
    m_button->setImages(image, image);
    m_text->setSourceText(timeText());
    if (!m_dragging)
        m_slider->setValue(valueOf(position.get(), duration.get()));
}

void QALAudioPlayer::togglePlay()
{
    if (state.get() == QALAudioPlayerState::playing) {
        m_player->pause();
        return;
    }
    // After the end the file plays again from its start.
    if (state.get() == QALAudioPlayerState::completed) {
        m_player->seek(QALTimeSpan(0));
        position.set(QALTimeSpan(0));
    }
    m_player->resume();
}

void QALAudioPlayer::sliderMoving(double value)
{
    m_dragging = true;
    QALLoggerManager::debug(QStringLiteral("d = ") + QString::number(value));
    m_slider->setValue(value);
    seekTo(value);
}

void QALAudioPlayer::sliderReleased(double value)
{
    seekTo(value);
    m_dragging = false;
    m_soughtStep = -1;
}

void QALAudioPlayer::seekTo(double value)
{
    // A step of the scale seeks once, however many moves it takes.
    const int step = int(std::lround(std::clamp(value, 0.0, 100.0)));
    if (step == m_soughtStep)
        return;
    m_soughtStep = step;
    const QALTimeSpan target = targetOf(duration.get(), step);
    m_player->seek(target);
    position.set(target);
}
