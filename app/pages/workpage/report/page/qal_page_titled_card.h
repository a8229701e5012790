#pragma once

#include "app/app_export.h"

#include <QString>
#include <QWidget>

// The titled card of the infrared and valve pages: a white card with a grey
// title bar of 56 px (title 18 px, weight 500) above its content.
class APP_EXPORT QALPageTitledCard : public QWidget {
public:
    QALPageTitledCard(const QString& title, QWidget* child, QWidget* parent = nullptr);
    QString title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
};
