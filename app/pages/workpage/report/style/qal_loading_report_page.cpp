/*
 * Fills itself with plain white by setting the palette's Window colour and letting Qt paint the
 * background.
 */
#include "pages/workpage/report/style/qal_loading_report_page.h"

QALLoadingReportPage::QALLoadingReportPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("QALLoadingReportPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}
