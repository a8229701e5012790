#pragma once

#include "utils/widget/qal_popup_anchor.h"

#include <QWidget>

// Anchors of the data panel: unscaled, plain widget mapping (the report's
// zoom does not apply to the panel).
class QALPlainAnchorMapper : public IQALPopupAnchorMapper {
public:
    double zoomPercent() const override { return 100.0; }
    QPoint topLeftIn(QWidget* anchor, QWidget* host) const override { return anchor->mapTo(host, QPoint()); }
};
