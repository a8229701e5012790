#pragma once

#include "app/app_export.h"
#include "utils/widget/qal_select_box_base.h"

#include <QColor>

// The light drop-down of the forms: a 40 px box with the translated current
// item and an arrow, and a list pop-up under it ("请选择" is drawn as a
// placeholder). With `scaleWithZoom` the pop-up is drawn at the box's zoom
// (a box on a report page); with `limitHeight` it shows at most five rows and
// scrolls.
class APP_EXPORT QALSelectScrollBox : public QALSelectBoxBase {
    Q_OBJECT
public:
    QALSelectScrollBox(double width, const QString& value, const QStringList& items, OnSelected onSelected,
                       bool scaleWithZoom = false, bool limitHeight = true, double borderRadius = 4,
                       QWidget* parent = nullptr);

    int popupWidth(double z) const override;
    bool followsZoom() const override { return m_scaleWithZoom; }

    // The look of a light box in its state (shared with the edit box). A box
    // that has the keyboard is framed as an open one and a focused text box.
    struct Look {
        QColor face;
        QColor border;
        QColor text;
    };
    static Look lookFor(bool open, bool hovered, bool placeholder, bool focused = false);
    static void paintLightBox(QWidget* box, const QString& item, bool open, bool hovered, double radius, int arrow);

protected:
    int popupHeight(int row) const override;
    QALSelectListPopup::Look popupLook() const override { return QALSelectListPopup::Look::light; }
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_scaleWithZoom;
    bool m_limitHeight;
    double m_radius;
};
