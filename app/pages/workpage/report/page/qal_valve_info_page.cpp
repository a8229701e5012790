#include "pages/workpage/report/page/qal_valve_info_page.h"

#include "devices/imager/data/qal_data_image_v1.h"
#include "pages/workpage/report/card/qal_report_valve_card.h"
#include "pages/workpage/report/page/qal_page_titled_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

QALValveInfoPage::CardFactory& resultFactory()
{
    static QALValveInfoPage::CardFactory f;
    return f;
}

// The plain card around the pictures.
class PlainCard : public QWidget {
public:
    explicit PlainCard(QWidget* child)
    {
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xE5, 0xE5, 0xE5), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

} // namespace

void QALValveInfoPage::setResultCardFactory(CardFactory result) { resultFactory() = std::move(result); }

QALValveInfoPage::QALValveInfoPage(QALDataImageV1* record, int /*pageNumber*/, QWidget* parent) : QWidget(parent)
{
    setFixedSize(pageWidth, pageHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    const int body = pageWidth - 2 * margin;
    const int leftWidth = body * 44 / 100, rightWidth = body * 55 / 100;
    const int inner = leftWidth - 32;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(margin, margin, margin, margin);
    row->setSpacing(0);

    auto* left = new QVBoxLayout;
    left->setSpacing(24);
    m_info = new QALReportValveCard(record, inner);
    m_data = new QALImageV1ValveTestData(record, inner);
    left->addWidget(new QALPageTitledCard(QStringLiteral("测试信息"), m_info));
    left->addWidget(new QALPageTitledCard(QStringLiteral("测试数据"), m_data));
    const auto& result = resultFactory();
    left->addWidget(new QALPageTitledCard(QStringLiteral("结果分析"), (result && record) ? result(record) : nullptr));
    left->addStretch(1);
    auto* leftBox = new QWidget;
    leftBox->setFixedWidth(leftWidth);
    leftBox->setLayout(left);
    row->addWidget(leftBox, 0, Qt::AlignTop);
    row->addStretch(1);

    m_pictures = new QALImageValveCard(record);
    auto* right = new PlainCard(m_pictures);
    right->setFixedWidth(rightWidth);
    row->addWidget(right, 0, Qt::AlignTop);
}
