#pragma once

#include "app/app_export.h"

#include <QPointer>
#include <QStackedWidget>

// The main window's page stack.
class APP_EXPORT QALNavigator {
public:
    static void setStack(QStackedWidget* stack);
    static QStackedWidget* stack();
    // Removes every page and shows `page` alone.
    static void replaceAll(QWidget* page);
    static void push(QWidget* page);
    static QWidget* current();
};
