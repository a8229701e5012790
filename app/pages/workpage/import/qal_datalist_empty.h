#pragma once

#include "app/app_export.h"
#include "utils/widget/qal_tap_control.h"
#include "utils/qal_observable.h"

#include <QWidget>

#include <memory>

class QALDataListCentre;
class QALText;

// The data panel while nothing is imported: a drop zone that also opens the
// import picker on a click.
class APP_EXPORT QALImportEmptyArea : public QALTapControl<QWidget> {
    Q_OBJECT
public:
    explicit QALImportEmptyArea(QWidget* parent = nullptr) : QALImportEmptyArea(false, parent) {}

    bool isHighlighted() const { return m_hover.get(); }
    QString image() const;

protected:
    QALImportEmptyArea(bool firstGeneration, QWidget* parent);

    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QRect zoneRect() const;

    std::shared_ptr<QALDataListCentre> m_centre;
    Observable<bool> m_hover{false};
    QALSubscription m_watch;
};

// Local paths of a drag's URLs, in their order.
APP_EXPORT QStringList qalDroppedPaths(const class QMimeData* mime);
