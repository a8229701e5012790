#pragma once

#include "app/app_export.h"
#include "utils/qal_import_result.h"

#include <QList>
#include <QWidget>

class QTableWidget;

// The scrollable list of failed imports under a heading: one row per file
// with its path and the texts of its error code.
class APP_EXPORT QALErrorListMsgWidget : public QWidget {
    Q_OBJECT
public:
    QALErrorListMsgWidget(int width, int height, const QList<QALImportResult>& results, const QString& heading,
                          QWidget* parent = nullptr);

    // The texts shown for one code: its label, and the limit where it has one.
    static QString reasonText(QALQdatFileImportErrorCode code);

    QTableWidget* table() const { return m_table; }

private:
    QTableWidget* m_table = nullptr;
};
