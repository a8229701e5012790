/*
 * Centres the indicator and the percentage between two equal stretches, and rewrites the text
 * whenever the shared loading progress changes.
 */
#include "pages/homepage/home_loading_widget.h"

#include "cfg/qal_config.h"
#include "pages/homepage/qal_loading_indicator.h"
#include "utils/widget/qal_text.h"

#include <QVBoxLayout>

HomeLoadingWidget::HomeLoadingWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto* indicator = new QALLoadingIndicator(this);
    layout->addWidget(indicator, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    QALText::Style style;
    style.pixelSize = 20;
    style.weight = 400;
    style.color = Qt::black;
    style.lineHeight = 1.4;
    m_text = new QALText(QString::number(QALConfig::appLoadingProcess().get()) + "%", true, style,
                         Qt::AlignLeft | Qt::AlignVCenter, 1, this);
    // Left-aligned text in a label at least 60 wide keeps its first digit still as "5%" grows to
    // "45%"; a label that shrank to its text would shift with each new digit.
    m_text->setMinimumWidth(60);
    layout->addWidget(m_text, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    QALConfig::appLoadingProcess().watch(this, [this](const int& value) {
        m_text->setSourceText(QString::number(value) + "%");
    });
}

QString HomeLoadingWidget::progressText() const { return m_text->text(); }
