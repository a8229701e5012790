#pragma once

#include "app/app_export.h"

#include <QLineEdit>

// The line editor of the kit's text fields. Tab into a filled field puts the
// caret after its text with nothing selected: the next key adds to the text
// instead of replacing it (a record's name, a measured value).
class APP_EXPORT QALKitLineEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override;
};
