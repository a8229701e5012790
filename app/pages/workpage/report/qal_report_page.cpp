/*
 * Assembles the report work area for either device generation. One constructor flag picks the
 * object name, the tool bar and the page list; the layout and zoom area are shared, and the
 * first-generation widgets are held through their base types.
 */
#include "pages/workpage/report/qal_report_page.h"

#include "pages/workpage/report/page/qal_report_page_list_widget.h"
#include "pages/workpage/report/qal_report_tool_bar.h"
#include "pages/workpage/widget/qal_zoom_widget.h"
#include "utils/qal_logger.h"

#include <QVBoxLayout>

QALReportPage::QALReportPage(bool firstGeneration, QWidget* parent) : QWidget(parent)
{
    QALLoggerManager::warning(QStringLiteral("========================== 重组报告界面 ========================"));
    setObjectName(firstGeneration ? QStringLiteral("QALReportPageV0") : QStringLiteral("QALReportPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF5, 0xF5, 0xF5));
    setPalette(pal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The grey window colour shows through this gap and separates the white tool bar from the zoom
    // area.
    column->setSpacing(2);
    m_toolBar = firstGeneration ? new QALReportToolBarV0(this) : new QALReportToolBar(this);
    column->addWidget(m_toolBar);
    m_list = firstGeneration ? new QALReportPageListWigetV0 : new QALReportPageListWiget;
    m_zoom = new QALZoomWiget(m_list, QALReportPagePlan::kPageWidth, this);
    column->addWidget(m_zoom, 1);
}
