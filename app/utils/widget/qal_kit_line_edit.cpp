/*
 * Lets QLineEdit handle the focus first, then undoes the select-all that Tab brings.
 */
#include "utils/widget/qal_kit_line_edit.h"

#include <QFocusEvent>

void QALKitLineEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
        deselect();
        end(false);
    }
}
