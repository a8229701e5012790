/*
 * Turns mouse presses on two magnifier buttons and drags of a slider into zoom changes. The
 * buttons report a tap, or the start and end of a long press; the slider widget turns these into
 * single steps or a repeating timer. Button steps and drags both end in apply(), which offers the
 * value to the callback and shows what the callback returns. The next step therefore starts from
 * that returned value, held in m_value. A long press must be ended for the repeat to stop.
 */
#include "widget/qal_setting_item_slider_widget.h"

#include "utils/qal_tr.h"
#include "utils/widget/qal_text.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

// ---- Button ------------------------------------------------------------------

QALZoomButton::QALZoomButton(bool zoomIn, int longPressMs, QWidget* parent) : QToolButton(parent), m_zoomIn(zoomIn)
{
    setFixedSize(32, 32);
    setIconSize(QSize(32, 32));
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    qalRetranslated(this, [this, zoomIn] { setToolTip(qalTr(zoomIn ? QStringLiteral("放大") : QStringLiteral("缩小"))); });
    paintIcon(false);
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(longPressMs);
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        m_long = true;
        emit longPressStarted();
    });
}

// Draws on 64 px, twice the icon size, and lets the icon scale it down. The fill comes first
// because a new pixmap has undefined contents.
void QALZoomButton::paintIcon(bool hovered)
{
    // A magnifier with a minus or a plus; darker while hovered.
    QPixmap pm(64, 64);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = hovered ? QColor(0x11, 0x11, 0x11) : QColor(0x66, 0x66, 0x66);
    p.setPen(QPen(ink, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QPointF(28, 28), 17, 17);
    p.drawLine(QPointF(41, 41), QPointF(55, 55));
    p.drawLine(QPointF(20, 28), QPointF(36, 28));
    if (m_zoomIn)
        p.drawLine(QPointF(28, 20), QPointF(28, 36));
    setIcon(QIcon(pm));
}

// QToolButton's own handler is not called, so an owner must listen to the three gesture signals
// rather than clicked().
void QALZoomButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_long = false;
    m_longPress.start();
    event->accept();
}

void QALZoomButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    // Stopped first so the timer cannot fire after the release. With a 500 ms limit, letting go
    // after 200 ms is a tap and after 700 ms ends a long press.
    m_longPress.stop();
    if (m_long)
        emit longPressEnded();
    else
        emit tapped();
    m_long = false;
    event->accept();
}

void QALZoomButton::enterEvent(QEvent* event)
{
    paintIcon(true);
    QToolButton::enterEvent(event);
}

// Only the icon changes: Qt keeps sending the mouse to the pressed button, so a hold goes on
// outside it.
void QALZoomButton::leaveEvent(QEvent* event)
{
    paintIcon(false);
    QToolButton::leaveEvent(event);
}

void QALZoomButton::hideEvent(QHideEvent* event)
{
    // A press that can no longer be released here is cancelled.
    m_longPress.stop();
    // The owner must hear the end of a long press or its repeat would run on; a short press is
    // dropped without a tap.
    if (m_pressed && m_long)
        emit longPressEnded();
    m_pressed = m_long = false;
    QToolButton::hideEvent(event);
}

// ---- Zoom slider ---------------------------------------------------------------

