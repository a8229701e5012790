#pragma once

#include "app/app_export.h"

#include <QPointF>
#include <QRectF>
#include <QVector>

// Places the labels drawn over an infrared picture (spot labels, area names,
// the temperatures of the extremes). Each label starts where the screen's
// rules put it; it is moved inside the picture and, when it would cover a
// label placed before it, to the nearest free place around its mark. The
// labels keep their pixel size, so a small picture (the export's capture)
// needs this as much as the screen does; both lay out by this one function.
class APP_EXPORT QALInfraredLabelLayout {
public:
    struct Label {
        QRectF preferred; // by the screen's rules
        QPointF anchor;   // the mark the label belongs to
        // The label is a bare value read by its cross (an extreme's
        // temperature): it stands nearer to its own cross than to any other
        // cross of `marks`, or a reader takes it for another's.
        bool readByCross = false;
    };

    // One rectangle per label, in order; earlier labels are placed first.
    // Inside `bounds` whenever a label fits there at all; free of each other
    // unless the picture has no free place left for one. Off the `marks`
    // (crosses, centred on their points) where there is room, and off the
    // `lines` (an area's frame) where that leaves a place by the label's
    // cross: a label over a mark hides digits or reads as part of it, a
    // label away from its cross reads as another's.
    static QVector<QRectF> place(const QVector<Label>& labels, const QRectF& bounds,
                                 const QVector<QRectF>& marks = {}, const QVector<QRectF>& lines = {});
};
