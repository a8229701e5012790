/*
 * Builds the test information card for both record generations as a column of labelled text boxes
 * and a time row. The boxes start with the record's values, and their commits write back into its
 * observable fields, the name only after the checks in commitShowName. Subscriptions carry changes
 * of the record the other way, into the rows. Both cards use the same provider of other names and
 * the same label layout, which runs again on each resize.
 */
#include "pages/workpage/report/card/qal_report_base_info_card.h"

#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "pages/workpage/report/card/qal_report_card_logic.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_tr.h"
#include "utils/widget/qal_input_box.h"
#include "widget/qal_label_rows.h"

#include <QFileInfo>
#include <QVBoxLayout>

namespace {

// One provider for the cards of both generations, made on first use and empty until it is set. It
// is returned by reference so that the setter can assign to it.
QALReportBaseInfoCard::OtherNames& otherNames()
{
    static QALReportBaseInfoCard::OtherNames provider;
    return provider;
}

QALInputBox* inputBox(double height, int maxLength, const QString& text, std::function<void(const QString&)> commit,
                      QValidator* filter = nullptr)
{
    QALInputBox::Options o;
    o.height = height;
    o.text = text;
    o.maxLength = maxLength;
    o.expand = true;
    o.onSubmitted = std::move(commit);
    o.inputFormatter = filter;
    return new QALInputBox(o);
}

void addRow(QVBoxLayout* column, const QString& label, QWidget* value, int gap)
{
    // The column's own spacing is 0, so the gap is added here, and only between rows; the first
    // row sits at the top edge.
    if (column->count() > 0)
        column->addSpacing(gap);
    column->addWidget(new QALRowLabelButton(label, 1, 160, Qt::AlignVCenter, value, true));
}

QALTextRowLine* makeTimeRow(const QString& dateTime)
{
    return new QALTextRowLine(QStringLiteral("测试时间"), 1, 160, 0, qal_card::testTimeText(dateTime), true);
}

// Writes only a changed text, so leaving a box untouched does not mark the
// record modified.
void store(Observable<QString>& field, const QString& text) { field.set(text); }

// The folder that a new name is checked against for existing files: "/data/a.qdat" gives "/data".
QString archiveFolder(const QString& originalPath) { return QFileInfo(originalPath).absolutePath(); }

} // namespace

namespace qal_card {

bool commitShowName(Observable<QString>& showName, QALInputBox* box, const QString& name, const QString& folder,
                    const QString& extension, const QStringList& others)
{
    // An empty answer means the name may be used, which includes the name the record already has.
    const QString problem = showNameProblem(name, showName(), others, folder, extension);
    if (!problem.isEmpty()) {
        // The problem comes as a source text, so it is translated here. The record is left alone,
        // and a box, if given, returns to the record's name so the two do not differ.
        QALToastUtil::showText(qalTr(problem));
        if (box)
            box->setText(showName());
        return false;
    }
    showName.set(name);
    return true;
}

void layoutInfoRows(QWidget* card)
{
    // 30 % of the card less 12 px: a card of 500 gives 138. Below 40 px the result would turn
    // negative, hence the floor of 0.
    const int labelWidth = std::max(0, int(card->width() * 0.3) - 12);
    // The search goes through the whole child tree, so rows nested deeper in the card are resized
    // too.
    for (QALRowLabelButton* row : card->findChildren<QALRowLabelButton*>())
        row->labelText()->setFixedWidth(labelWidth);
    for (QALTextRowLine* row : card->findChildren<QALTextRowLine*>())
        if (row->labelText())
            row->labelText()->setFixedWidth(labelWidth);
}

} // namespace qal_card

// Cards ask for the provider at commit time, so a new one also takes effect for cards already
// built.
void QALReportBaseInfoCard::setOtherNamesProvider(OtherNames provider) { otherNames() = std::move(provider); }

