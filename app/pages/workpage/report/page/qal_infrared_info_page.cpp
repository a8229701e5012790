/*
 * Lays out a record's infrared page and saves a picture of its infrared view. The constructor
 * stacks three cards on the left, puts a card around an image or video form on the right and the
 * table below; that form, kept in m_form, is what captureToFile renders. A capture starts straight
 * from the image form's callback, or 200 ms after the card's callback through captureLater. The
 * two card factories are shared by all pages and read during construction, so they have to be set
 * before a page is made.
 */
#include "pages/workpage/report/page/qal_infrared_info_page.h"

#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/painter/qal_image_infrared_form_widget.h"
#include "devices/imager/painter/qal_video_infrared_form_widget.h"
#include "pdf/capture/qal_pdf_capture_page.h"
#include "pages/workpage/report/card/qal_image_infrared_card.h"
#include "pages/workpage/report/page/qal_image_infrared_v1_table_page.h"
#include "pages/workpage/report/style/qal_data_card_style.h"
#include "pages/workpage/report/style/qal_report_style.h"
#include "pages/workpage/report/style/qal_table_card_style.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_logger.h"
#include "utils/widget/qal_text.h"
#include "utils/qal_safe_file.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A static inside a function is built on first use, so the factories can be set whatever the order
// in which other source files initialise their statics.
QALInfraredInfoPage::CardFactory& infoFactory()
{
    static QALInfraredInfoPage::CardFactory f;
    return f;
}

QALInfraredInfoPage::CardFactory& infraredResultFactory()
{
    static QALInfraredInfoPage::CardFactory f;
    return f;
}

} // namespace

void QALInfraredInfoPage::setCardFactories(CardFactory info, CardFactory result)
{
    infoFactory() = std::move(info);
    infraredResultFactory() = std::move(result);
}

QALInfraredInfoPage::QALInfraredInfoPage(QALDataImageV1* record, int /*pageNumber*/, QWidget* parent)
    : QWidget(parent), m_record(record)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    const int body = QALReportStyle::kBodyWidth;
    // The shares add up to 99 percent and the stretch between the two columns takes the rest: a
    // body of 1000 px gives 440 and 550, with a gap of 10.
    const int leftWidth = body * 44 / 100, rightWidth = body * 55 / 100;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->setAlignment(Qt::AlignTop);

    auto* left = new QVBoxLayout;
    left->setSpacing(24);
    // Yields null when the factory is unset or there is no record; the titled card is still made
    // around it.
    auto make = [&](const CardFactory& f) { return (f && record) ? f(record) : nullptr; };
    // The titled cards of the other pages, with their room around the rows.
    left->addWidget(new QALDataCardStyle(make(infoFactory()), QStringLiteral("测试信息")));
    left->addWidget(new QALDataCardStyle(new QALImageV1InfraredTestData(record), QStringLiteral("测试数据")));
    left->addWidget(new QALDataCardStyle(make(infraredResultFactory()), QStringLiteral("结果分析")));
    left->addStretch(1);
    auto* leftBox = new QWidget;
    leftBox->setFixedWidth(leftWidth);
    leftBox->setLayout(left);
    row->addWidget(leftBox, 0, Qt::AlignTop);
    row->addStretch(1);

    const int formWidth = rightWidth - 2;
    // Without a record the video form is taken, with an empty path.
    if (record && record->dataFileType == QALDataFileType::image) {
        auto* form = new QALImageInfraredFormWidget(record->getInfraredPhoto(), record, [this] { captureToFile(); });
        form->setFixedSize(formWidth, form->heightForWidth(formWidth));
        m_form = form;
    } else {
        m_form = new QALVideoInfraredFormWidget(record ? record->getInfraredVideo() : QString(), record, formWidth);
    }
    m_card = new QALImageInfraredCard(m_form, record, [this] { captureLater(200); });
    m_card->setFixedWidth(rightWidth);
    row->addWidget(m_card, 0, Qt::AlignTop);
    column->addLayout(row);

    // The comparison table in the table card the other pages' tables sit in.
    const int tableWidth = body - 2 * QALCardFrame::kShadow;
    // The card's shadow is taken off once for each side, so that table and shadow together keep to
    // the body's width.
    m_table = new QALImageInfraredV1TablePage(record, tableWidth);
    column->addWidget(new QALTableCardStyle(m_table, tableWidth));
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
    // The image form renders itself; a video form goes through the general widget capture.
    QImage image;
    if (auto* form = qobject_cast<QALImageInfraredFormWidget*>(m_form))
        image = form->capture();
    else
        image = QALCapturePage::captureArea(m_form);
    QString why;
    // The log gets the path and the reason, the toast only the short message. The -1 stands for
    // the default PNG quality.
    if (!QALSafeFile::saveImage(capturePath(), image, "PNG", -1, &why)) {
        QALLoggerManager::error(QStringLiteral("红外截图保存失败: ") + capturePath() + QStringLiteral(" ") + why);
        QALToastUtil::showText(QStringLiteral("红外截图保存失败"));
        return false;
    }
    return true;
}

void QALInfraredInfoPage::captureLater(int ms)
{
    // Calls are not merged: two within the delay lead to two captures, the later one replacing the
    // picture of the earlier.
    QTimer::singleShot(ms, this, [this] { captureToFile(); });
}
