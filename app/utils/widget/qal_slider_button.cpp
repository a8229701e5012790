/*
 * Shows a level on a dark box and lets the user change it with a vertical slider in a pop-up. The
 * observable is the shared state: a moved slider writes the level into it, rounded to halves, and
 * its watcher repaints the box and passes the stored level back to the slider. The end callback
 * gets a level rounded the same way. openPopup() builds a new card each time, and the close
 * callback clears the open flag, without which the box could not open again. iconLeft() serves
 * both paintEvent() and iconRect(), so they agree on where the icon stands.
 */
#include "utils/widget/qal_slider_button.h"

#include "utils/qal_logger.h"
#include "utils/qal_tr.h"
#include "utils/theme/qal_assets.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_box_shadow.h"
#include "utils/widget/qal_slider_widget.h"
#include "utils/widget/qal_text.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A number with `decimals` decimals, halves rounded away from zero.
QString fixed(double v, int decimals)
{
    // With one decimal, 2.25 becomes 22.5, then 23, then "2.3".
    const double scale = std::pow(10.0, decimals);
    double r = std::round(v * scale) / scale;
    if (r == 0)
        r = 0; // no "-0"
    return QString::number(r, 'f', decimals);
}

class DarkCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 4, 4);
        p.fillPath(path, QALColors::darkPopup);
    }
};

// Ten ticks spread over the height; rows 0, 3, 6 and 9 carry a label.
class Scale : public QWidget {
public:
    Scale(QStringList labels, double tickLength, QWidget* parent) :
        QWidget(parent), m_labels(std::move(labels)), m_tick(tickLength)
    {
        setObjectName(QStringLiteral("scale"));
        const QFontMetricsF fm(style().font(font()));
        double widest = 0;
        for (const QString& l : m_labels)
            widest = qMax(widest, fm.horizontalAdvance(qalTr(l)));
        // Two tick lengths of space, the tick, one more length of space, the widest label and 4 px
        // to spare: 8 px ticks and a 30.5 px label give ceil(66.5) = 67.
        setFixedWidth(int(std::ceil(4 * m_tick + 4 + widest)));
    }
    static QALTextStyle style() { return QALText::textStyle14w400(Qt::white); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QALTextStyle s = style();
        p.setFont(s.font(font()));
        const double rowH = s.lineHeightPx();
        // The first and last rows stand half a text line inside the edges, which leaves room for
        // their labels: 240 px with 24 px lines give nine steps of 24 px, from y = 12 to 228.
        const double step = (height() - rowH) / 9.0;
        for (int row = 0; row < 10; ++row) {
            const double y = row * step + rowH / 2;
            p.fillRect(QRectF(2 * m_tick, std::floor(y), m_tick, 1), QALColors::tick);
            // Row 6 takes label 2 and row 7 none; a list shorter than four leaves its last ticks
            // bare.
            const int labelIndex = row % 3 == 0 ? row / 3 : -1;
            if (labelIndex >= 0 && labelIndex < m_labels.size()) {
                p.setPen(s.color);
                p.drawText(QRectF(4 * m_tick, y - rowH / 2, width() - 4 * m_tick, rowH),
                           Qt::AlignLeft | Qt::AlignVCenter, qalTr(m_labels[labelIndex]));
            }
        }
    }

private:
    QStringList m_labels;
    double m_tick;
};

} // namespace

// `value` may be null; otherwise it is kept as a plain pointer and read while painting, so it must
// outlive the box.
QALSliderButton::QALSliderButton(Observable<double>* value, std::function<void(double)> onChangeEnd, Options options,
                                 QWidget* parent) :
    QALTapControl(parent),
    m_value(value), m_onChangeEnd(std::move(onChangeEnd)), m_options(std::move(options))
{
    setObjectName(QStringLiteral("QALSliderButton"));
    setFixedSize(int(std::lround(m_options.width)), 36);
    setCursor(Qt::PointingHandCursor);
    if (m_value) {
        m_value->watch(this, [this](const double& v) {
            update();
            if (m_slider)
                m_slider->setValue(v);
        });
    }
}

