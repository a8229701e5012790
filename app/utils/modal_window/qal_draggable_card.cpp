/*
 * Moves a card inside its parent by the mouse and, in the derived class, animates changes of its
 * size. A press records the pointer's global position, each move applies the difference since the
 * last one through clampedMove, and the release ends the drag.
 */
#include "utils/modal_window/qal_draggable_card.h"

#include "utils/theme/qal_theme.h"

#include <QMouseEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

DraggableCard::DraggableCard(QWidget* child, QPoint offset, double width, double height, QWidget* parent)
    : QWidget(parent), m_child(child)
{
    setGeometry(QRect(offset, QSize(int(std::lround(width)), int(std::lround(height)))));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}

QPoint DraggableCard::clampedMove(QPoint position, QPoint delta, QSize area, QSize card)
{
    // In an area 1000 px wide a 300 px card may reach x = 692; from 680 a drag by 30 stops there
    // instead of at 710. With an area of 300 the limit is -8, and x stays as it is, because qBound
    // needs a minimum no greater than its maximum.
    const int maxX = area.width() - card.width() - 8;
    const int maxY = area.height() - card.height() - 8;
    QPoint to = position;
    if (maxX >= 0)
        to.setX(qBound(0, position.x() + delta.x(), maxX));
    if (maxY >= 0)
        to.setY(qBound(0, position.y() + delta.y(), maxY));
    return to;
}

void DraggableCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_lastGlobal = event->globalPos();
    }
    event->accept();
}

void DraggableCard::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton) || !parentWidget())
        return;
    // Global positions are used because the card moves under the pointer, which would falsify
    // differences of local ones.
    const QPoint delta = event->globalPos() - m_lastGlobal;
    m_lastGlobal = event->globalPos();
    move(clampedMove(pos(), delta, parentWidget()->size(), size()));
    event->accept();
}

void DraggableCard::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    event->accept();
}

// Height comes before width here, the other way round than in DraggableCard.
BouncingDraggableDialog::BouncingDraggableDialog(QWidget* child, double height, double width, QPoint offset,
                                                 QWidget* parent)
    : DraggableCard(child, offset, width, height, parent)
{
}

void BouncingDraggableDialog::moveAndResize(QPoint position, QSize size)
{
    if (m_sizeAnimation)
        m_sizeAnimation->stop();
    move(position);
    const int ms = QALAnimations::duration(300);
    // With animations off, or when the size is already right, there is nothing to animate.
    if (ms <= 0 || this->size() == size) {
        resize(size);
        return;
    }
    m_sizeAnimation = new QVariantAnimation(this);
    m_sizeAnimation->setDuration(ms);
    m_sizeAnimation->setEasingCurve(QEasingCurve::OutCubic);
    m_sizeAnimation->setStartValue(this->size());
    m_sizeAnimation->setEndValue(size);
    connect(m_sizeAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { resize(v.toSize()); });
    m_sizeAnimation->start(QAbstractAnimation::DeleteWhenStopped);
}
