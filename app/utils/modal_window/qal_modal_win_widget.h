#pragma once

#include "app/app_export.h"
#include "utils/modal_window/qal_draggable_card.h"

#include <QSize>

#include <functional>

class QALIconButton;

// The frame of the larger dialogs: a white window with a grey title band
// (translated title, optional full-screen toggle, close icon) over `child`,
// centred in its parent and dragged about by the title band. A resize of the
// parent centres it again in normal mode.
class APP_EXPORT QALModalWinWidget : public BouncingDraggableDialog {
    Q_OBJECT
public:
    QALModalWinWidget(int height, int width, std::function<void()> onClose, const QString& title, QWidget* child,
                      bool showFullScreenButton, QWidget* parent = nullptr);
    QALModalWinWidget(int height, int width, int headerHeight, std::function<void()> onClose, const QString& title,
                      QWidget* content, bool fullScreenButton, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    bool isFullScreen() const { return m_full; }
    void setFullScreen(bool full);
    // Where the window sits in normal mode inside an area of `area`, and its
    // size there: never larger than the area, so that on a small screen its
    // title band and close button stay inside the window.
    QPoint centredPosition(QSize area) const;
    QSize normalSize(QSize area) const { return m_normalSize.boundedTo(area); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void watchParent();
    void place();

    QWidget* m_content = nullptr;
    QALIconButton* m_fullButton = nullptr;
    QSize m_normalSize;
    bool m_full = false;
    QPointer<QWidget> m_watched;
    int m_headerHeight = 48;
};
