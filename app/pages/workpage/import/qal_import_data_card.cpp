/*
 * Draws the import tile under the card list and opens the import picker when it is clicked.
 * Painting puts a dark rounded panel on white, then an icon, then a lead text followed by an
 * underlined link text. layOutText fits the words into two lines by shrinking the font, and
 * showsWholeText runs the same layout without painting to tell whether they fit. Hovering changes
 * the panel colour through a flag and a repaint.
 */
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
    // With the fixed height of 120 the panel is 88 px high, from y = 16 to 103.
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
    // QRect's centre rounds down: for rows 16 to 103 it is 59, so the icon starts at 40 and ends
    // at 79, with 24 px free above and below.
    const QRect icon(panel.left() + 24, panel.center().y() - 19, 40, 40);
    p.drawPixmap(icon, QALAssets::pixmap(QStringLiteral("images/file_white.png"), icon.size()));

    const QString lead = leadText();
    const QString link = qalTr(QStringLiteral("点击选择"));
    QTextLayout layout(lead + link);
    QTextCharFormat white;
    white.setForeground(Qt::white);
    QTextCharFormat underline = white;
    underline.setFontUnderline(true);
    // The two ranges must meet exactly at the end of the lead text. Only the link words are
    // underlined, but the whole tile takes the click.
    layout.setFormats({QTextLayout::FormatRange{0, int(lead.size()), white},
                       QTextLayout::FormatRange{int(lead.size()), int(link.size()), underline}});
    // QRect::right() is the last pixel inside, hence the + 1. The icon spans x = 40 to 79, so the
    // text starts at 88 after an 8 px gap; textWidth() relies on the same offsets.
    const int left = icon.right() + 1 + 8;
    // The returned height of the laid lines is halved below to centre the text on the panel.
    const qreal y = layOutText(layout, textWidth());
    p.setPen(Qt::white);
    layout.draw(&p, QPointF(left, panel.center().y() - y / 2));
}

// Right of the icon (24 + 40 + 8 px in), 16 px short of the panel's edge.
int QALDataImportCard::textWidth() const
{
    const QRect panel = panelRect();
    return panel.right() - 16 - (panel.left() + 24 + 40 + 8);
}

QString QALDataImportCard::leadText() const
{
    return qalTr(m_firstGeneration ? QStringLiteral("拖入数据文件夹") : QStringLiteral("拖入QDAT文件")) +
           QStringLiteral("  ") + qalTr(QStringLiteral("或")) + QStringLiteral("  ");
}

// "拖入QDAT文件  或  点击选择" in at most two lines: a language whose words
// need more at 14 px gets a smaller size, down to 10 px, rather than losing
// its last words. The height of the lines laid.
qreal QALDataImportCard::layOutText(QTextLayout& layout, int width) const
{
    qreal y = 0;
    // Tries 14, 13, 12, 11 and 10 px and stops at the first size whose two lines reach the end of
    // the text. If none does, the 10 px layout remains.
    for (int pixels = 14; pixels >= 10; --pixels) {
        QFont font = this->font();
        font.setPixelSize(pixels);
        layout.setFont(font);
        layout.beginLayout();
        y = 0;
        int end = 0;
        for (int lines = 0; lines < 2; ++lines) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
            // Position just past the last character laid. It falls short of the text size when
            // words are left over after the second line.
            end = line.textStart() + line.textLength();
        }
        layout.endLayout();
        if (end >= layout.text().size())
            break;
    }
    return y;
}

// Must use the same text and width as paintEvent, or the answer would not match what is drawn.
bool QALDataImportCard::showsWholeText() const
{
    QTextLayout layout(leadText() + qalTr(QStringLiteral("点击选择")));
    layOutText(layout, textWidth());
    const QTextLine last = layout.lineAt(layout.lineCount() - 1);
    return last.isValid() && last.textStart() + last.textLength() >= layout.text().size();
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
