/*
 * Builds the report page of one record as two columns: test information, test data and results on
 * the left, the picture and the charts on the right. Both page classes call the same buildLayout
 * and differ in the record type and the `v0` flag they pass. Frames and several of the inner cards
 * come from the hooks; where one is not set, a simple frame or an empty named slot takes its
 * place. The hooks are used while a page is being built, so they must be set before that.
 */
#include "pages/workpage/report/page/qal_acoustics_info_page.h"

#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "pages/workpage/report/card/qal_acoustics_imager_card.h"
#include "pages/workpage/report/card/qal_acoustics_imager_card_v0.h"
#include "pages/workpage/report/card/qal_report_base_info_card.h"
#include "utils/qal_logger.h"
#include "utils/qal_tr.h"
#include "utils/widget/qal_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// A plain stand-in frame used until the report's card frames are hooked in:
// white, 1 px #E5E5E5 border, radius 8; titled ones with a 56 px grey bar.
class FallbackCard : public QWidget {
public:
    FallbackCard(QWidget* child, const QString& title) : m_title(title)
    {
        auto* column = new QVBoxLayout(this);
        // A titled card keeps 56 px free at the top for the bar that paintEvent draws, and the
        // inner layout adds 24 px above and below the child. Without a title the child fills the
        // whole frame.
        column->setContentsMargins(0, title.isEmpty() ? 0 : 56, 0, 0);
        column->setSpacing(0);
        m_inner = new QVBoxLayout;
        m_inner->setContentsMargins(0, title.isEmpty() ? 0 : 24, 0, title.isEmpty() ? 0 : 24);
        m_inner->addWidget(child);
        column->addLayout(m_inner);
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        if (!m_title.isEmpty()) {
            // The side margin is 3 % of the width, so it has to be set again at every resize: 500
            // px give 15 px. paintEvent uses the same formula, which keeps the title in line with
            // the content.
            const int inset = int(width() * 0.03);
            const QMargins m = m_inner->contentsMargins();
            m_inner->setContentsMargins(inset, m.top(), inset, m.bottom());
        }
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        // Moved in by half a pixel so that the 1 px border falls on whole pixels and stays sharp
        // with antialiasing.
        outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(outline, Qt::white);
        if (!m_title.isEmpty()) {
            // The clip gives the grey bar the rounded upper corners of the frame. It is lifted
            // again before the border is drawn, as it would cut off the outer half of the line.
            p.save();
            p.setClipPath(outline);
            p.fillRect(QRect(0, 0, width(), 56), QColor(0xF5, 0xF5, 0xF5));
            p.restore();
            QFont f;
            f.setPixelSize(18);
            f.setWeight(QFont::Medium);
            p.setFont(f);
            p.setPen(QColor(0x33, 0x33, 0x33));
            const int inset = int(width() * 0.03);
            const QString title = qalTr(m_title);
            // A long title is shortened to the space between the margins, 470 px for a card of
            // 500. The full text goes to the tooltip helper along with whether it was shortened.
            const QString shown = QFontMetrics(f).elidedText(title, Qt::ElideRight, width() - 2 * inset);
            p.drawText(QRect(inset, 0, width() - 2 * inset, 56), Qt::AlignLeft | Qt::AlignVCenter, shown);
            qalSetElidedToolTip(this, title, shown != title);
        }
        // The border comes last, otherwise the white fill and the bar would cover part of it.
        p.setPen(QColor(0xE5, 0xE5, 0xE5));
        p.drawPath(outline);
    }

private:
    QString m_title;
    QVBoxLayout* m_inner = nullptr;
};

QWidget* emptySlot(const char* name)
{
    auto* slot = new QWidget;
    // The object name lets other code find the slot in the widget tree.
    slot->setObjectName(QString::fromLatin1(name));
    slot->setMinimumHeight(20);
    return slot;
}

QWidget* fromFactory(const QALAcousticsInfoPage::CardFactory& f, QALBaseData* r, bool v0, const char* slotName)
{
    // An unset factory and a factory that returns null both end in the empty slot, so the result
    // can go straight into a layout.
    QWidget* card = f ? f(r, v0) : nullptr;
    return card ? card : emptySlot(slotName);
}

} // namespace

