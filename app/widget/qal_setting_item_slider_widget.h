#pragma once

#include "app/app_export.h"

#include <QPointer>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class QALText;

// A button that tells a tap from a long press; while held after a long
// press it does nothing by itself (the owner repeats).
class APP_EXPORT QALZoomButton : public QToolButton {
    Q_OBJECT
public:
    QALZoomButton(bool zoomIn, int longPressMs, QWidget* parent = nullptr);

signals:
    void tapped();
    void longPressStarted();
    void longPressEnded();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void paintIcon(bool hovered);

    bool m_zoomIn;
    QTimer m_longPress;
    bool m_pressed = false;
    bool m_long = false;
};

// The report zoom: zoom out, a slider from 50 to 200 %, the zoom as text and
// zoom in. A tap steps by 10; a held button repeats the step every 200 ms.
// The control keeps no zoom of its own beyond the one last given to it or
// given back by onChanged.
class APP_EXPORT QALZoomSliderWidget : public QWidget {
    Q_OBJECT
public:
    // Receives the new zoom and gives back the zoom stored.
    using OnChanged = std::function<double(double)>;

    static constexpr double minZoom = 50;
    static constexpr double maxZoom = 200;
    static constexpr double step = 10;

    QALZoomSliderWidget(const QString& label, OnChanged onChanged, double value, QWidget* parent = nullptr,
                        int longPressMs = 500, int repeatMs = 200);
    ~QALZoomSliderWidget() override;

    // The tool bar passes the stored zoom again after a change elsewhere.
    void setValue(double value);
    void setLabel(const QString& label);
    double value() const { return m_value; }

    // -1 at creation, 0 zoom out, 1 zoom in.
    int direction() const { return m_direction; }
    bool isRepeating() const { return m_repeatTimer != nullptr; }
    QALZoomButton* zoomOutButton() const { return m_out; }
    QALZoomButton* zoomInButton() const { return m_in; }
    QSlider* slider() const { return m_slider; }

    // The gestures of a button (0 zoom out, 1 zoom in).
    void tap(int direction);
    void longPressStart(int direction);
    void longPressEnd();

    // One step from `value` in `direction`; none at the bound.
    static std::optional<double> stepFrom(double value, int direction);

private:
    void _performShortPressAction();
    void startRepeat();
    void stopRepeat();
    void apply(double value);

    OnChanged m_onChanged;
    double m_value;
    int m_direction = -1;
    int m_repeatMs;
    QPointer<QTimer> m_repeatTimer;
    QALZoomButton* m_out = nullptr;
    QALZoomButton* m_in = nullptr;
    QSlider* m_slider = nullptr;
    QALText* m_label = nullptr;
};
