/*
 * Declares a fixed-size animation widget that runs by itself: its timer starts in the constructor
 * and ends with the widget.
 */
#pragma once

#include <QTimer>
#include <QWidget>

// Three filled balls moving along a triangle.
class QALLoadingIndicator : public QWidget {
    Q_OBJECT
public:
    explicit QALLoadingIndicator(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {100, 100}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    int m_phase = 0; // 0..359
};
