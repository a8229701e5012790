#pragma once

#include "app/app_export.h"
#include "utils/widget/qal_tap_control.h"

#include <QWidget>

#include <functional>

class QALDataImageV0;
class QALDataImageV1;

// The "添加图谱" tile that closes the chart list: a dotted box that opens the
// chart chooser in a modal window.
class APP_EXPORT QALNewAddAtlasCardBase : public QALTapControl<QWidget> {
    Q_OBJECT
public:
    bool isHovered() const { return m_hover; }
    QColor fillColour() const;
    QColor outlineColour() const;
    // Opens the chooser; the returned function closes it.
    std::function<void()> open();

protected:
    using ChooserFactory = std::function<QWidget*(std::function<void()> close)>;
    QALNewAddAtlasCardBase(ChooserFactory chooser, QWidget* parent);

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ChooserFactory m_chooser;
    bool m_hover = false;
};

class APP_EXPORT QALNewAddAtlasCard : public QALNewAddAtlasCardBase {
    Q_OBJECT
public:
    explicit QALNewAddAtlasCard(QALDataImageV1& record, QWidget* parent = nullptr);
};

class APP_EXPORT QALNewAddAtlasCardV0 : public QALNewAddAtlasCardBase {
    Q_OBJECT
public:
    explicit QALNewAddAtlasCardV0(QALDataImageV0& record, QWidget* parent = nullptr);
};
