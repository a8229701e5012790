/*
 * Builds the valve part of a report: a card with name, time and location, a card with the test
 * data, and a column of pictures. Widths are fixed at construction, with 30 % of a row for the
 * label and 70 % for the control. Commits write into the record, and watches bring changes of the
 * record or of the pressure unit back to the display. The pressure is stored in kPa and converted
 * on the way in and out. Each picture tile reads its file in the background and repaints when the
 * answer arrives.
 */
#include "pages/workpage/report/card/qal_report_valve_card.h"

#include "cfg/qal_config.h"
#include "cfg/qal_scenario_type_convert.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_tr.h"
#include "utils/qal_translation_store.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_input_box.h"
#include "utils/widget/qal_row_input_num_box.h"
#include "utils/widget/qal_text.h"
#include "utils/picture/qal_picture_reader.h"

#include <QDateTime>
#include <QLocale>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QValidator>
#include <QVBoxLayout>

namespace {

// One check shared by the valve cards, empty until setShowNameCheck is called; while it is empty,
// names are not compared with others.
QALReportValveCard::NameCheck& nameCheck()
{
    static QALReportValveCard::NameCheck check;
    return check;
}

// Refuses the characters a file name cannot hold, as they are typed.
class NameFilter : public QValidator {
public:
    using QValidator::QValidator;
    // The text is corrected in place before the answer, so there is nothing left to refuse and the
    // rest of a paste survives.
    State validate(QString& input, int&) const override
    {
        fixup(input);
        return Acceptable;
    }
    void fixup(QString& input) const override
    {
        static const QString refused = QStringLiteral(" /\\:*?\"<>|");
        QString out;
        for (QChar c : input)
            if (!refused.contains(c))
                out += c;
        // Cut after the filtering, so dropped characters do not use up the limit.
        input = out.left(QALReportValveCard::nameTypedMax);
    }
};

// The labels and values of the report's other cards: 16 px, #333333.
QALTextStyle rowStyle()
{
    return QALTextStyle{16, 400, QALColors::text, 1.25};
}

QALText* label(const QString& text, int maxLines = 2)
{
    return new QALText(text, true, rowStyle(), Qt::AlignLeft | Qt::AlignVCenter, maxLines);
}

// `width` is that of the whole row, not of the control. At 500 the label takes 138 and the gap 12,
// so a control of 350 starts at 150 and ends at the row's edge.
QWidget* labelled(const QString& text, QWidget* control, int width, int maxLines = 2)
{
    auto* row = new QWidget;
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    auto* l = label(text, maxLines);
    // The label's share keeps 12 px before the value, as on the other cards.
    l->setFixedWidth(int(width * 0.3) - 12);
    lay->addWidget(l);
    lay->addSpacing(12);
    lay->addWidget(control);
    return row;
}

// A read-only value in a grey box.
QALText* greyValue(const QString& text, int width, int height)
{
    auto* t = new QALText(text, true, rowStyle(), Qt::AlignLeft | Qt::AlignVCenter, 1);
    t->setFixedSize(width, height);
    // A plain widget paints its palette's Window colour only with this switched on; without it the
    // grey set below would not show.
    t->setAutoFillBackground(true);
    QPalette pal = t->palette();
    pal.setColor(QPalette::Window, QColor(0xF7, 0xF7, 0xF7));
    t->setPalette(pal);
    // Lies inside the fixed size, so the text has 24 px less than `width`.
    t->setContentsMargins(12, 0, 12, 0);
    return t;
}

QString uiLanguageCode()
{
    const auto locale = QALTranslationStore::instance().currentLocale();
    return locale ? locale->languageCode : QStringLiteral("zh");
}

// A picture scaled into its tile, or a placeholder when it cannot be read.
class PictureTile : public QWidget {
public:
    PictureTile(const QString& path, int height) : m_path(path)
    {
        setFixedHeight(height);
        // Pictures of the user's archive can be large: read near the tile
        // size, header and pixels off the window's thread.
        m_pending = true;
        // The tile's width is not known yet, so the bound is derived from its height: a height of
        // 200 asks for at most 800x400. The read is not repeated on resize; painting scales the
        // result.
        QALPictureReader::readWithinLater(path, QSize(4 * height, 2 * height), QALPictureBudget::tile(), this,
                                          [this](const QImage& image, const QString&) {
                                              m_image = image;
                                              m_pending = false;
                                              update();
                                          });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.fillRect(rect(), QColor(0xF5, 0xF5, 0xF5));
        // Only the grey ground is shown during the read, so the missing-picture text does not
        // flash up first.
        if (m_pending)
            return;
        if (m_image.isNull()) {
            p.setPen(QColor(0x99, 0x99, 0x99));
            p.drawText(rect(), Qt::AlignCenter, qalTr(QStringLiteral("图片缺失")));
            return;
        }
        // The largest size with the same proportions, centred: a 400x200 picture in a 600x100 tile
        // is drawn 200x100 at x = 200.
        const QSize s = m_image.size().scaled(size(), Qt::KeepAspectRatio);
        p.drawImage(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), m_image);
    }

private:
    QString m_path;
    QImage m_image;
    bool m_pending = false;
};

} // namespace

