#include "utils/modal_window/qal_error_list_msg_widget.h"

#include "utils/qal_tr.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

QALErrorListMsgWidget::QALErrorListMsgWidget(int width, int height, const QList<QALImportResult>& results,
                                             const QString& heading, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(width, height);
    auto* title = new QLabel(heading, this);
    title->setObjectName(QStringLiteral("heading"));
    title->setWordWrap(true);

    m_table = new QTableWidget(int(results.size()), 2, this);
    m_table->setHorizontalHeaderLabels({qalTr(QStringLiteral("文件")), qalTr(QStringLiteral("原因"))});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setWordWrap(false);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    for (int row = 0; row < results.size(); ++row) {
        auto* path = new QTableWidgetItem(results[row].filePath);
        path->setToolTip(results[row].filePath);
        m_table->setItem(row, 0, path);
        m_table->setItem(row, 1, new QTableWidgetItem(reasonText(results[row].code)));
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->addWidget(title);
    layout->addWidget(m_table, 1);
}

QString QALErrorListMsgWidget::reasonText(QALQdatFileImportErrorCode code)
{
    const QString detail = qalImportErrorDetail(code);
    return detail.isEmpty() ? qalLabelTr(code) : qalLabelTr(code) + QLatin1Char(' ') + detail;
}
