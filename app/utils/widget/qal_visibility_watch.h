#pragma once

#include "app/app_export.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class QGraphicsView;
class QWidget;

// How much of a widget the screen shows: on the report canvas, the share of
// its area inside the viewport of a view that shows its page, followed as
// the view scrolls, zooms and resizes; elsewhere all of it while it is
// visible. Bursts of changes are measured once, on the next turn of the loop.
class APP_EXPORT QALVisibilityWatch : public QObject {
    Q_OBJECT
public:
    explicit QALVisibilityWatch(QWidget* target);

    // The share of `w` shown now, 0 to 1.
    static double visibleFraction(const QWidget* w);
    // The share measured last (negative before the first measurement).
    double fraction() const { return m_fraction; }
    // Measures now; tells a change.
    void measure();

signals:
    void changed(double fraction);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QGraphicsView* view);

    QPointer<QWidget> m_target;
    QPointer<QGraphicsView> m_view;
    QTimer m_later;
    double m_fraction = -1.0;
};
