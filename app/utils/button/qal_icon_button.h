#pragma once

#include "app/app_export.h"

#include <QColor>
#include <QMargins>
#include <QToolButton>

#include <functional>

// An image that acts as a button: `hoverImage` while hovered, `image`
// otherwise, drawn at width x height inside `padding`, tinted with `colour`
// when it is valid, with the kit's tooltip (none for an empty text).
class APP_EXPORT QALIconButton : public QToolButton {
    Q_OBJECT
public:
    QALIconButton(std::function<void()> onTap, const QString& hoverImage, const QString& image,
                  const QString& tooltip = {}, double height = 16, double width = 16, const QColor& colour = {},
                  const QMargins& padding = {}, QWidget* parent = nullptr);

    void setImages(const QString& image, const QString& hoverImage);
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }
    void setTint(const QColor& colour);
    QString currentImage() const { return m_hover ? m_hoverImage : m_image; }
    bool isHovered() const { return m_hover; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::function<void()> m_onTap;
    QString m_hoverImage;
    QString m_image;
    QSize m_imageSize;
    QColor m_colour;
    QMargins m_padding;
    bool m_hover = false;
};
