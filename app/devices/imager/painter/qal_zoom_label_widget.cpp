/*
 * Draws a record's zoom factor in a small box and steps it by clicks on two icons. The watches in
 * m_watch see a change of the factor or of the hover state and then resize, move and repaint the
 * box, so the code that sets either value does no layout itself. The size, the icon rectangles and
 * the painting all branch on the same hover state and text, and have to be changed together.
 */
#include "devices/imager/painter/qal_zoom_label_widget.h"

#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/painter/qal_acoustic_overlay_model.h"
#include "devices/imager/painter/qal_doa_render_queue.h"
#include "utils/theme/qal_assets.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kHeight = 40, kIcon = 32, kEdgeGap = 8;
QFont zoomFont()
{
    QFont f;
    f.setPixelSize(16);
    return f;
}
} // namespace

QALZoomLabelWidget::QALZoomLabelWidget(QALDataImageV1* record, QWidget* parent) : QALTapControl(parent), m_record(record)
{
    setAttribute(Qt::WA_Hover);
    const auto relayout = [this](const auto&) {
        place();
        update();
    };
    if (record)
        m_watch.push_back(record->zoomVal.watch(relayout));
    m_watch.push_back(m_hovered.watch(relayout));
    // The parent's resizes reach the label through this filter; without it the label would keep
    // its old place when the picture grows.
    if (parent)
        parent->installEventFilter(this);
    place();
}

QALZoomLabelWidget::~QALZoomLabelWidget() = default;

QString QALZoomLabelWidget::valueText() const
{
    return m_record ? QString::number(m_record->zoomVal(), 'f', 1) + QLatin1Char('X') : QString();
}

QString QALZoomLabelWidget::shownText() const
{
    if (!m_record || (!hovered() && m_record->zoomVal() == 1.0))
        return {};
    return valueText();
}

// Hovered, the gaps and icons take 8 + 32 + 8 + 8 + 32 + 8 = 96 pixels beside the text; the plain
// text takes 16 more than its width, and the icon alone is 48 wide.
QSize QALZoomLabelWidget::sizeHint() const
{
    const int text = QFontMetrics(zoomFont()).horizontalAdvance(valueText());
    if (hovered())
        return QSize(kEdgeGap + kIcon + kEdgeGap + text + kEdgeGap + kIcon + kEdgeGap, kHeight);
    if (shownText().isEmpty())
        return QSize(kEdgeGap + kIcon + kEdgeGap, kHeight);
    return QSize(kEdgeGap + text + kEdgeGap, kHeight);
}

void QALZoomLabelWidget::place()
{
    // The size comes first because the move uses width(): a 48 pixel label in a 640 pixel parent
    // lands at x = 640 - 48 - 12 = 580.
    resize(sizeHint());
    if (parentWidget())
        move(parentWidget()->width() - width() - kMargin, kMargin);
}

bool QALZoomLabelWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

QRect QALZoomLabelWidget::zoomOutRect() const
{
    // An empty rectangle contains no point, so a release without hover changes nothing.
    return hovered() ? QRect(kEdgeGap, (kHeight - kIcon) / 2, kIcon, kIcon) : QRect();
}

QRect QALZoomLabelWidget::zoomInRect() const
{
    return hovered() ? QRect(width() - kEdgeGap - kIcon, (kHeight - kIcon) / 2, kIcon, kIcon) : QRect();
}

void QALZoomLabelWidget::zoom(bool in)
{
    if (!m_record)
        return;
    // The factor is stored before the request, so the render finds the new value in the record.
    m_record->zoomVal.set(qal_overlay::zoomStep(m_record->zoomVal(), in));
    QALDoaRenderQueue::instance().request(m_record);
}

void QALZoomLabelWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 0x99));
    p.drawRoundedRect(rect(), 4, 4);
    p.setPen(Qt::white);
    p.setFont(zoomFont());
    const QSize icon(kIcon, kIcon);
    if (hovered()) {
        p.drawPixmap(zoomOutRect(), QALAssets::pixmap(QStringLiteral("images/zoom_out.png"), icon, Qt::white));
        p.drawPixmap(zoomInRect(), QALAssets::pixmap(QStringLiteral("images/zoom_in.png"), icon, Qt::white));
        const int iconBox = kEdgeGap + kIcon + kEdgeGap;
        p.drawText(rect().adjusted(iconBox, 0, -iconBox, 0), Qt::AlignCenter, valueText());
    } else if (shownText().isEmpty()) {
        p.drawPixmap(QRect(kEdgeGap, (kHeight - kIcon) / 2, kIcon, kIcon),
                     QALAssets::pixmap(QStringLiteral("images/zoom_in.png"), icon, Qt::white));
    } else {
        p.drawText(rect(), Qt::AlignCenter, shownText());
    }
}

void QALZoomLabelWidget::enterEvent(QEvent*) { setHovered(true); }
void QALZoomLabelWidget::leaveEvent(QEvent*) { setHovered(false); }

void QALZoomLabelWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (zoomOutRect().contains(event->pos()))
        zoom(false);
    else if (zoomInRect().contains(event->pos()))
        zoom(true);
}
