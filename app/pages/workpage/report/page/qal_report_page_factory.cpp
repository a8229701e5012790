/*
 * Page bodies come from a table of builders keyed by page kind, which callers fill and clear at
 * run time. A build request looks up its kind, and a grey-titled placeholder stands in when no
 * builder delivers a widget, so callers always get a page.
 */
#include "pages/workpage/report/page/qal_report_page_factory.h"

#include "devices/imager/data/qal_base_data.h"

#include <QMap>
#include <QPainter>

namespace {
QMap<QALReportPageKind, QALReportPageFactory::Builder>& builders()
{
    // Constructed on the first call, so a builder can be registered even during static
    // initialisation.
    static QMap<QALReportPageKind, QALReportPageFactory::Builder> map;
    return map;
}
} // namespace

void QALReportPageFactory::setBuilder(QALReportPageKind kind, Builder builder)
{
    // A second builder for the same kind replaces the first.
    builders().insert(kind, std::move(builder));
}

void QALReportPageFactory::resetBuilders()
{
    builders().clear();
}

QString QALReportPageFactory::placeholderTitle(const QALReportPageContext& c)
{
    // Placeholder titles name the page kind for developers only; the shipped
    // pages replace them.
    switch (c.spec.kind) {
    case QALReportPageKind::cover: return QStringLiteral("Cover");
    // The index counts from 0: index 0 reads "Contents 1".
    case QALReportPageKind::contents: return QStringLiteral("Contents %1").arg(c.spec.contentsIndex + 1);
    case QALReportPageKind::acoustics:
    // The key goes in last, so a "%1" inside it stays as text.
    case QALReportPageKind::acousticsV0: return QStringLiteral("Acoustics %1  %2").arg(c.spec.pageNum).arg(c.spec.key);
    case QALReportPageKind::infrared: return QStringLiteral("Infrared %1  %2").arg(c.spec.pageNum).arg(c.spec.key);
    case QALReportPageKind::valve: return QStringLiteral("Valve %1  %2").arg(c.spec.pageNum).arg(c.spec.key);
    }
    return {};
}

QWidget* QALReportPageFactory::build(const QALReportPageContext& context)
{
    const auto it = builders().constFind(context.spec.kind);
    // Calling an empty std::function would throw, hence the second test; a builder returning null
    // also falls through.
    if (it != builders().constEnd() && *it)
        if (QWidget* page = (*it)(context))
            return page;
    return new QALPlaceholderPage(placeholderTitle(context));
}

QALPlaceholderPage::QALPlaceholderPage(const QString& title, QWidget* parent) : QWidget(parent), m_title(title)
{
    setObjectName(QStringLiteral("QALPlaceholderPage"));
}

void QALPlaceholderPage::paintEvent(QPaintEvent*)
{
    // The frame has painted the white page already.
    QPainter p(this);
    QFont f = font();
    f.setPixelSize(40);
    p.setFont(f);
    p.setPen(QColor(0xCC, 0xCC, 0xCC));
    // Moves only the top edge, starting the title 80 units down.
    p.drawText(rect().adjusted(0, 80, 0, 0), Qt::AlignHCenter | Qt::AlignTop, m_title);
}
