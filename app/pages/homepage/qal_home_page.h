/*
 * Declares the main page for either generation. The public constructor builds the page for the
 * second one; the subclass differs only in passing true to the protected constructor.
 */
#pragma once

#include "app/app_export.h"

#include <QWidget>

class QALAPPBarTitleWidget;
class QALWorkPage;

// The whole window after the generation choice: the title bar over the work
// page.
class APP_EXPORT QALHomePage : public QWidget {
    Q_OBJECT
public:
    explicit QALHomePage(QWidget* parent = nullptr) : QALHomePage(false, parent) {}

    bool isFirstGeneration() const { return m_firstGeneration; }
    QALAPPBarTitleWidget* titleBar() const { return m_titleBar; }
    QALWorkPage* workPage() const { return m_workPage; }

protected:
    QALHomePage(bool firstGeneration, QWidget* parent);
    void showEvent(QShowEvent* event) override;

private:
    bool m_firstGeneration;
    // Set at the first show, so the close guard goes onto the window once.
    bool m_guarded = false;
    QALAPPBarTitleWidget* m_titleBar = nullptr;
    // Holds a QALWorkPageV0 when m_firstGeneration is true.
    QALWorkPage* m_workPage = nullptr;
};

class APP_EXPORT QALHomeV0Page : public QALHomePage {
    Q_OBJECT
public:
    explicit QALHomeV0Page(QWidget* parent = nullptr) : QALHomePage(true, parent) {}
};
