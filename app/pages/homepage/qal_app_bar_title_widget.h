#pragma once

#include "app/app_export.h"
#include "utils/button/qal_icon_button.h"
#include "utils/qal_observable.h"

#include <QPointer>
#include <QWidget>

class QALText;

// The tab bar of the title bar: the report tab at the left, the menu buttons
// of the generation at the right.
class APP_EXPORT QALTabBarWidget : public QWidget {
    Q_OBJECT
public:
    explicit QALTabBarWidget(bool firstGeneration, QWidget* parent = nullptr);
    QWidget* tab(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildTabs();
    QWidget* m_tabs = nullptr;
    QList<QWidget*> m_tabWidgets;
    QALSubscription m_watch;
};

// The user menu: About, settings and the maker's web site.
class APP_EXPORT QALAPPBarUserMenuButton : public QALIconButton {
    Q_OBJECT
public:
    explicit QALAPPBarUserMenuButton(QWidget* parent = nullptr);
    static void openAbout();
    static void openSettings();
    // The maker's details shown on the About page and in the menu.
    static QString webAddress();
    static QString supportPhone();
    static QString supportEmail();
    static QString companyName();
};

// What the About window shows: versions, support contacts, copyright.
class APP_EXPORT QALAboutPage : public QWidget {
    Q_OBJECT
public:
    QALAboutPage(double width, double height, QWidget* parent = nullptr);
};

// The title bar that replaces the system frame: the window bar (logo, drag
// area, minimise, maximise or restore, close), the tab bar and a strip.
class APP_EXPORT QALAPPBarTitleWidget : public QWidget {
    Q_OBJECT
public:
    explicit QALAPPBarTitleWidget(bool firstGeneration, QWidget* parent = nullptr);

    // True while the window is not maximised.
    Observable<bool> showMaximizeTip{true};

    QALIconButton* minimizeButton() const { return m_minimize; }
    QALIconButton* maximizeButton() const { return m_maximize; }
    QALIconButton* closeButton() const { return m_close; }
    QWidget* windowBar() const { return m_windowBar; }

    // The close flow: asks to save modified records of the generation first.
    // `window` closes when the flow decides so.
    static void requestClose(QWidget* window, bool firstGeneration);
    // Makes every close of `window` (window manager, task bar, logout) run
    // the close flow.
    static void guardWindowClose(QWidget* window, bool firstGeneration);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void toggleMaximized();
    void followWindowState();

    bool m_firstGeneration;
    QWidget* m_windowBar = nullptr;
    QALIconButton* m_minimize = nullptr;
    QALIconButton* m_maximize = nullptr;
    QALIconButton* m_close = nullptr;
    QPointer<QWidget> m_watchedWindow;
    QPoint m_dragOffset;
    bool m_dragging = false;
    QALSubscription m_tipWatch;
};
