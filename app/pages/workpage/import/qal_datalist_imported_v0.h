/*
 * Passes true to the base constructor, which builds the first-generation column without a counter.
 */
#pragma once

#include "pages/workpage/import/qal_datalist_imported.h"

class APP_EXPORT QALImportedDataAreaV0 : public QALImportedDataArea {
    Q_OBJECT
public:
    explicit QALImportedDataAreaV0(QWidget* parent = nullptr) : QALImportedDataArea(true, parent) {}
};
