/*
 * Builds a two-column report page for one record: three titled cards stacked on the left, a
 * picture card on the right. The result card comes from a factory shared by all pages and read
 * while a page is constructed, so it must be set before the first page is built; setting it later
 * leaves existing pages as they are.
 */
#include "pages/workpage/report/page/qal_valve_info_page.h"

#include "devices/imager/data/qal_data_image_v1.h"
#include "pages/workpage/report/card/qal_report_valve_card.h"
#include "pages/workpage/report/style/qal_data_card_style.h"
#include "pages/workpage/report/style/qal_report_style.h"
#include "pages/workpage/report/style/qal_table_card_style.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A function-local static is built on first use, so the setter works however early it is called.
QALValveInfoPage::CardFactory& valveResultFactory()
{
    static QALValveInfoPage::CardFactory f;
    return f;
}

} // namespace

void QALValveInfoPage::setResultCardFactory(CardFactory result) { valveResultFactory() = std::move(result); }

int QALValveInfoPage::cardInnerWidth(int cardWidth)
{
    // What a titled card of that width leaves its child (see QALDataCardStyle).
    const int card = cardWidth - 2 * QALCardFrame::kShadow;
    // The inset is a share of the card without its shadow, so the shadow comes off first.
    return card - 2 * int(std::lround(card * QALDataCardStyle::Look{}.insetFactor));
}

QALValveInfoPage::QALValveInfoPage(QALDataImageV1* record, int /*pageNumber*/, QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    // Weights 44 : 1 : 55 across the body.
    const int body = QALReportStyle::kBodyWidth;
    // Integer division rounds down. A body of 1000 gives 440 and 550, and the stretch between the
    // columns takes the remaining 10.
    const int leftWidth = body * 44 / 100, rightWidth = body * 55 / 100;
    const int inner = cardInnerWidth(leftWidth);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(24);
    m_info = new QALReportValveCard(record, inner);
    m_data = new QALImageV1ValveTestData(record, inner);
    const auto& result = valveResultFactory();
    // The factory may dereference its argument, so it is not called for a null record.
    m_result = (result && record) ? result(record) : nullptr;
    left->addWidget(new QALDataCardStyle(m_info, QStringLiteral("测试信息")));
    left->addWidget(new QALDataCardStyle(m_data, QStringLiteral("测试数据")));
    left->addWidget(new QALDataCardStyle(m_result, QStringLiteral("结果分析")));
    left->addStretch(1);
    auto* leftBox = new QWidget;
    leftBox->setFixedWidth(leftWidth);
    leftBox->setLayout(left);
    row->addWidget(leftBox, 0, Qt::AlignTop);
    row->addStretch(1);

    m_pictures = new QALImageValveCard(record);
    row->addWidget(new QALTableCardStyle(m_pictures, rightWidth - 2 * QALCardFrame::kShadow), 0, Qt::AlignTop);
}
