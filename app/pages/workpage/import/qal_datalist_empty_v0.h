/*
 * Passes true to the base constructor, which makes this the first-generation empty area.
 */
#pragma once

#include "pages/workpage/import/qal_datalist_empty.h"

class APP_EXPORT QALImportEmptyAreaV0 : public QALImportEmptyArea {
    Q_OBJECT
public:
    explicit QALImportEmptyAreaV0(QWidget* parent = nullptr) : QALImportEmptyArea(true, parent) {}
};
