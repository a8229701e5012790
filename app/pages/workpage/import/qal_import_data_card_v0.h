/*
 * Fixes the import tile's generation flag to true, changing its text and picker.
 */
#pragma once

#include "pages/workpage/import/qal_import_data_card.h"

class APP_EXPORT QALDataImportCardV0 : public QALDataImportCard {
    Q_OBJECT
public:
    explicit QALDataImportCardV0(QWidget* parent = nullptr) : QALDataImportCard(true, parent) {}
};