QALAcousticsInfoPage::Hooks& QALAcousticsInfoPage::hooks()
{
    static Hooks h;
    return h;
}

// Replaces the whole set at once; pages that already exist keep their cards.
void QALAcousticsInfoPage::setHooks(Hooks h) { hooks() = std::move(h); }

void QALAcousticsInfoPage::buildLayout(QWidget* page, QALBaseData* record, bool v0, QWidget** leftOut,
                                       QWidget** rightOut)
{
    const Hooks& h = hooks();
    const auto titled = [&](QWidget* child, const QString& title) -> QWidget* {
        return h.dataCard ? h.dataCard(child, title) : new FallbackCard(child, title);
    };
    const auto plain = [&](QWidget* child) -> QWidget* {
        return h.tableCard ? h.tableCard(child) : new FallbackCard(child, QString());
    };

    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    auto* left = new QWidget;
    auto* right = new QWidget;
    auto* leftColumn = new QVBoxLayout(left);
    auto* rightColumn = new QVBoxLayout(right);
    for (QVBoxLayout* c : {leftColumn, rightColumn}) {
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(24);
    }

    // The casts are not checked at run time: `v0` must match the real class of the record. The two
    // constructors below pass matching pairs.
    QWidget* info = v0 ? static_cast<QWidget*>(new QALReportBaseInfoCardV0(static_cast<QALDataImageV0*>(record), 40, 20))
                       : static_cast<QWidget*>(new QALReportBaseInfoCard(static_cast<QALDataImageV1*>(record), 40, 20));
    leftColumn->addWidget(titled(info, QStringLiteral("测试信息")));
    leftColumn->addWidget(titled(fromFactory(h.testData, record, v0, kTestDataSlot), QStringLiteral("测试数据")));
    leftColumn->addWidget(titled(fromFactory(h.result, record, v0, kResultSlot), QStringLiteral("结果分析")));
    // The stretch takes the spare height, so the cards stay together at the top.
    leftColumn->addStretch(1);

    QWidget* picture = v0 ? static_cast<QWidget*>(new QALAcousticsImagerCardV0(static_cast<QALDataImageV0*>(record), 36, 48))
                          : static_cast<QWidget*>(new QALAcousticsImagerCard(static_cast<QALDataImageV1*>(record), 36, 48));
    rightColumn->addWidget(plain(picture));
    // The plain frame adds no margin of its own around its child, so this wrapper provides the 20
    // px around the charts.
    auto* charts = new QWidget;
    auto* chartsInset = new QVBoxLayout(charts);
    chartsInset->setContentsMargins(20, 20, 20, 20);
    chartsInset->addWidget(fromFactory(h.chartList, record, v0, kChartListSlot));
    rightColumn->addWidget(plain(charts));
    rightColumn->addStretch(1);

    // The factors share what the 20 px gap leaves: a page of 1020 px gives 450 and 550. The
    // `Ignored` policy set below keeps a card with a wide size hint from shifting this ratio.
    row->addWidget(left, 45, Qt::AlignTop);
    row->addWidget(right, 55, Qt::AlignTop);
    // Both columns are laid out at the top; their widths follow 45 : 55.
    left->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    right->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    *leftOut = left;
    *rightOut = right;
}

QALAcousticsInfoPage::QALAcousticsInfoPage(QALDataImageV1* record, int pageNumber, QWidget* parent)
    : QWidget(parent), m_record(record), m_pageNumber(pageNumber)
{
    QALLoggerManager::trace(QStringLiteral("构建声学信息页 第%1页").arg(pageNumber));
    buildLayout(this, record, false, &m_left, &m_right);
}

QALAcousticsInfoPage::~QALAcousticsInfoPage() = default;

QALAcousticsInfoPageV0::QALAcousticsInfoPageV0(QALDataImageV0* record, int pageNumber, QWidget* parent)
    : QWidget(parent), m_record(record), m_pageNumber(pageNumber)
{
    QALLoggerManager::trace(QStringLiteral("构建声学信息页 第%1页").arg(pageNumber));
    // This class shares the static builder, not a base page; `true` selects the first-generation
    // cards and is passed on to the factories.
    QALAcousticsInfoPage::buildLayout(this, record, true, &m_left, &m_right);
}

QALAcousticsInfoPageV0::~QALAcousticsInfoPageV0() = default;