// Takes effect for existing cards as well, because the check is looked up at each commit.
void QALReportValveCard::setShowNameCheck(NameCheck check) { nameCheck() = std::move(check); }

QString QALReportValveCard::formatTime(const QString& dateTime)
{
    // Both known forms are tried; a text that fits neither is returned as it is, so a stored value
    // is not hidden.
    QDateTime t = QDateTime::fromString(dateTime, Qt::ISODate);
    if (!t.isValid())
        t = QDateTime::fromString(dateTime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The program's language, not the system's locale Qt 5 would take.
    return t.isValid() ? QLocale().toString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss")) : dateTime;
}

QALReportValveCard::QALReportValveCard(QALDataImageV1* record, int width, int height, int gap, QWidget* parent)
    : QWidget(parent), m_record(record)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(gap);
    const int controlWidth = int(width * 0.7);

    QALInputBox::Options name;
    name.width = controlWidth;
    name.height = height;
    // Two limits apply: the box accepts nameTypedMax characters, but the record receives no more
    // than nameMax.
    name.maxLength = nameTypedMax;
    name.text = record ? record->showName() : QString();
    name.inputFormatter = new NameFilter;
    name.onSubmitted = [this](const QString& typed) {
        if (!m_record)
            return;
        // Cut before the checks, so they judge the very name that would be stored.
        const QString value = typed.left(nameMax);
        QString problem = value.trimmed().isEmpty() ? QStringLiteral("请输入") : QString();
        // An unchanged name is not checked, as it would meet itself among the names in use.
        if (problem.isEmpty() && value != m_record->showName() && nameCheck())
            problem = nameCheck()(m_record, value);
        if (!problem.isEmpty()) {
            // The name becomes the archive's file name: keep the valid one.
            QALToastUtil::showText(problem);
            m_name->setText(m_record->showName());
            return;
        }
        m_record->showName.set(value);
        // The box may hold more than was stored, so it is set to the shortened name.
        m_name->setText(value);
    };
    m_name = new QALInputBox(name);
    column->addWidget(labelled(QStringLiteral("文件名称"), m_name, width));

    // timeText() reads m_record, which the initialiser list has already set.
    m_time = greyValue(timeText(), controlWidth, height);
    // The time is data, not a source text to be translated.
    m_time->setTranslate(false);
    column->addWidget(labelled(QStringLiteral("测试时间"), m_time, width));
    if (record)
        record->dateTime.watch(this, [this](const QString&) { m_time->setText(timeText()); });

    QALInputBox::Options location;
    location.width = controlWidth;
    location.height = height;
    location.maxLength = locationMax;
    location.text = record ? record->valveLocation() : QString();
    location.onSubmitted = [this](const QString& typed) {
        // Repeats the box's limit, so the stored text stays within it whatever the box hands over.
        if (m_record)
            m_record->valveLocation.set(typed.left(locationMax));
    };
    m_location = new QALInputBox(location);
    column->addWidget(labelled(QStringLiteral("位置说明"), m_location, width));
}

// Empty both when the card was built without a record and once the record has been destroyed.
QString QALReportValveCard::timeText() const { return m_record ? formatTime(m_record->dateTime()) : QString(); }

int QALImageV1ValveTestData::valveNoLimit(const QString& code)
{
    // Compares the bare language code; any other code gets 30.
    return (code == QLatin1String("zh") || code == QLatin1String("ja") || code == QLatin1String("ko")) ? 15 : 30;
}

