#pragma once

#include "app/app_export.h"

#include <QWidget>

class QPainter;

// The white card of the report pages: 1 px #E5E5E5 border, radius 8 and a
// soft shadow painted as a few translucent outlines (a graphics effect per
// card would re-render every card on each scroll step). The frame's contents
// margins keep children clear of the shadow; children that reach the rounded
// corners should leave them transparent (a widget mask per card would cost
// as much as the effect).
class APP_EXPORT QALCardFrame : public QWidget {
    Q_OBJECT
public:
    explicit QALCardFrame(QWidget* parent = nullptr);

    static constexpr int kShadow = 3;
    static constexpr double kRadius = 8.0;
    // The outline the card paints inside `widgetRect`.
    static QRectF cardRect(const QRect& widgetRect);
    static void paintCard(QPainter& painter, const QRectF& card);

protected:
    void paintEvent(QPaintEvent* event) override;
};
