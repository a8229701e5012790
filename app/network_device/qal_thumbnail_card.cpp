/*
 * Paints one tile and turns mouse input into selecting or opening its entity. Derived classes
 * supply the entity through virtual getters and call watchEntity() once they can answer. From then
 * on a changed selection or a finished fetch leads to update(), and paintEvent() reads the entity
 * afresh each time. It shows the decoded picture, else a spinner, else the placeholder.
 */
#include "network_device/qal_thumbnail_card.h"

#include "network_device/qal_thumbnail_loader.h"
#include "utils/theme/qal_assets.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_text.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace {
constexpr int kNameHeight = 28;
}

QALThumbnailCard::QALThumbnailCard(QALThumbnailLoader* loader, QWidget* parent) : QWidget(parent), m_loader(loader)
{
    // Runs only for tiles with a double tap: it holds the first tap back for the system's
    // double-click interval and toggles the selection if no second one came.
    m_tapTimer.setSingleShot(true);
    m_tapTimer.setInterval(QApplication::doubleClickInterval());
    connect(&m_tapTimer, &QTimer::timeout, this, [this] { selected().set(!selected().get()); });
    setCursor(Qt::PointingHandCursor);
}

void QALThumbnailCard::watchEntity()
{
    // A change of the selection builds the picture area again.
    m_selection = selected().watch([this](const bool&) {
        requestThumbnail();
        update();
    });
    if (m_loader)
        connect(m_loader, &QALThumbnailLoader::finished, this, [this](const void* e) {
            // The loader is shared by many tiles and announces each entity's end, so a tile
            // repaints only for its own.
            if (e == entity())
                update();
        });
}

// The name takes the lowest 28 px: a tile of 100x128 has a picture area of 100x100. A tile lower
// than that has an empty one, not a negative one.
QRect QALThumbnailCard::pictureRect() const { return QRect(0, 0, width(), qMax(0, height() - kNameHeight)); }

QRect QALThumbnailCard::tickRect() const { return QRect(width() - 4 - 16, 4, 16, 16); }

QString QALThumbnailCard::placeholderImage() const { return QStringLiteral("images/default_photo.png"); }

bool QALThumbnailCard::showsSpinner() const
{
    // A fetch that ended without bytes is no longer pending, so the spinner gives way to the
    // placeholder.
    return spinnerWhileLoading() && !thumbnail() && m_loader && m_loader->isPending(entity());
}

void QALThumbnailCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath box;
    // The half pixel inset centres the 1 px border on whole pixels and keeps it inside the widget.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(box, QColor(0xF5, 0xF5, 0xF5));
    p.save();
    p.setClipPath(box);
    const QRect picture = pictureRect();
    // Read once at the size shown, not kept at the size sent, and off this
    // thread: the placeholder stands until the picture is there.
    const QImage* image = nullptr;
    if (thumbnail()) {
        // Asked for in device pixels, so that it stays sharp on scaled screens: 100x100 at a ratio
        // of 1.5 is read at 150x150.
        const QImage& read = m_picture.image(*thumbnail(), (QSizeF(picture.size()) * devicePixelRatioF()).toSize(),
                                             name(), this, [this] { update(); });
        if (!read.isNull())
            image = &read;
    }
    if (image) {
        // Scaled to cover: as wide as the cell, cut where it overflows.
        const QSize covered = image->size().scaled(picture.size(), Qt::KeepAspectRatioByExpanding);
        // QRect::center() rounds down, hence the + 1. For 200x100 in a 100x100 cell the left edge
        // is 49 - 100 + 1 = -50, which cuts 50 px from either side.
        const QRect target(picture.center().x() - covered.width() / 2 + 1, picture.center().y() - covered.height() / 2 + 1,
                           covered.width(), covered.height());
        p.setClipRect(picture, Qt::IntersectClip);
        p.drawImage(target, *image);
    } else if (showsSpinner()) {
        const int d = qMin(32, qMin(picture.width(), picture.height()) / 2);
        const QRectF ring(picture.center().x() - d / 2.0, picture.center().y() - d / 2.0, d, d);
        p.setPen(QPen(QALColors::link, 3, Qt::SolidLine, Qt::RoundCap));
        // Angles count in sixteenths of a degree: three quarters of a ring, clockwise from the
        // top.
        p.drawArc(ring, 90 * 16, -270 * 16);
    } else {
        const QPixmap ph = QALAssets::pixmap(placeholderImage(), picture.size(), QColor(), devicePixelRatioF());
        p.drawPixmap(picture, ph);
    }
    p.restore();
    p.drawPixmap(tickRect(), QALAssets::pixmap(selected().get() ? QStringLiteral("images/checkedBox.png")
                                                                : QStringLiteral("images/uncheckedBox.png"),
                                               QSize(16, 16), QColor(), devicePixelRatioF()));
    const QALTextStyle style = QALText::textStyle12();
    p.setFont(style.font(font()));
    p.setPen(style.color);
    const QRect nameRect(6, picture.bottom() + 1, width() - 12, kNameHeight);
    p.drawText(nameRect, Qt::AlignCenter, p.fontMetrics().elidedText(name(), Qt::ElideRight, nameRect.width()));
    p.setPen(QPen(QALColors::border, 1));
    p.setBrush(Qt::NoBrush);
    // Drawn last, so that the picture does not cover the border's inner half.
    p.drawPath(box);
}

void QALThumbnailCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->pos()))
        return;
    // The release that ends a double tap is no tap of its own.
    if (std::exchange(m_afterDoubleTap, false))
        return;
    // With a double tap the single tap waits, so that opening changes nothing else.
    if (hasDoubleTap())
        m_tapTimer.start();
    else
        selected().set(!selected().get());
}

// Qt sends release, double click, release. The first release started the timer, which is stopped
// here, and the flag swallows the second. Without a double tap both releases toggle, which leaves
// the selection as it was.
void QALThumbnailCard::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !hasDoubleTap())
        return;
    m_tapTimer.stop();
    m_afterDoubleTap = true;
    doubleTap();
}

void QALThumbnailCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    requestThumbnail();
}