// An open pop-up is closed with its box. A timer started by the close callback has the box as its
// context, so it cannot fire once the box is gone.
QALSliderButton::~QALSliderButton() { m_handle.close(); }

double QALSliderButton::roundToHalf(double v)
{
    // 3.3 becomes 6.6, then 7, then 3.5; 3.2 comes out as 3.
    return std::round(v * 2.0) / 2.0;
}

QStringList QALSliderButton::scaleLabels(double min, double max, const QString& unit)
{
    QStringList out;
    const double range = max - min;
    for (int row : {0, 3, 6, 9}) {
        // Integer division gives 3, 2, 1 and 0 thirds of the range, from the top row down. For 0.5
        // to 10 the sums are 9.5, 6.5, 3.5 and 0.5, shown as 10, 7, 4 and 0.5: only the bottom row
        // gets a decimal, and only when `min` is below 1.
        const int thirds = (10 - row) / 3;
        const double q = std::trunc(thirds * range / 3.0);
        const int decimals = row == 9 && min < 1 ? 1 : 0;
        out << fixed(min + q, decimals) + unit;
    }
    return out;
}

QString QALSliderButton::levelText() const
{
    return fixed(m_value ? m_value->get() : 0.0, m_options.decimals) + m_options.unit;
}

const IQALPopupAnchorMapper& QALSliderButton::mapper() const
{
    return m_mapper ? *m_mapper : *QALPopupAnchor::defaultMapper();
}

int QALSliderButton::popupWidth(double z) const
{
    return qMax(int(std::lround(m_options.width * z / 100.0)), 100);
}

QColor QALSliderButton::currentFace() const
{
    return m_open || m_hover ? QALColors::text : m_options.backgroundColour;
}

QColor QALSliderButton::currentText() const
{
    // The pointer outranks the open state here, though both give the same face.
    if (m_hover)
        return QALColors::band;
    return m_open ? QALColors::hoverFill : QALColors::border;
}

