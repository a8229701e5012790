#include "pages/workpage/import/qal_import_data_card.h"

#include "pages/workpage/import/qal_file_import_page.h"
#include "utils/qal_tr.h"
#include "utils/theme/qal_assets.h"
#include "utils/theme/qal_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

QALDataImportCard::QALDataImportCard(bool firstGeneration, QWidget* parent)
    : QALTapControl(parent), m_firstGeneration(firstGeneration)
{
    setFixedHeight(120);
    setMinimumWidth(200);
    setCursor(Qt::PointingHandCursor);
}

QColor QALDataImportCard::panelColour() const
{
    return m_hover ? QALColors::darkHover : QColor::fromRgba(0xFF04111Du);
}

QRect QALDataImportCard::panelRect() const
{
    return rect().adjusted(16, 16, -16, -16);
}

void QALDataImportCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    const QRect panel = panelRect();
    p.setPen(Qt::NoPen);
    p.setBrush(panelColour());
    p.drawRoundedRect(panel, 8, 8);
    const QRect icon(panel.left() + 24, panel.center().y() - 19, 40, 40);
    p.drawPixmap(icon, QALAssets::pixmap(QStringLiteral("images/file_white.png"), icon.size()));

    // "拖入QDAT文件  或  点击选择", the last part underlined, at most two lines.
    const QString lead = qalTr(m_firstGeneration ? QStringLiteral("拖入数据文件夹") : QStringLiteral("拖入QDAT文件")) +
                         QStringLiteral("  ") + qalTr(QStringLiteral("或")) + QStringLiteral("  ");
    const QString link = qalTr(QStringLiteral("点击选择"));
    QFont font = this->font();
    font.setPixelSize(14);
    QTextLayout layout(lead + link, font);
    QTextCharFormat white;
    white.setForeground(Qt::white);
    QTextCharFormat underline = white;
    underline.setFontUnderline(true);
    layout.setFormats({QTextLayout::FormatRange{0, int(lead.size()), white},
                       QTextLayout::FormatRange{int(lead.size()), int(link.size()), underline}});
    const int left = icon.right() + 1 + 8;
    const int width = panel.right() - 16 - left;
    layout.beginLayout();
    qreal y = 0;
    int lines = 0;
    while (lines < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++lines;
    }
    layout.endLayout();
    p.setPen(Qt::white);
    layout.draw(&p, QPointF(left, panel.center().y() - y / 2));
}

void QALDataImportCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        QALFileImportPickerDialog::open(m_firstGeneration);
}

void QALDataImportCard::enterEvent(QEvent*)
{
    m_hover = true;
    update();
}

void QALDataImportCard::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}
