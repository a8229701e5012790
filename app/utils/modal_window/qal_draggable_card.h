#pragma once

#include "app/app_export.h"

#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QWidget>

class QVariantAnimation;

// A card placed at a position inside its parent (the area) and moved by
// drags that start on it and that no control inside takes. The card stays
// wholly inside the area, at least 8 px from its right and bottom edges.
class APP_EXPORT DraggableCard : public QWidget {
    Q_OBJECT
public:
    DraggableCard(QWidget* child, QPoint offset, double width, double height, QWidget* parent = nullptr);

    // The position after a drag by `delta`: each axis limited to
    // 0 .. area - card - 8, and left unchanged where that range is empty.
    static QPoint clampedMove(QPoint position, QPoint delta, QSize area, QSize card);

    QWidget* child() const { return m_child; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<QWidget> m_child;
    bool m_dragging = false;
    QPoint m_lastGlobal;
};

// The draggable card whose size changes animate (300 ms).
class APP_EXPORT BouncingDraggableDialog : public DraggableCard {
    Q_OBJECT
public:
    BouncingDraggableDialog(QWidget* child, double height, double width, QPoint offset, QWidget* parent = nullptr);

    // Jumps to `position` and animates to `size`.
    void moveAndResize(QPoint position, QSize size);

private:
    QVariantAnimation* m_sizeAnimation = nullptr;
};
