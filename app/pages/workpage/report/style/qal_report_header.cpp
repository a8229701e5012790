/*
 * Paints the header setting as one grey line and repaints when the setting changes. Nothing is
 * cached: paintEvent asks shownText, which reads and elides the text for the current width.
 */
#include "pages/workpage/report/style/qal_report_header.h"

#include "cfg/qal_config.h"

#include <QPainter>

namespace {
QFont headerFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(16);
    f.setWeight(QFont::Normal);
    return f;
}
} // namespace

QALReportHeader::QALReportHeader(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("QALReportHeader"));
    setFixedHeight(kHeight);
    QALConfig::pageHeader().watch(this, [this](const QString&) { update(); });
}

QString QALReportHeader::shownText() const
{
    QString text = QALConfig::pageHeader().get();
    // Line breaks become spaces so that the text stays on one line.
    text.replace('\n', ' ');
    // Must measure with the font paintEvent draws with, or the cut would miss the edge.
    return QFontMetrics(headerFont(font())).elidedText(text, Qt::ElideRight, width());
}

void QALReportHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(headerFont(font()));
    p.setPen(QColor(0x99, 0x99, 0x99));
    p.drawText(rect(), Qt::AlignRight | Qt::AlignBottom, shownText());
}
