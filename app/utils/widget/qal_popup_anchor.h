#pragma once

#include "app/app_export.h"
#include "utils/custom_toast/qal_overlay.h"

#include <QPoint>
#include <QRect>

#include <functional>
#include <memory>

class QWidget;

// Where a control sits in the window and at which zoom it is shown. The
// report draws its pages scaled; its mapper carries anchors through that
// transform while the overlay layer stays unscaled.
class APP_EXPORT IQALPopupAnchorMapper {
public:
    virtual ~IQALPopupAnchorMapper() = default;
    // The zoom in percent (100: unscaled).
    virtual double zoomPercent() const = 0;
    // The zoom in percent at which `anchor` is drawn; the pop-up's width and
    // offset follow it.
    virtual double zoomPercentOf(QWidget* anchor) const
    {
        (void)anchor;
        return zoomPercent();
    }
    // The anchor's top-left corner in the coordinates of `host`.
    virtual QPoint topLeftIn(QWidget* anchor, QWidget* host) const = 0;
    // Where the anchor is drawn in the coordinates of `host`: by default its
    // top-left corner and its size at zoomPercentOf().
    virtual QRect rectIn(QWidget* anchor, QWidget* host) const;
};

// The default: the report zoom (QALPopupAnchor::setReportZoomSource), and
// plain widget mapping, through a graphics view when the anchor lives in a
// proxied widget. A proxied anchor is drawn at the view's scale (the report
// fits its pages to the area before it applies the zoom), and so is its pop-up.
class APP_EXPORT QALDefaultAnchorMapper : public IQALPopupAnchorMapper {
public:
    double zoomPercent() const override;
    double zoomPercentOf(QWidget* anchor) const override;
    QPoint topLeftIn(QWidget* anchor, QWidget* host) const override;
    // Through the view for a proxied anchor; as laid out otherwise (a box in
    // a dialog is not drawn at the report zoom).
    QRect rectIn(QWidget* anchor, QWidget* host) const override;
};

// Pop-ups attached under a control: one mechanism for every select box and
// the slider button.
class APP_EXPORT QALPopupAnchor {
public:
    // The mapper used by controls that were given none (null: the default).
    static void setDefaultMapper(std::shared_ptr<IQALPopupAnchorMapper> mapper);
    static std::shared_ptr<IQALPopupAnchorMapper> defaultMapper();
    // Where the default mapper reads the report zoom in percent. The settings
    // that hold it sit above the controls and set it as they load; without
    // it the zoom is 100.
    static void setReportZoomSource(std::function<double()> source);

    // The space between a box as drawn and the pop-up under it, at every zoom.
    static constexpr int gap = 2;

    // Shows `popup` `gap` px below `anchor` as the mapper has it drawn (left
    // edges aligned), `width` x `height`, on a transparent backdrop; a click
    // outside closes it. `onRemoved` runs once it has gone. A control that
    // does not follow the zoom (`drawnAtZoom` false) is taken at its own size.
    // The lowest `shadowBelow` px of the anchor (at its own size) are its
    // painted shadow, not its face: the pop-up goes under the face.
    // Without room below in the part of the window its screen shows, it
    // opens `gap` px above the box; with room on neither side, on the roomier
    // one, shortened to fit (a list scrolls): never over its box. Across, it
    // is moved inward to stay whole (QALPopupPlacement). A box the screen
    // does not show at all has its list at it, inside the window.
    static QALOverlayHandle attach(QWidget* anchor, QWidget* popup, int width, int height, int gap,
                                   const IQALPopupAnchorMapper& mapper, double shadowRadius,
                                   std::function<void()> onRemoved, bool drawnAtZoom = true, int shadowBelow = 0);
};
