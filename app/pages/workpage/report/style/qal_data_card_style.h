#pragma once

#include "pages/workpage/report/style/qal_card_frame.h"

#include <QColor>
#include <QFont>

// A card with a title bar: the title (translated, one line, elided) on a
// grey bar, `child` below it; both are inset by insetFactor of the card's
// width on the left and right, the child also by 24 px above and below.
class APP_EXPORT QALDataCardStyle : public QALCardFrame {
    Q_OBJECT
public:
    struct Look {
        int titlePixelSize = 18;
        int titleWeight = QFont::Medium;
        QColor titleTextColor = QColor(0x33, 0x33, 0x33);
        double titleHeight = 56;
        QColor titleColor = QColor(0xF5, 0xF5, 0xF5);
        double width = 0; // <= 0: fills its column
        double insetFactor = 0.03;
    };

    QALDataCardStyle(QWidget* child, const QString& title, QWidget* parent = nullptr);
    QALDataCardStyle(QWidget* child, const QString& title, const Look& look, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    QString title() const { return m_title; }
    // The horizontal inset for the card's current width.
    int inset() const;
    QRect titleRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyInset();

    QWidget* m_child;
    QString m_title;
    Look m_look;
    class QVBoxLayout* m_column = nullptr;
};
