#pragma once

#include "app/app_export.h"

#include <QWidget>

class QPushButton;

// Full-window page where the user picks the device generation to work with.
class APP_EXPORT QALVersionSelectPage : public QWidget {
    Q_OBJECT
public:
    explicit QALVersionSelectPage(QWidget* parent = nullptr);

    QPushButton* firstGenerationButton() const { return m_v0; }
    QPushButton* secondGenerationButton() const { return m_v1; }

private:
    QPushButton* m_v0 = nullptr;
    QPushButton* m_v1 = nullptr;
};
