/*
 * Lays out the work page as a row: the data slot on the left, the report, which takes the spare
 * width, and the sliding bar. The slot holds either the full data panel or a narrow bar with an
 * expand button. Which one is shown follows the collapse status in QALConfig: the page reads it
 * once while building and then watches it, replacing the slot's widget on a change.
 */
#include "pages/workpage/qal_work_page.h"

#include "cfg/qal_config.h"
#include "pages/workpage/import/qal_datalist_page_v0.h"
#include "pages/workpage/report/qal_report_page.h"
#include "pages/workpage/report/qal_report_vertical_sliding_bar.h"
#include "utils/button/qal_icon_button.h"
#include "utils/qal_logger.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

QWidget* whitePanel(QWidget* parent, const QString& name)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    // A plain child widget does not fill its background by default, so without this the white
    // palette colour would not show.
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::white);
    w->setPalette(pal);
    return w;
}

} // namespace

QALWorkPage::QALWorkPage(bool firstGeneration, QWidget* parent) : QWidget(parent), m_firstGeneration(firstGeneration)
{
    QALLoggerManager::warning(QStringLiteral("重组工作界面 WorkPage  "));
    setObjectName(firstGeneration ? QStringLiteral("QALWorkPageV0") : QStringLiteral("QALWorkPage"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 4);
    m_row->setSpacing(0);
    // Has to come before the report and the bar are added: with no slot yet, the widget is
    // appended to the row, and that makes it the leftmost.
    rebuildDataSlot(QALConfig::dataBarCollapseStatus().get());
    m_row->addSpacing(4);
    m_report = firstGeneration ? new QALReportPageV0(this) : new QALReportPage(this);
    m_row->addWidget(m_report, 1);
    m_slidingBar = firstGeneration ? new QALReportVerticalSlidingBarV0(this) : new QALReportVerticalSlidingBar(this);
    m_row->addWidget(m_slidingBar);
    QALConfig::dataBarCollapseStatus().watch(this, [this](bool collapsed) { rebuildDataSlot(collapsed); });
}

QWidget* QALWorkPage::makeDataPanel()
{
    QWidget* panel = m_firstGeneration ? new QALImportedDataListWidgetV0(this) : new QALImportedDataListWidget(this);
    panel->setObjectName(QStringLiteral("dataPanel"));
    return panel;
}

QWidget* QALWorkPage::makeCollapsedBar()
{
    QWidget* bar = whitePanel(this, QStringLiteral("collapsedBar"));
    bar->setFixedWidth(40);
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 8, 0, 0);
    // The button only changes the setting; the page's watcher does the swap, so any other code
    // that sets the status gets the same result.
    auto* expand = new QALIconButton([] { QALConfig::dataBarCollapseStatus().set(false); },
                                     QStringLiteral("images/un_collapse_in.png"),
                                     QStringLiteral("images/un_collapse_out.png"), QString(), 32, 32, QColor(),
                                     QMargins(4, 4, 4, 4), bar);
    expand->setObjectName(QStringLiteral("expandButton"));
    column->addWidget(expand, 0, Qt::AlignHCenter | Qt::AlignTop);
    column->addStretch(1);
    return bar;
}

void QALWorkPage::rebuildDataSlot(bool collapsed)
{
    QWidget* next = collapsed ? makeCollapsedBar() : makeDataPanel();
    if (m_dataSlot) {
        m_row->replaceWidget(m_dataSlot, next);
        // Deletion is deferred because the swap can start from a click on the expand button inside
        // this very widget, whose handler is still running.
        m_dataSlot->deleteLater();
    } else {
        m_row->addWidget(next);
    }
    // Remembered so that the next change knows which widget to replace.
    m_dataSlot = next;
}
