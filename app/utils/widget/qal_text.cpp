#include "utils/widget/qal_text.h"

#include "utils/qal_tr.h"

#include <QFontMetrics>

QALText::QALText(const QString& text, bool translate, Style style, Qt::Alignment alignment, int maxLines,
                 QWidget* parent)
    : QLabel(parent), m_source(text), m_translate(translate), m_maxLines(maxLines)
{
    QFont f = font();
    f.setPixelSize(style.pixelSize);
    // QFont weights run 0..99; map the CSS scale onto it.
    f.setWeight(qBound(0, (style.weight - 100) * 87 / 800 + 12, 99));
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, style.color);
    setPalette(p);
    setAlignment(alignment);
    setMinimumHeight(int(style.pixelSize * style.lineHeight));
    setWordWrap(maxLines != 1);
    refresh();
}

void QALText::setSourceText(const QString& text)
{
    if (text == m_source)
        return;
    m_source = text;
    refresh();
}

void QALText::retranslate() { refresh(); }

void QALText::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refresh();
}

void QALText::refresh()
{
    const QString shown = m_translate ? qalTr(m_source) : m_source;
    setToolTip(QString());
    if (m_maxLines == 1 && width() > 0) {
        const QString elided = QFontMetrics(font()).elidedText(shown, Qt::ElideRight, width());
        QLabel::setText(elided);
        if (elided != shown)
            setToolTip(shown);
    } else {
        QLabel::setText(shown);
    }
}
