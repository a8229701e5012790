#pragma once

#include "app/app_export.h"

#include <QFrame>
#include <QPoint>
#include <QSize>

#include <functional>

class QLabel;
class QToolButton;

// A modal window drawn inside the main window: a header with the translated
// title and a close button, the content below. Dragged by its header.
class APP_EXPORT QALModalWinWidget : public QFrame {
    Q_OBJECT
public:
    QALModalWinWidget(int height, int width, int headerHeight, std::function<void()> onClose, const QString& title,
                      QWidget* content, bool fullScreenButton, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void toggleFullScreen();

    QWidget* m_header = nullptr;
    QWidget* m_content = nullptr;
    QSize m_normalSize;
    bool m_full = false;
    bool m_dragging = false;
    QPoint m_dragOffset;
};
