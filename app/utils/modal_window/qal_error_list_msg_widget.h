#pragma once

#include "app/app_export.h"
#include "utils/qal_import_result.h"

#include <QList>
#include <QWidget>

class QTableWidget;

// The failed imports under a heading (shown as given: the caller translates
// it): one grey row per file with its path and the texts of its code. A long
// path is elided in the middle and shown whole in its tooltip.
class APP_EXPORT QALErrorListMsgWidget : public QWidget {
    Q_OBJECT
public:
    QALErrorListMsgWidget(double height, const QList<QALImportResult>& results, const QString& title,
                          QWidget* parent = nullptr);
    QALErrorListMsgWidget(int width, int height, const QList<QALImportResult>& results, const QString& heading,
                          QWidget* parent = nullptr);

    // The texts shown for one code: its label, and the limit where it has one.
    static QString reasonText(QALQdatFileImportErrorCode code);
    // One row as a single line: the path, four blanks, the code's texts.
    static QString rowText(const QALImportResult& result);

    // Column 0 holds the paths, column 1 the reasons.
    QTableWidget* table() const { return m_table; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QTableWidget* m_table = nullptr;
};
