/*
 * Passes true to the shared tool bar, which selects the first-generation list centre.
 */
#pragma once

#include "pages/workpage/import/qal_datalist_tool_menu.h"

class APP_EXPORT QALDataListToolMenuWidgetV0 : public QALDataListToolMenuWidget {
    Q_OBJECT
public:
    explicit QALDataListToolMenuWidgetV0(QWidget* parent = nullptr) : QALDataListToolMenuWidget(true, parent) {}
};
