/*
 * Paints page number, footer text and logo straight from the settings, and repaints when the text
 * or the logo switch changes. The logo decides the layout: textRect gives up room for it,
 * shownFooterLines wraps to what is left, and paintEvent draws those lines. Turning the switch
 * therefore also rewraps the text. All footers share one logo pixmap.
 */
#include "pages/workpage/report/style/qal_report_footer.h"

#include "cfg/qal_config.h"
#include "data/qal_report_data.h"
#include "utils/qal_logger.h"

#include <QPainter>
#include <QTextLayout>

namespace {
QFont footerFont(const QFont& base)
{
    // Wrapping and drawing both use this font; with different ones the lines would not fit the
    // width they were broken for.
    QFont f = base;
    f.setPixelSize(16);
    f.setWeight(QFont::Normal);
    return f;
}
} // namespace

QALReportFooter::QALReportFooter(int pageIndex, QWidget* parent) : QWidget(parent), m_pageIndex(pageIndex)
{
    setObjectName(QStringLiteral("QALReportFooter"));
    setFixedHeight(kHeight);
    QALConfig::pageFooter().watch(this, [this](const QString&) { update(); });
    QALConfig::logoSwitch().watch(this, [this](bool) { update(); });
}

QPixmap QALReportFooter::logo()
{
    // Loaded once, on the first call, and kept for the whole run even when null, so a missing
    // asset is logged once. Image bytes from the report data win; the bundled file is used when
    // they are absent or cannot be decoded.
    static const QPixmap pixmap = [] {
        QPixmap p;
        if (QALReportData* data = QALReportData::to(); data && !data->footerData().isEmpty())
            p.loadFromData(data->footerData());
        if (p.isNull())
            p.load(QALReportData::assetsDir() + QStringLiteral("/images/logo/footer_qal.png"));
        if (p.isNull())
            QALLoggerManager::error(QStringLiteral("页脚logo缺失  images/logo/footer_qal.png"));
        return p;
    }();
    return pixmap;
}

bool QALReportFooter::logoShown() const
{
    return QALConfig::logoSwitch().get() && !logo().isNull();
}

QStringList QALReportFooter::footerLines(const QString& text, const QFont& font, int width)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0)
        return lines;
    QString flat = text;
    // QTextLayout breaks a line at the Unicode separator, not at '\n'. Both are one character, so
    // positions in the text stay the same.
    flat.replace('\n', QChar::LineSeparator);
    QTextLayout layout(flat, font);
    QTextOption option;
    // A word wider than the line is broken inside instead of running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The range still holds the separator or the space at the break, which trimmed() drops.
        lines << flat.mid(line.textStart(), line.textLength()).trimmed();
        // Two lines at most; what follows is cut off.
        if (lines.size() == 2)
            break;
    }
    layout.endLayout();
    return lines;
}

QRect QALReportFooter::textRect() const
{
    const int logoWidth = logoShown() ? logo().width() + 12 : 0;
    return QRect(0, 20, std::max(0, width() - logoWidth), height() - 20);
}

QStringList QALReportFooter::shownFooterLines() const
{
    return footerLines(QALConfig::pageFooter().get(), footerFont(font()), textRect().width());
}

void QALReportFooter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QFont f = footerFont(font());
    p.setFont(f);
    p.setPen(QColor(0x99, 0x99, 0x99));
    const QFontMetrics fm(f);
    p.drawText(QRect(0, 0, width(), fm.height()), Qt::AlignLeft | Qt::AlignTop,
               fm.elidedText(pageNumberText(), Qt::ElideRight, width()));
    const QStringList lines = shownFooterLines();
    const QRect text = textRect();
    int y = height() - fm.height() * int(lines.size());
    for (const QString& line : lines) {
        p.drawText(QRect(text.left(), y, text.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += fm.height();
    }
    if (logoShown()) {
        const QPixmap l = logo();
        p.drawPixmap(width() - l.width(), height() - l.height(), l);
    }
}
