#pragma once

#include "app/app_export.h"
#include "utils/qal_observable.h"
#include "utils/widget/qal_tap_control.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QALDataImageV1;

// The image-scale label at the picture's top right: the scale as text, and
// while hovered the zoom-out and zoom-in buttons around it. A step renders
// the picture anew through the render queue.
class APP_EXPORT QALZoomLabelWidget : public QALTapControl<QWidget> {
    Q_OBJECT
public:
    explicit QALZoomLabelWidget(QALDataImageV1* record, QWidget* parent = nullptr);
    ~QALZoomLabelWidget() override;

    static constexpr int kMargin = 12;
    bool hovered() const { return m_hovered.get(); }
    void setHovered(bool hovered) { m_hovered.set(hovered); }
    // "1.5X"; empty when the label shows the zoom-in icon alone.
    QString shownText() const;
    QRect zoomOutRect() const;
    QRect zoomInRect() const;
    void zoom(bool in);
    QSize sizeHint() const override;
    // Keeps the label at the top right of its parent.
    void place();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString valueText() const;
    QPointer<QALDataImageV1> m_record;
    Observable<bool> m_hovered{false};
    std::vector<QALSubscription> m_watch;
};
