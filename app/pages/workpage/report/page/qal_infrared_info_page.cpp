#include "pages/workpage/report/page/qal_infrared_info_page.h"

#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/painter/qal_image_infrared_form_widget.h"
#include "pages/workpage/report/card/qal_image_infrared_card.h"
#include "pages/workpage/report/page/qal_image_infrared_v1_table_page.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_logger.h"
#include "utils/widget/qal_text.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QALInfraredInfoPage::CardFactory& infoFactory()
{
    static QALInfraredInfoPage::CardFactory f;
    return f;
}

QALInfraredInfoPage::CardFactory& resultFactory()
{
    static QALInfraredInfoPage::CardFactory f;
    return f;
}

// A white card with a grey title bar of 56 px.
class TitledCard : public QWidget {
public:
    TitledCard(const QString& title, QWidget* child)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 16);
        column->setSpacing(0);
        auto* bar = new QWidget;
        bar->setFixedHeight(56);
        auto* barRow = new QHBoxLayout(bar);
        barRow->setContentsMargins(16, 0, 16, 0);
        barRow->addWidget(new QALText(title, true, QALTextStyle{18, 500, QColor(0x33, 0x33, 0x33), 1.25}));
        column->addWidget(bar);
        auto* body = new QWidget;
        auto* bodyLay = new QVBoxLayout(body);
        bodyLay->setContentsMargins(16, 0, 16, 0);
        if (child)
            bodyLay->addWidget(child);
        column->addWidget(body);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xE5, 0xE5, 0xE5), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xF5, 0xF5, 0xF5));
        QPainterPath top;
        top.addRoundedRect(QRectF(1, 1, width() - 2, 56), 8, 8);
        p.drawPath(top);
    }
};

} // namespace

void QALInfraredInfoPage::setCardFactories(CardFactory info, CardFactory result)
{
    infoFactory() = std::move(info);
    resultFactory() = std::move(result);
}

QALInfraredInfoPage::QALInfraredInfoPage(QALDataImageV1* record, int /*pageNumber*/, QWidget* parent)
    : QWidget(parent), m_record(record)
{
    setFixedSize(pageWidth, pageHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    const int body = pageWidth - 2 * margin;
    const int leftWidth = body * 44 / 100, rightWidth = body * 55 / 100;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(24);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->setAlignment(Qt::AlignTop);

    auto* left = new QVBoxLayout;
    left->setSpacing(24);
    auto make = [&](const CardFactory& f) { return (f && record) ? f(record) : nullptr; };
    left->addWidget(new TitledCard(QStringLiteral("测试信息"), make(infoFactory())));
    left->addWidget(new TitledCard(QStringLiteral("测试数据"), new QALImageV1InfraredTestData(record)));
    left->addWidget(new TitledCard(QStringLiteral("结果分析"), make(resultFactory())));
    left->addStretch(1);
    auto* leftBox = new QWidget;
    leftBox->setFixedWidth(leftWidth);
    leftBox->setLayout(left);
    row->addWidget(leftBox, 0, Qt::AlignTop);
    row->addStretch(1);

    const int formWidth = rightWidth - 2;
    if (record && record->dataFileType == QALDataFileType::image) {
        auto* form = new QALImageInfraredFormWidget(record->getInfraredPhoto(), record, [this] { captureToFile(); });
        form->setFixedSize(formWidth, form->heightForWidth(formWidth));
        m_form = form;
    } else {
        // The video form joins here once it exists; a black box keeps the place.
        m_form = new QWidget;
        m_form->setFixedSize(formWidth, formWidth * 4 / 3);
    }
    m_card = new QALImageInfraredCard(m_form, record, [this] { captureLater(200); });
    m_card->setFixedWidth(rightWidth);
    row->addWidget(m_card, 0, Qt::AlignTop);
    column->addLayout(row);

    m_table = new QALImageInfraredV1TablePage(record, body);
    column->addWidget(m_table);
    column->addStretch(1);
}

QString QALInfraredInfoPage::capturePath() const
{
    return m_record ? QALBaseData::joinPath(m_record->dataDir, QStringLiteral("infrared.png")) : QString();
}

bool QALInfraredInfoPage::captureToFile()
{
    if (!m_record || !m_form)
        return false;
    QImage image;
    if (auto* form = qobject_cast<QALImageInfraredFormWidget*>(m_form))
        image = form->capture();
    else
        image = m_form->grab().toImage();
    QSaveFile file(capturePath());
    if (image.isNull() || !file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        QALLoggerManager::error(QStringLiteral("红外截图保存失败: ") + capturePath() + QStringLiteral(" ") +
                                file.errorString());
        QALToastUtil::showText(QStringLiteral("红外截图保存失败"));
        return false;
    }
    return true;
}

void QALInfraredInfoPage::captureLater(int ms)
{
    QTimer::singleShot(ms, this, [this] { captureToFile(); });
}
