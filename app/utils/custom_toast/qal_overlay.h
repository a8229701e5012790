#pragma once

#include "app/app_export.h"
#include "utils/qal_constant.h"

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QALOverlayEntry;

struct QALOverlayOptions {
    enum class Placement {
        centred, // content centred, follows resizes
        bottom, // toast position: centred, near the bottom edge
        custom, // `place` computes the content's geometry
        manual, // content places itself (draggable windows)
    };
    QColor backdrop = Qt::transparent;
    bool modal = true; // eats clicks and refuses drops beneath it
    bool closeOnBackdropClick = false; // attached pop-ups close on a click outside
    int showMs = 200;
    int hideMs = 200;
    Placement placement = Placement::centred;
    std::function<QRect(const QRect& hostRect, QWidget* content)> place;
    double shadowRadius = -1; // >= 0: the pop-up shadow under the content
};

// Removes its pop-up (with the hide animation). Copies share one state;
// calls after the first, or after the pop-up is gone, do nothing.
class APP_EXPORT QALOverlayHandle {
public:
    QALOverlayHandle() = default;
    explicit QALOverlayHandle(QALOverlayEntry* entry);
    void close() const;
    void operator()() const { close(); }
    bool isOpen() const;
    QWidget* entry() const;

private:
    QPointer<QALOverlayEntry> m_entry;
};

// The closer of a loading overlay: like the handle, and also closes when the
// last copy is destroyed, so a flow that ends on any path (an error
// included) never leaves the window blocked. Keep it for as long as the
// overlay is meant to stay.
class APP_EXPORT QALOverlayCloser {
public:
    QALOverlayCloser() = default;
    explicit QALOverlayCloser(QALOverlayHandle handle);
    void close() const;
    void operator()() const { close(); }
    bool isOpen() const;
    explicit operator bool() const { return static_cast<bool>(m_state); }

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// The overlay layer of the main window: pop-ups, toasts and loading
// overlays, each in a group named by a key.
class APP_EXPORT QALOverlay {
public:
    // The window the layer covers. Unset: the first visible main window.
    static void setHost(QWidget* host);
    static QWidget* host();

    // Shows `content` (taken over) on the layer under `groupKey`; several
    // entries may share a key. `onRemoved` runs exactly once, after the entry
    // has gone, whatever removed it.
    static QALOverlayHandle show(const QString& groupKey, QWidget* content, const QALOverlayOptions& options,
                                 std::function<void()> onRemoved = {});
    // Removes every entry of the group.
    static void removeGroup(const QString& groupKey, bool animate = true);
    static int groupSize(const QString& groupKey);
    static bool hasGroup(const QString& groupKey) { return groupSize(groupKey) > 0; }
    // The content widgets of the entries open under the key, oldest first.
    static QList<QWidget*> groupContents(const QString& groupKey);
};

// One entry of the layer: covers the host, paints the backdrop and the shadow
// of its content, and takes the input meant for the window beneath.
class APP_EXPORT QALOverlayEntry : public QWidget {
    Q_OBJECT
public:
    QALOverlayEntry(QWidget* host, QWidget* content, const QString& groupKey, const QALOverlayOptions& options,
                    std::function<void()> onRemoved);
    ~QALOverlayEntry() override;

    QWidget* content() const { return m_content; }
    QString groupKey() const { return m_key; }
    const QALOverlayOptions& options() const { return m_options; }
    bool isClosing() const { return m_closing; }

    void present();
    void close(bool animate = true);
    void placeContent();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void finish();
    void giveFocusBack();

    QPointer<QWidget> m_content;
    QPointer<QWidget> m_focusBefore;
    QString m_key;
    QALOverlayOptions m_options;
    std::function<void()> m_onRemoved;
    bool m_closing = false;
    bool m_finished = false;
};