void QALSliderButton::openPopup()
{
    QALLoggerManager::debug(QStringLiteral("点击了下拉按钮   ")
                            + (m_open ? QStringLiteral("true") : QStringLiteral("false")));
    if (m_open)
        return;
    // Set before the card is built, so that a second call returns above until the close callback
    // clears it.
    m_open = true;
    update();
    const double z = mapper().zoomPercentOf(this);
    const int w = popupWidth(z);
    auto* card = new DarkCard;
    card->setObjectName(QStringLiteral("sliderPopup"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 12, 0, 12);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    // This stretch and the one after the scale keep the pair in the middle of the card, however
    // wide it is.
    row->addStretch(1);
    auto* sliderArea = new QWidget(card);
    sliderArea->setFixedWidth(int(std::lround(m_options.sliderThickness)));
    auto* sliderColumn = new QVBoxLayout(sliderArea);
    sliderColumn->setContentsMargins(0, 0, 0, 12);
    QALSliderOptions so;
    so.orientation = Qt::Vertical;
    so.trackHeight = 16;
    so.thumbRadius = 12;
    so.activeColour = Qt::white;
    so.inactiveColour = QALColors::textMuted;
    so.thumbColour = Qt::white;
    so.min = m_options.min;
    so.max = m_options.max;
    QPointer<QALSliderButton> self(this);
    // Both callbacks check the box first and do nothing once it is gone. Without an observable the
    // slider starts at the minimum and its moves are stored nowhere.
    m_slider = new QALSliderWidget(
        m_value ? m_value->get() : m_options.min,
        [self](double v) {
            if (self && self->m_value)
                self->m_value->set(roundToHalf(v));
        },
        [self](double v) {
            // The level the box shows is the one handed over.
            if (self && self->m_onChangeEnd)
                self->m_onChangeEnd(roundToHalf(v));
        },
        so, sliderArea);
    m_slider->setObjectName(QStringLiteral("popupSlider"));
    sliderColumn->addWidget(m_slider, 0, Qt::AlignHCenter);
    row->addWidget(sliderArea);
    auto* scale = new Scale(scaleLabels(m_options.min, m_options.max, m_options.unit), m_options.tickLength, card);
    row->addWidget(scale);
    row->addStretch(1);
    column->addLayout(row);
    m_popup = card;
    // A box drawn small would cut the scale's labels: the card is never
    // narrower than the slider and the scale need.
    const int needed = sliderArea->width() + scale->width() + 8;
    m_handle = QALPopupAnchor::attach(this, card, qMax(w, needed), 320, QALPopupAnchor::gap, mapper(), 4, [self] {
        // The flag falls only when the event loop runs again, so an openPopup() call made before
        // that, while the close is being handled, still returns early. The box is checked again
        // then, as it may be gone.
        QTimer::singleShot(0, self, [self] {
            if (!self)
                return;
            self->m_open = false;
            self->update();
        });
    }, true, QALBoxShadow::kBelow);
}

QString QALSliderButton::shownLevel() const
{
    const QFontMetricsF fm(QALTextStyle{16, 400, currentText(), 1.5}.font(font()));
    const QRectF inner = QALBoxShadow::faceRect(rect()).adjusted(12, 0, -12, 0);
    // The 20 px are the icon and its gap; the lower limit keeps a very narrow box from asking for
    // a negative width.
    return fm.elidedText(levelText(), Qt::ElideRight, qMax<qreal>(0, inner.width() - 20));
}

qreal QALSliderButton::iconLeft() const
{
    // Icon, gap and level make one centred row.
    const QFontMetricsF fm(QALTextStyle{16, 400, currentText(), 1.5}.font(font()));
    const QRectF inner = QALBoxShadow::faceRect(rect()).adjusted(12, 0, -12, 0);
    // The elided level is measured, so what is centred is what is painted: in 96 px, a 36 px level
    // makes a row of 56 that starts 20 px in.
    const qreal rowW = 20 + fm.horizontalAdvance(shownLevel());
    return inner.left() + qMax<qreal>(0, (inner.width() - rowW) / 2);
}

QRect QALSliderButton::iconRect() const
{
    const QRectF face = QALBoxShadow::faceRect(rect());
    return QRectF(iconLeft(), face.top() + (face.height() - 16) / 2.0, 16, 16).toRect();
}

void QALSliderButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    QALBoxShadow::paint(p, rect(), 4);
    const QRectF face = QALBoxShadow::faceRect(rect());
    QPainterPath path;
    path.addRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    // The path lies half a px inside the face, so that the 1 px frame does not spill over its
    // edge.
    p.fillPath(path, currentFace());
    p.strokePath(path, QPen(m_open || m_hover ? QALColors::border : m_options.borderColour, 1));
    const QALTextStyle style{16, 400, currentText(), 1.5};
    const QFont f = style.font(font());
    const QRectF inner = face.adjusted(12, 0, -12, 0);
    const QString label = shownLevel();
    const qreal x = iconLeft();
    // The icon takes the level's colour, so that it shows on the face of
    // every state (the hovered face is as dark as the line drawings).
    p.drawPixmap(QPointF(x, face.top() + (face.height() - 16) / 2.0),
                 QALAssets::pixmap(m_options.icon, QSize(16, 16), style.color, devicePixelRatioF()));
    p.setFont(f);
    p.setPen(style.color);
    p.drawText(QRectF(x + 20, face.top(), inner.right() - x - 20, face.height()), Qt::AlignLeft | Qt::AlignVCenter,
               label);
}

void QALSliderButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a left button let go over the box counts; moving off before the release opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        openPopup();
}

void QALSliderButton::enterEvent(QEvent* event)
{
    // The flag decides the face, frame and text colours, so a change needs a repaint.
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void QALSliderButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}
