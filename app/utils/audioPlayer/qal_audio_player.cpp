#include "utils/audioPlayer/qal_audio_player.h"

#include "utils/qal_constant.h"
#include "utils/qal_file.h"
#include "utils/qal_logger.h"
#include "utils/widget/qal_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <cmath>

namespace {

// A round play or pause sign in the dark text colour.
QIcon circleIcon(bool pause)
{
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x33, 0x33, 0x33);
    p.setPen(QPen(ink, 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(3, 3, 42, 42));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    if (pause) {
        p.drawRect(QRectF(17, 15, 5, 18));
        p.drawRect(QRectF(26, 15, 5, 18));
    } else {
        QPainterPath path;
        path.moveTo(19, 14);
        path.lineTo(34, 24);
        path.lineTo(19, 34);
        path.closeSubpath();
        p.drawPath(path);
    }
    return QIcon(pm);
}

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

    m_button = new QToolButton(this);
    m_button->setAutoRaise(true);
    m_button->setFixedSize(40, 40);
    m_button->setIconSize(QSize(24, 24));
    m_button->setToolTip(QString());
    connect(m_button, &QToolButton::clicked, this, &QALAudioPlayer::togglePlay);

    QALText::Style style;
    style.pixelSize = 14;
    style.color = QColor(0x33, 0x33, 0x33);
    m_text = new QALText(QString(), false, style, Qt::AlignLeft | Qt::AlignVCenter, 1, this);
    m_text->setFixedSize(100, 20);

    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, 100);
    m_slider->setPageStep(0);
    m_slider->setFixedSize(std::max(0, w - 152), 20);
    m_slider->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal{height:8px;border-radius:4px;background:#DDDDDD;}"
        "QSlider::sub-page:horizontal{background:#333333;border-radius:4px;}"
        "QSlider::handle:horizontal{background:#333333;width:16px;margin:-4px 0;border-radius:8px;}"));
    connect(m_slider, &QSlider::sliderPressed, this, [this] { m_dragging = true; });
    connect(m_slider, &QSlider::sliderMoved, this, [this](int v) { sliderMoving(v); });
    connect(m_slider, &QSlider::sliderReleased, this, [this] { sliderReleased(m_slider->value()); });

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
    return m_slider->value();
}

void QALAudioPlayer::refresh()
{
    m_button->setIcon(circleIcon(state.get() == QALAudioPlayerState::playing));
    m_text->setSourceText(timeText());
    if (!m_dragging) {
        const QSignalBlocker block(m_slider);
        m_slider->setValue(valueOf(position.get(), duration.get()));
    }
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
    const QSignalBlocker block(m_slider);
    m_slider->setValue(int(std::lround(value)));
}

void QALAudioPlayer::sliderReleased(double value)
{
    m_dragging = false;
    const QALTimeSpan target = targetOf(duration.get(), value);
    m_player->seek(target);
    position.set(target);
}
