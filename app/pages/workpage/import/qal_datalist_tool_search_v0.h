/*
 * Fixes the search bar's generation flag to true and otherwise inherits its whole behaviour.
 */
#pragma once

#include "pages/workpage/import/qal_datalist_tool_search.h"

class APP_EXPORT QALDataListToolSearchWidgetV0 : public QALDataListToolSearchWidget {
    Q_OBJECT
public:
    explicit QALDataListToolSearchWidgetV0(QWidget* parent = nullptr) : QALDataListToolSearchWidget(true, parent) {}
};
