/*
 * Passes true to the base constructor, so the list shows first-generation data.
 */
#pragma once

#include "pages/workpage/import/qal_datalist_list_view.h"

class APP_EXPORT QALDataListViewV0 : public QALDataListView {
    Q_OBJECT
public:
    explicit QALDataListViewV0(QWidget* parent = nullptr) : QALDataListView(true, parent) {}
};
