/*
 * Passes true to the base constructor, so the panel uses the first-generation centre and areas.
 */
#pragma once

#include "pages/workpage/import/qal_datalist_page.h"

class APP_EXPORT QALImportedDataListWidgetV0 : public QALImportedDataListWidget {
    Q_OBJECT
public:
    explicit QALImportedDataListWidgetV0(QWidget* parent = nullptr) : QALImportedDataListWidget(true, parent) {}
};
