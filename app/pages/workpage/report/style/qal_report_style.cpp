#include "pages/workpage/report/style/qal_report_style.h"

#include "pages/workpage/report/qal_report_centre.h"
#include "pages/workpage/report/style/qal_loading_report_page.h"
#include "pages/workpage/report/style/qal_report_footer.h"
#include "pages/workpage/report/style/qal_report_header.h"

#include <QPainter>
#include <QStackedLayout>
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
    m_body = new QStackedLayout(bodyHolder);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(m_page);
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
    return m_loading && m_body->currentWidget() == m_loading;
}

void QALReportStyle::setBlank(bool blank)
{
    // The blank body is made on the first jump only: most pages never see one.
    if (blank && !m_loading) {
        m_loading = new QALLoadingReportPage;
        m_body->addWidget(m_loading);
    }
    if (m_loading)
        m_body->setCurrentWidget(blank ? static_cast<QWidget*>(m_loading) : m_page);
}

void QALReportStyle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(QRect(0, 0, kWidth, kHeight - kGap), Qt::white);
    // A soft edge above the gap stands in for the page's shadow.
    p.fillRect(QRect(0, kHeight - kGap - 2, kWidth, 2), QColor(0, 0, 0, 10));
    p.fillRect(QRect(0, kHeight - kGap, kWidth, kGap), QColor(0xF5, 0xF5, 0xF5));
}
