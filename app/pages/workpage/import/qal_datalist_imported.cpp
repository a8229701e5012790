/*
 * Builds the column shown once data is imported and picks one of two widget families by the
 * generation flag, which also selects the centre that holds the data. In the second generation a
 * counter label follows the selected and visible lists through subscriptions that call
 * refreshCounter. A drag is accepted only while it carries paths that qalDroppedPaths recognises,
 * and a drop hands those paths to QALImportBatch with the same centre.
 */
#include "pages/workpage/import/qal_datalist_imported.h"

#include "pages/workpage/import/qal_datalist_centre.h"
#include "pages/workpage/import/qal_datalist_empty.h"
#include "pages/workpage/import/qal_datalist_list_view_v0.h"
#include "pages/workpage/import/qal_datalist_tool_menu_v0.h"
#include "pages/workpage/import/qal_datalist_tool_search_v0.h"
#include "pages/workpage/import/qal_import_batch.h"
#include "pages/workpage/import/qal_import_data_card_v0.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_text.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>

QALImportedDataArea::QALImportedDataArea(bool firstGeneration, QWidget* parent)
    : QWidget(parent), m_centre(QALDataListCentre::of(firstGeneration))
{
    setAcceptDrops(true);
    setMinimumWidth(340);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The V0 widgets are kept in pointers to their base types, so the layout code below and the
    // accessors need no generation test.
    if (firstGeneration) {
        m_menu = new QALDataListToolMenuWidgetV0(this);
        m_search = new QALDataListToolSearchWidgetV0(this);
        m_list = new QALDataListViewV0(this);
        m_tile = new QALDataImportCardV0(this);
    } else {
        m_menu = new QALDataListToolMenuWidget(this);
        m_search = new QALDataListToolSearchWidget(this);
        m_list = new QALDataListView(this);
        m_tile = new QALDataImportCard(this);
    }
    column->addWidget(m_menu);
    column->addSpacing(2);
    column->addWidget(m_search);
    // Only the list has a stretch factor, so spare height goes to it and not to the bars or the
    // tile.
    column->addWidget(m_list, 1);
    if (!firstGeneration) {
        // Numbers, not a text of the table: shown as they are.
        m_counter = new QALText(QString(), false, QALText::textStyle14w400(QALColors::text), Qt::AlignCenter, 1, this);
        m_counter->setObjectName(QStringLiteral("counter"));
        m_counter->setFixedHeight(24);
        column->addWidget(m_counter);
        m_watchers.push_back(m_centre->selectedDataList().orderedList.watch([this](const QStringList&) { refreshCounter(); }));
        m_watchers.push_back(m_centre->visibleDataList().orderedList.watch([this](const QStringList&) { refreshCounter(); }));
        // The per-scene lists are watched too, so a change in one scene alone also renews the
        // numbers.
        for (QALScenarioSceneModeType scene : qalEnumValues<QALScenarioSceneModeType>()) {
            m_watchers.push_back(m_centre->selectedDataList().sceneList(scene).watch([this](const QStringList&) { refreshCounter(); }));
            m_watchers.push_back(m_centre->visibleDataList().sceneList(scene).watch([this](const QStringList&) { refreshCounter(); }));
        }
        // The watchers report later changes; this call gives the label its first text.
        refreshCounter();
    }
    column->addWidget(m_tile);
}

void QALImportedDataArea::refreshCounter()
{
    // Two selected out of five visible gives "2/5". Only the second generation calls this, so
    // m_counter is set here.
    m_counter->setSourceText(QString::number(m_centre->selectedDataList().length()) + QLatin1Char('/') +
                             QString::number(m_centre->visibleDataList().length()));
}

void QALImportedDataArea::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), QColor::fromRgba(0xFFF5F5F5u));
}

void QALImportedDataArea::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends the later move and drop events only to a widget that accepted the enter event.
    if (!qalDroppedPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void QALImportedDataArea::dragMoveEvent(QDragMoveEvent* event)
{
    if (!qalDroppedPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void QALImportedDataArea::dropEvent(QDropEvent* event)
{
    const QStringList paths = qalDroppedPaths(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // Passing m_centre puts the files into the generation this column displays.
    QALImportBatch::drop(m_centre, paths);
}
