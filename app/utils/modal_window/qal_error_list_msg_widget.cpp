/*
 * Shows the failed imports as a fixed-size, read-only list with a heading: one row per result, the
 * file path on the left and the reason on the right. The table is filled once in the constructor,
 * and reasonText and rowText supply the cell texts and tooltips.
 */
#include "utils/modal_window/qal_error_list_msg_widget.h"

#include "utils/qal_import_result.h"
#include "utils/qal_tr.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_text.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

// Uses a width of 904 px and rounds the height to whole pixels.
QALErrorListMsgWidget::QALErrorListMsgWidget(double height, const QList<QALImportResult>& results, const QString& title,
                                             QWidget* parent) :
    QALErrorListMsgWidget(904, int(std::lround(height)), results, title, parent)
{
}

QALErrorListMsgWidget::QALErrorListMsgWidget(int width, int height, const QList<QALImportResult>& results,
                                             const QString& heading, QWidget* parent) :
    QWidget(parent)
{
    setFixedSize(width, height);
    // The heading is a source text, translated when painted: it follows a
    // language switch while the list is open.
    auto* title = new QALText(heading, true, QALText::textStyle24w400(), Qt::AlignLeft | Qt::AlignVCenter, 1, this);
    title->setObjectName(QStringLiteral("heading"));

    const QALTextStyle rowStyle = QALText::textStyle18w400();
    m_table = new QTableWidget(int(results.size()), 2, this);
    m_table->setObjectName(QStringLiteral("errorList"));
    // The 100 px left over hold the margins (2 x 16), the spacing (16) and 52 px for the heading.
    // Heights under 100 give a table of height 0 instead of a negative one.
    m_table->setFixedHeight(qMax(0, height - 100));
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(49); // 48 px row and its divider
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    // With wrapping off, a long path is cut in the middle, so its start and the file name at its
    // end stay readable.
    m_table->setTextElideMode(Qt::ElideMiddle);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setFont(rowStyle.font(font()));
    m_table->setStyleSheet(QStringLiteral("QTableWidget { background: white; color: #333333; }"
                                          "QTableWidget::item { background: #F5F5F5; border-bottom: 1px solid white;"
                                          " padding-left: 12px; padding-right: 12px; }"));
    // The reason column takes the width its texts need and the path column gets the rest.
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    QALTheme::applyScrollbarTheme(m_table);
    for (int row = 0; row < results.size(); ++row) {
        auto* path = new QTableWidgetItem(results[row].filePath);
        // Both cells carry the full row as a tooltip, so a shortened path can still be read. These
        // strings are set once, unlike the heading.
        path->setToolTip(rowText(results[row]));
        m_table->setItem(row, 0, path);
        auto* reason = new QTableWidgetItem(reasonText(results[row].code));
        reason->setToolTip(rowText(results[row]));
        m_table->setItem(row, 1, reason);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addWidget(title);
    layout->addWidget(m_table);
    layout->addStretch(1);
}

QString QALErrorListMsgWidget::reasonText(QALQdatFileImportErrorCode code)
{
    const QString detail = qalImportErrorDetail(code);
    // The blank is added only when there is a detail, so a plain label does not end in a space.
    return detail.isEmpty() ? qalLabelTr(code) : qalLabelTr(code) + QLatin1Char(' ') + detail;
}

QString QALErrorListMsgWidget::rowText(const QALImportResult& result)
{
    return result.filePath + QStringLiteral("    ") + reasonText(result.code);
}

void QALErrorListMsgWidget::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press keeps it from passing to the parent widget; a parent such as
    // DraggableCard would start a drag with it.
    event->accept();
}
