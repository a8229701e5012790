/*
 * Frames a body widget in a rounded card with a title strip and a select-all box. The box keeps no
 * state of its own: a click goes to the controller, and the picture is recomputed from the albums
 * when one of their selection flags changes. A new album list renews those watches, so the picture
 * follows the albums now listed.
 */
#include "network_device/qal_album_card_style.h"

#include "network_device/qal_network_controller.h"
#include "utils/button/qal_icon_button.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_text.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kAlbumStrip = 56;
}

QALAlbumCardStyle::QALAlbumCardStyle(QWidget* body, const QString& title, QALNetworkController* controller,
                                     QWidget* parent) :
    QWidget(parent),
    m_controller(controller ? controller : QALNetworkController::to()), m_body(body)
{
    setObjectName(QStringLiteral("QALAlbumCardStyle"));
    // Reparenting makes the card the owner of the body, which is deleted with it.
    m_body->setParent(this);
    m_title = new QALText(title, true, QALText::textStyle24w400(), Qt::AlignLeft | Qt::AlignVCenter, 1, this);
    m_selectAll = new QALIconButton([this] { m_controller->updateAlbumSelected(); },
                                    QStringLiteral("images/uncheckedBoxWhite.png"),
                                    QStringLiteral("images/uncheckedBoxWhite.png"), QStringLiteral("全选/全不选"), 32, 32,
                                    QColor(), {}, this);
    m_selectAll->setObjectName(QStringLiteral("albumSelectAll"));
    m_controller->albums.watch(this, [this](const QList<QALAlbumEntityPtr>&) { watchAlbums(); });
    watchAlbums();
}

bool QALAlbumCardStyle::showsAllSelected() const { return m_controller->isAlbumSelectedAll(); }

void QALAlbumCardStyle::watchAlbums()
{
    // The watches belong to the previous list's albums, so they go before the new ones are added;
    // otherwise they would pile up with each new list.
    m_watches.clear();
    for (const QALAlbumEntityPtr& a : m_controller->albums.get())
        m_watches.push_back(a->isSelected.watch([this](const bool&) { refresh(); }));
    refresh();
}

void QALAlbumCardStyle::refresh()
{
    const QString image = showsAllSelected() ? QStringLiteral("images/checkedBox.png")
                                             : QStringLiteral("images/uncheckedBoxWhite.png");
    m_selectAll->setImages(image, image);
}

void QALAlbumCardStyle::resizeEvent(QResizeEvent*)
{
    const int margin = qRound(width() * 0.04);
    // At a width of 1000 the margin is 40, so the box spans 928 to 960 and the title 40 to 920,
    // which leaves 8 px between them.
    m_selectAll->setGeometry(width() - margin - 32, (kAlbumStrip - 32) / 2, 32, 32);
    m_title->setGeometry(margin, 0, qMax(0, width() - 2 * margin - 40), kAlbumStrip);
    m_body->setGeometry(0, kAlbumStrip, width(), qMax(0, height() - kAlbumStrip));
}

void QALAlbumCardStyle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(card, Qt::white);
    QPainterPath strip;
    // The strip is made 8 px too tall and that excess is cut off again, so its top corners follow
    // the card's rounding while its lower edge is straight at 56.
    strip.addRoundedRect(QRectF(0, 0, width(), kAlbumStrip + 8), 8, 8);
    QPainterPath below;
    below.addRect(QRectF(0, kAlbumStrip, width(), 8));
    p.fillPath(strip.subtracted(below), QColor(0xF0, 0xF0, 0xF0));
    // Drawn last, since the fills would cover the inner half of the line.
    p.setPen(QPen(QALColors::border, 1));
    p.drawPath(card);
}
