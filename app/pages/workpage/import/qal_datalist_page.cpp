/*
 * Swaps the panel between the empty and the imported area when the centre's imported count leaves
 * or returns to zero. choose runs once at construction and again on each notice from the centre,
 * and builds a new area only when that state differs.
 */
#include "pages/workpage/import/qal_datalist_page.h"

#include "pages/workpage/import/qal_datalist_centre.h"
#include "pages/workpage/import/qal_datalist_empty_v0.h"
#include "pages/workpage/import/qal_datalist_imported_v0.h"
#include "utils/qal_logger.h"

#include <QStackedLayout>

QALImportedDataListWidget::QALImportedDataListWidget(bool firstGeneration, QWidget* parent)
    : QWidget(parent), m_firstGeneration(firstGeneration), m_centre(QALDataListCentre::of(firstGeneration))
{
    setFixedWidth(340);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    if (m_centre)
        m_watch = m_centre->watchImported([this] { choose(); });
    choose();
}

void QALImportedDataListWidget::choose()
{
    const int count = m_centre ? m_centre->importedLength() : 0;
    QALLoggerManager::debug(QStringLiteral("重组数据导入列表页面 DataListMenu  ") + QString::number(count));
    const bool imported = count > 0;
    // Going from 3 to 4 records keeps the area. The m_area test lets the first call through, when
    // m_imported is false by default.
    if (m_area && imported == m_imported)
        return;
    m_imported = imported;
    QWidget* next = nullptr;
    if (imported)
        next = m_firstGeneration ? new QALImportedDataAreaV0(this) : new QALImportedDataArea(this);
    else
        next = m_firstGeneration ? new QALImportEmptyAreaV0(this) : new QALImportEmptyArea(this);
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    if (QWidget* old = std::exchange(m_area, next)) {
        m_stack->removeWidget(old);
        old->hide();
        // Deletion waits for the event loop, so code of the old area that is still on the call
        // stack can finish.
        old->deleteLater();
    }
}
