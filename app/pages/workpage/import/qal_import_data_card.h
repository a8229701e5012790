#pragma once

#include "app/app_export.h"
#include "utils/widget/qal_tap_control.h"

#include <QWidget>

class QTextLayout;

// The import tile under the card list: opens the import picker.
class APP_EXPORT QALDataImportCard : public QALTapControl<QWidget> {
    Q_OBJECT
public:
    explicit QALDataImportCard(QWidget* parent = nullptr) : QALDataImportCard(false, parent) {}

    bool isHovered() const { return m_hover; }
    QColor panelColour() const;
    // Its text, in the present language, fits its two lines whole.
    bool showsWholeText() const;

protected:
    QALDataImportCard(bool firstGeneration, QWidget* parent);

    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QRect panelRect() const;
    int textWidth() const;
    QString leadText() const;
    qreal layOutText(QTextLayout& layout, int width) const;

    bool m_firstGeneration;
    bool m_hover = false;
};
