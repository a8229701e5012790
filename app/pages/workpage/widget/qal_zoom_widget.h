#pragma once

#include "app/app_export.h"
#include "pages/workpage/widget/qal_zoom_geometry.h"
#include "utils/qal_observable.h"

#include <QPointer>
#include <QWidget>

class QGraphicsView;
class QWheelEvent;
class QALBottomScrollerBar;

// The report zoom area: shows `child` (a view of the 1470 px wide pages)
// fitted to the area's width and scaled by the report zoom, so that the
// pages fill the width at 100 %, sit centred on grey ground below it and get
// the horizontal bar above it. Ctrl + wheel steps the zoom by 5; every zoom
// change brings the pages' left edge back to the area's left edge.
class APP_EXPORT QALZoomWiget : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `child`. `contentWidth` is the child's scene width.
    explicit QALZoomWiget(QGraphicsView* child, double contentWidth = 1470, QWidget* parent = nullptr);
    ~QALZoomWiget() override;

    QGraphicsView* child() const { return m_child; }
    QALBottomScrollerBar* scrollBar() const { return m_bar; }
    // Scene to screen scale in use: fit to width times zoom / 100.
    double viewScale() const;
    // Handles a wheel signal over the report; true when it changed the zoom
    // or was swallowed (horizontal wheels do not pan the report).
    bool receivedPointerSignal(QWheelEvent* event);
    // Recomputes the bar from the current sizes and position.
    void updateScroll();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyZoom(bool resetOffset);
    void applyScale();
    void publishMatrix();

    QGraphicsView* m_child;
    double m_contentWidth;
    QALBottomScrollerBar* m_bar = nullptr;
    QALSubscription m_horizonScroll;
};