QALZoomSliderWidget::QALZoomSliderWidget(const QString& label, OnChanged onChanged, double value, QWidget* parent,
                                         int longPressMs, int repeatMs)
    : QWidget(parent), m_onChanged(std::move(onChanged)), m_value(value), m_repeatMs(repeatMs)
{
    m_out = new QALZoomButton(false, longPressMs, this);
    m_in = new QALZoomButton(true, longPressMs, this);
    for (auto [button, dir] : {std::pair{m_out, 0}, std::pair{m_in, 1}}) {
        // A plain copy, because C++17 lambdas cannot capture a structured binding.
        const int d = dir;
        connect(button, &QALZoomButton::tapped, this, [this, d] { tap(d); });
        connect(button, &QALZoomButton::longPressStarted, this, [this, d] { longPressStart(d); });
        connect(button, &QALZoomButton::longPressEnded, this, [this] { longPressEnd(); });
    }

    auto* sliderBox = new QWidget(this);
    sliderBox->setFixedWidth(100);
    auto* sl = new QHBoxLayout(sliderBox);
    sl->setContentsMargins(4, 0, 4, 0);
    m_slider = new QSlider(Qt::Horizontal, sliderBox);
    m_slider->setRange(int(minZoom), int(maxZoom));
    // With a page step of 0, paging by a click in the groove does not move the handle.
    m_slider->setPageStep(0);
    m_slider->setFocusPolicy(Qt::NoFocus);
    m_slider->setValue(int(std::lround(value)));
    m_slider->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal{height:5px;border-radius:2px;background:#DDDDDD;}"
        "QSlider::sub-page:horizontal{background:#333333;border-radius:2px;}"
        "QSlider::handle:horizontal{background:#333333;width:10px;margin:-3px 0;border-radius:5px;}"));
    sl->addWidget(m_slider);
    connect(m_slider, &QSlider::sliderMoved, this, [this](int v) { apply(v); });

    QALText::Style style;
    style.pixelSize = 14;
    style.color = QColor(0x33, 0x33, 0x33);
    m_label = new QALText(label, true, style, Qt::AlignRight | Qt::AlignVCenter, 1, this);
    m_label->setFixedWidth(50);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_out);
    row->addWidget(sliderBox);
    row->addWidget(m_label);
    row->addSpacing(4);
    row->addWidget(m_in);
}

QALZoomSliderWidget::~QALZoomSliderWidget()
{
    stopRepeat();
}

void QALZoomSliderWidget::setValue(double value)
{
    m_value = value;
    // While the handle is held, QSlider::setValue() emits sliderMoved itself if the position
    // changes. Unblocked, a stored zoom that differs from the dragged one would enter apply()
    // again.
    const QSignalBlocker block(m_slider);
    // Only the handle is rounded: 104.6 shows at 105, yet the next step up gives 114.6.
    m_slider->setValue(int(std::lround(value)));
}

void QALZoomSliderWidget::setLabel(const QString& label)
{
    m_label->setSourceText(label);
}

// The last step is cut to the bound: 195 goes up to 200, and 200 then gives none. A direction
// other than 0 or 1 gives none too.
std::optional<double> QALZoomSliderWidget::stepFrom(double value, int direction)
{
    if (direction == 1) {
        if (value == maxZoom)
            return std::nullopt;
        return std::min(value + step, maxZoom);
    }
    if (direction == 0) {
        if (value == minZoom)
            return std::nullopt;
        return std::max(value - step, minZoom);
    }
    return std::nullopt;
}

void QALZoomSliderWidget::tap(int direction)
{
    stopRepeat();
    m_direction = direction;
    _performShortPressAction();
}

// Nothing steps at once: the first step comes one repeat interval later, by default about 700 ms
// after the press. If a repeat already runs, it only changes direction.
void QALZoomSliderWidget::longPressStart(int direction)
{
    m_direction = direction;
    startRepeat();
}

void QALZoomSliderWidget::longPressEnd()
{
    stopRepeat();
}

// Also the repeat timer's slot. At a bound it does nothing, but the timer runs until the press
// ends.
void QALZoomSliderWidget::_performShortPressAction()
{
    if (const auto next = stepFrom(m_value, m_direction))
        apply(*next);
}

void QALZoomSliderWidget::apply(double value)
{
    // The stored zoom comes back from the setter; a held button steps on
    // from it, not from a value that was never stored.
    const double stored = m_onChanged ? m_onChanged(value) : value;
    setValue(stored);
}

void QALZoomSliderWidget::startRepeat()
{
    if (m_repeatTimer)
        return;
    m_repeatTimer = new QTimer(this);
    connect(m_repeatTimer, &QTimer::timeout, this, &QALZoomSliderWidget::_performShortPressAction);
    m_repeatTimer->start(m_repeatMs);
}

void QALZoomSliderWidget::stopRepeat()
{
    if (m_repeatTimer) {
        m_repeatTimer->stop();
        // Deleting the timer clears the QPointer, which makes isRepeating() false and lets
        // startRepeat() create a new one.
        delete m_repeatTimer.data();
    }
}