QALImageV1ValveTestData::QALImageV1ValveTestData(QALDataImageV1* record, int width, int height, int gap,
                                                 QWidget* parent)
    : QWidget(parent), m_record(record)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, gap, 0, 0);
    column->setSpacing(gap);
    const int controlWidth = int(width * 0.7);

    // Captured by value in the callback below, so the box and the stored text share one limit even
    // if the language changes later.
    const int limit = valveNoLimit(uiLanguageCode());
    QALInputBox::Options no;
    no.width = controlWidth;
    no.height = height;
    no.maxLength = limit;
    no.text = record ? record->valveNo() : QString();
    no.onSubmitted = [this, limit](const QString& typed) {
        if (m_record)
            m_record->valveNo.set(typed.left(limit));
    };
    m_no = new QALInputBox(no);
    // Up to four lines for this label instead of the usual two.
    column->addWidget(labelled(QStringLiteral("阀门编号"), m_no, width, 4));

    auto* pressureRow = new QWidget;
    auto* lay = new QHBoxLayout(pressureRow);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0); // the three parts fill the row exactly
    // The shares 0.3, 0.55 and 0.15 add up to the row: at a width of 600 they are 180, 330 and 90.
    m_pressure = new QALRowInputNumBox(
        QStringLiteral("压力"), width * 0.3, height, width * 0.55, std::nullopt,
        [this](QALRowInputNumBox::Number typed) {
            if (!m_record)
                return;
            // An emptied field keeps the pressure it had.
            if (typed) {
                // Read at commit time, so the number is taken in the unit now configured, then
                // converted to kPa for the record.
                const auto unit = QALConfig::gasPressureUnit()();
                m_record->valvePressure.set(
                    QALScenarioTypeConvert::multipleConvert(unit, QALLeakQPressureUnitType::kpa, *typed));
            }
            // Runs for an emptied field too, which puts the stored pressure back on display.
            showPressure();
        },
        Qt::AlignLeft | Qt::AlignVCenter, true, 1);
    m_pressure->setReportEveryCommit(true);
    // Left empty here; showPressure fills in the unit together with the number.
    m_unit = greyValue(QString(), int(width * 0.15), height);
    lay->addWidget(m_pressure);
    lay->addStretch(1);
    lay->addWidget(m_unit);
    column->addWidget(pressureRow);
    // Only possible now that both m_pressure and m_unit exist, as it writes to both.
    showPressure();
    // A new unit changes only the display; the record keeps its value in kPa.
    QALConfig::gasPressureUnit().watch(this, [this](const auto&) { showPressure(); });
    if (record)
        record->valvePressure.watch(this, [this](double) { showPressure(); });

    // These results are read once and not watched, so later changes of the record do not reach
    // them. Without a record the rows are left out.
    if (record) {
        column->addWidget(labelled(QStringLiteral("阀门类型"), greyValue(qalLabel(record->valveType), controlWidth, height), width));
        column->addWidget(labelled(QStringLiteral("介质"), greyValue(qalLabel(record->valveMediumIndex), controlWidth, height), width));
        column->addWidget(labelled(QStringLiteral("结果"), greyValue(qalLabel(record->valveTestResultType), controlWidth, height), width));
    }
}

void QALImageV1ValveTestData::showPressure()
{
    // With no record, or after it is gone, the number and the unit stay as they were.
    if (!m_record)
        return;
    // The same unit is used for converting and for the caption, so the two cannot disagree.
    const auto unit = QALConfig::gasPressureUnit()();
    m_pressure->setValue(
        QALScenarioTypeConvert::multipleConvert(QALLeakQPressureUnitType::kpa, unit, m_record->valvePressure()));
    m_unit->setText(qalLabel(unit));
}

QString QALImageV1ValveTestData::pressureUnitText() const { return m_unit->text(); }

QString QALImageV1ValveTestData::rowText(const QString& source) const
{
    // The rows are the direct children of this widget. One matches when it holds exactly two
    // texts, the label first, an order that labelled() sets by adding the label before the value.
    for (auto* row : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const auto texts = row->findChildren<QALText*>();
        // Compared by source text, so a row is found in whatever language it is shown. The result
        // is the value as displayed, or an empty string when no row matches.
        if (texts.size() == 2 && texts[0]->sourceText() == source)
            return texts[1]->text();
    }
    return {};
}

QStringList QALImageValveCard::picturePaths(const QALDataImageV1& record)
{
    // Listed without testing that the file exists, so a missing valve picture still gets its tile,
    // with the placeholder text.
    QStringList paths{record.getValveImagePath()};
    // Up to two of the four possible marks follow, in number order. If mark1 is absent and the
    // others exist, mark2 and mark3 are taken and mark4 is left out.
    for (int n = 1; n <= 4 && paths.size() < 3; ++n) {
        const QString mark = QALBaseData::joinPath(record.dataDir, QStringLiteral("mark/mark%1.jpg").arg(n));
        if (QFileInfo::exists(mark))
            paths << mark;
    }
    return paths;
}

QALImageValveCard::QALImageValveCard(QALDataImageV1* record, int padding, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(20);
    // The record is used only here, to collect the paths; it is not kept. Without one the column
    // has no tiles.
    if (record)
        m_paths = picturePaths(*record);
    // Each tile starts its own read when it is made, so the pictures may appear in any order while
    // their places stay fixed.
    for (const QString& path : m_paths)
        column->addWidget(new PictureTile(path, tileHeight));
}
