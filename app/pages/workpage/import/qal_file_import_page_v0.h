/*
 * Fixes the picker's generation flag to true, which selects the first-generation centre and the
 * network settings tile.
 */
#pragma once

#include "pages/workpage/import/qal_file_import_page.h"

class APP_EXPORT QALFileImportPickerDialogV0 : public QALFileImportPickerDialog {
    Q_OBJECT
public:
    QALFileImportPickerDialogV0(int width, int height, std::function<void()> close, QWidget* parent = nullptr)
        : QALFileImportPickerDialog(true, width, height, std::move(close), parent)
    {
    }
};
