#pragma once

#include "app/app_export.h"

#include <QAbstractButton>
#include <QColor>

#include <functional>

// The dark 40 px button of the image cards: a 16 px icon and the translated
// text, centred. Its look does not follow the hover state.
class APP_EXPORT QALElevatedIconButton : public QAbstractButton {
    Q_OBJECT
public:
    QALElevatedIconButton(const QString& text, std::function<void()> onTap, const QColor& borderColour,
                          const QColor& backgroundColour, double width, const QString& icon, QWidget* parent = nullptr);
    // The width that shows the whole text beside the icon.
    int fittingWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_onTap;
    QColor m_border;
    QColor m_background;
    QString m_icon;
};
