#include "pages/workpage/report/style/qal_report_style.h"

#include "pages/workpage/report/qal_report_centre.h"
#include "pages/workpage/report/style/qal_loading_report_page.h"
#include "pages/workpage/report/style/qal_report_footer.h"
#include "pages/workpage/report/style/qal_report_header.h"

#include <QPainter>
#include <QGridLayout>
#include <QVBoxLayout>

QALReportStyle::QALReportStyle(QWidget* page, int pageIndex, QWidget* parent)
    : QALReportStyle(page, pageIndex, QALReportCentre::current().jumping, parent)
{
}

QALReportStyle::QALReportStyle(QWidget* page, int pageIndex, Observable<bool>* jumping, QWidget* parent)
    : QWidget(parent), m_page(page ? page : new QWidget), m_pageIndex(pageIndex)
{
    setObjectName(QStringLiteral("QALReportStyle"));
    setFixedSize(kWidth, kHeight);
    // The frame paints every pixel of the page itself; a background fill
    // first would double the cost of each repaint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kInset, 0, kInset, kGap);
    column->setSpacing(0);
    m_header = new QALReportHeader(this);
    column->addWidget(m_header);
    auto* bodyHolder = new QWidget(this);
    // The blank body lies over the page in one cell, each shown in turn. A
    // stacked layout would pass the keyboard between them: it took it from
    // wherever it was for the blank body as a jump began, and gave it back to
    // the page's field as the jump ended, which called the report back to
    // that field, away from where the user had asked to go.
    m_body = new QGridLayout(bodyHolder);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(m_page, 0, 0);
    column->addWidget(bodyHolder, 1);
    m_footer = new QALReportFooter(pageIndex, this);
    column->addWidget(m_footer);
    if (jumping) {
        setBlank(jumping->get());
        jumping->watch(this, [this](bool blank) { setBlank(blank); });
    }
}

bool QALReportStyle::isBlank() const
{
    return m_loading && !m_loading->isHidden();
}

void QALReportStyle::setBlank(bool blank)
{
    // The blank body is made on the first jump only: most pages never see one.
    if (blank && !m_loading) {
        m_loading = new QALLoadingReportPage;
        m_loading->hide();
        m_body->addWidget(m_loading, 0, 0);
    }
    if (!m_loading)
        return;
    // The incoming one first, so that the body is never empty.
    QWidget* in = blank ? static_cast<QWidget*>(m_loading) : m_page;
    QWidget* out = blank ? m_page : static_cast<QWidget*>(m_loading);
    in->show();
    in->raise();
    out->hide();
}

void QALReportStyle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(QRect(0, 0, kWidth, kHeight - kGap), Qt::white);
    // A soft edge above the gap stands in for the page's shadow.
    p.fillRect(QRect(0, kHeight - kGap - 2, kWidth, 2), QColor(0, 0, 0, 10));
    p.fillRect(QRect(0, kHeight - kGap, kWidth, kGap), QColor(0xF5, 0xF5, 0xF5));
}
