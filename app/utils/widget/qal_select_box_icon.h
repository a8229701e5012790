#pragma once

#include "app/app_export.h"
#include "utils/widget/qal_select_box_base.h"

#include <QColor>

// The dark drop-down of the image card: a 36 px box with an icon and the
// centred current item over its own soft shadow, and a dark list pop-up at least 100 px wide.
class APP_EXPORT QALSelectBoxIcon : public QALSelectBoxBase {
    Q_OBJECT
public:
    QALSelectBoxIcon(double width, const QColor& borderColour, const QColor& backgroundColour, const QString& value,
                     const QStringList& items, OnSelected onSelected, const QString& icon, QWidget* parent = nullptr);

    int popupWidth(double z) const override;
    QColor currentFace() const;
    QColor currentBorder() const;
    QColor currentText() const;
    // Where the icon is drawn.
    QRect iconRect() const;
    // The width that shows every item whole in the current language.
    int fittingWidth() const;

protected:
    int popupHeight(int row) const override { return qMax(1, int(m_items.size())) * row; }
    QALSelectListPopup::Look popupLook() const override { return QALSelectListPopup::Look::dark; }
    int shadowBelow() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_border;
    QColor m_background;
    QString m_icon;
};
