/*
 * Declares the generation choice page and its cards. A card holds only what it paints and a
 * callback; the switching is in the callbacks the page supplies, so another card needs no change
 * to the card class.
 */
#pragma once

#include "app/app_export.h"
#include "utils/widget/qal_tap_control.h"

#include <QWidget>

#include <functional>

class QALIconButton;

// One generation card: picture, title and description; a tap anywhere on it
// runs its action.
class APP_EXPORT QALVersionButton : public QALTapControl<QWidget> {
    Q_OBJECT
public:
    QALVersionButton(const QString& title, const QString& description, const QString& image,
                     std::function<void()> onTap, QWidget* parent = nullptr);
    bool isHovered() const { return m_hovered; }
    // Runs the action just as a click does, and does nothing when the callback is empty.
    void tap();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_title;
    QString m_description;
    // Loaded once at construction; when null, the card paints a gradient instead.
    QPixmap m_image;
    std::function<void()> m_onTap;
    bool m_hovered = false;
};

// Full-window page where the user picks the device generation to work with.
class APP_EXPORT QALVersionSelectPage : public QWidget {
    Q_OBJECT
public:
    explicit QALVersionSelectPage(QWidget* parent = nullptr);

    QALVersionButton* firstGenerationButton() const { return m_v0; }
    QALVersionButton* secondGenerationButton() const { return m_v1; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Kept as a member because a language change has to renew its tooltip.
    QALIconButton* m_close = nullptr;
    QALVersionButton* m_v0 = nullptr;
    QALVersionButton* m_v1 = nullptr;
    QPixmap m_background;
};
