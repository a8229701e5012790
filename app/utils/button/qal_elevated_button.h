#pragma once

#include "app/app_export.h"
#include "utils/widget/qal_text.h"

#include <QAbstractButton>
#include <QMargins>

#include <functional>
#include <optional>

struct QALElevatedButtonOptions {
    QString icon; // asset path, none when empty
    double width = 100;
    double height = 40;
    bool autoHeight = false;
    bool autoWidth = false;
    bool shrink = true; // false: the clickable row takes the parent's width
    // false: the width is kept and a longer label is elided (rows of a list
    // that has a width of its own)
    bool growToFit = true;
    Qt::Alignment alignment = Qt::AlignCenter;
    QMargins margin;
    QColor colour = Qt::white;
    QColor hoverColour = QColor::fromRgba(0xFFF5F5F5u);
    QALTextStyle textStyle = QALTextStyle{14, 400, QColor::fromRgba(0xFF333333u), 1.0};
    QALTextStyle hoverTextStyle = QALTextStyle{14, 400, QColor::fromRgba(0xFF333333u), 1.0};
    double borderRadius = 4;
    std::optional<double> borderWidth; // none: no border
    QColor borderColour = QColor::fromRgba(0xFFE5E5E5u);
};

// The text button of the kit: a painted face, an optional icon and the
// translated label; the face, label and border follow the hover state.
class APP_EXPORT QALElevatedButton : public QAbstractButton {
    Q_OBJECT
public:
    using Options = QALElevatedButtonOptions;

    QALElevatedButton(const QString& text, Options options = {}, std::function<void()> onTap = {},
                      QWidget* parent = nullptr);

    void setOptions(const Options& options);
    const Options& options() const { return m_options; }
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }
    bool isHovered() const { return m_hover; }
    // The painted box inside the widget (the margin and, without `shrink`,
    // the free part of the row lie outside it).
    QRect boxRect() const;
    // The label does not fit its box and shows cut.
    bool isElided() const;
    QColor currentFace() const;
    QColor currentBorder() const; // invalid: no border

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QSize boxSize() const;
    QSize contentSize() const;
    void applySize();

    Options m_options;
    std::function<void()> m_onTap;
    bool m_hover = false;
};