QALReportBaseInfoCard::QALReportBaseInfoCard(QALDataImageV1* record, double rowHeight, double rowGap, QWidget* parent)
    : QWidget(parent), m_record(record)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Without a record the column stays empty and the box pointers stay null, which users of the
    // accessors must expect.
    if (!record)
        return;
    // Taken once for the three asset texts; a later change of language does not alter the limit of
    // a card already built.
    const int limit = qal_card::assetTextLimit(qal_card::uiLanguageCode());
    m_name = inputBox(rowHeight, qal_card::kShowNameMax, record->showName(), [this](const QString& text) {
        // The QPointer turns null when the record is destroyed, which may happen while the card
        // still stands.
        if (!m_record)
            return;
        // Fetched at each commit, so names added or changed since the card was built count as
        // well.
        QStringList others = otherNames() ? otherNames()() : QStringList{};
        // The provider may list this record too. Entries equal to its present name are dropped:
        // {A, B, A} leaves {B} while the record is called A.
        others.removeAll(m_record->showName());
        qal_card::commitShowName(m_record->showName, m_name, text, archiveFolder(m_record->originalPath),
                                 QStringLiteral(".qdat"), others);
    }, new qal_card::QALShowNameFilter);
    addRow(column, QStringLiteral("文件名称"), m_name, int(rowGap));
    m_time = makeTimeRow(record->dateTime());
    column->addSpacing(int(rowGap));
    column->addWidget(m_time);
    m_assetName = inputBox(rowHeight, limit, record->assertName(), [this](const QString& t) {
        if (m_record)
            store(m_record->assertName, t);
    });
    addRow(column, QStringLiteral("资产名称"), m_assetName, int(rowGap));
    m_assetId = inputBox(rowHeight, limit, record->assertId(), [this](const QString& t) {
        if (m_record)
            store(m_record->assertId, t);
    });
    addRow(column, QStringLiteral("资产ID"), m_assetId, int(rowGap));
    m_weather = inputBox(rowHeight, limit, record->weather(), [this](const QString& t) {
        if (m_record)
            store(m_record->weather, t);
    });
    addRow(column, QStringLiteral("天气说明"), m_weather, int(rowGap));
    // The callbacks use this card's members, so the subscriptions are held by the card itself.
    m_watch.push_back(record->dateTime.watch([this](const QString& t) { m_time->setValue(qal_card::testTimeText(t)); }));
    m_watch.push_back(record->showName.watch([this](const QString& t) {
        // A name committed in this box comes back through this callback; the text is then already
        // equal and is not set a second time.
        if (m_name->text() != t)
            m_name->setText(t);
    }));
}

QALReportBaseInfoCard::~QALReportBaseInfoCard() = default;

void QALReportBaseInfoCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The labels take a share of the width, so they must be set again whenever it changes.
    qal_card::layoutInfoRows(this);
}

QALReportBaseInfoCardV0::QALReportBaseInfoCardV0(QALDataImageV0* record, double rowHeight, double rowGap,
                                                 QWidget* parent)
    : QWidget(parent), m_record(record)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // As in the other card: no record, no rows, and the pointers stay null.
    if (!record)
        return;
    m_name = inputBox(rowHeight, qal_card::kShowNameMax, record->showName(), [this](const QString& text) {
        if (!m_record)
            return;
        QStringList others = QALReportBaseInfoCard::OtherNames(otherNames()) ? otherNames()() : QStringList{};
        others.removeAll(m_record->showName());
        // First-generation names are written into the application's own
        // info.json, not used as file names; only the name rules apply.
        qal_card::commitShowName(m_record->showName, m_name, text, QString(), QString(), others);
    }, new qal_card::QALShowNameFilter);
    addRow(column, QStringLiteral("文件名称"), m_name, int(rowGap));
    m_time = makeTimeRow(record->dateTime());
    column->addSpacing(int(rowGap));
    column->addWidget(m_time);
    // A fixed limit of 100 characters, independent of the language, unlike the asset texts of the
    // other card.
    m_faultSite = inputBox(rowHeight, 100, record->faultSite(), [this](const QString& t) {
        if (m_record)
            store(m_record->faultSite, t);
    });
    addRow(column, QStringLiteral("故障点位置"), m_faultSite, int(rowGap));
    m_watch.push_back(record->dateTime.watch([this](const QString& t) { m_time->setValue(qal_card::testTimeText(t)); }));
}

QALReportBaseInfoCardV0::~QALReportBaseInfoCardV0() = default;

void QALReportBaseInfoCardV0::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    qal_card::layoutInfoRows(this);
}
