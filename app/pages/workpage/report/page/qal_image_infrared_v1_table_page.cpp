/*
 * Builds a four-column grid comparing temperatures, one row per infrared item below a header row,
 * and keeps it in step with the record. Choosing or typing a temperature writes text into the
 * item; the watch on that field calls scheduleRebuild, which queues a rebuildNow for the next turn
 * of the event loop, and that discards the cells and makes new ones. The stored text is either a
 * source name or a plain number in Celsius, so the display unit matters only where text is shown
 * or a typed number is converted. Without a record the grid has just its header row.
 */
#include "pages/workpage/report/page/qal_image_infrared_v1_table_page.h"

#include "cfg/qal_config.h"
#include "cfg/qal_scenario_type_convert.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "utils/qal_json.h"
#include "utils/widget/qal_input_box.h"
#include "utils/widget/qal_select_scroll_edit_box.h"
#include "utils/widget/qal_text.h"

#include <QGridLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The first match wins. An empty result means that no source has this name, which is how initStr
// tells a name from a typed number. A match may still carry NaN, so a found name is no proof of a
// reading.
std::optional<double> sourceValue(const QALImageInfraredV1TablePage::SourceMap& sources, const QString& text)
{
    for (const auto& [name, t] : sources)
        if (name == text)
            return t;
    return std::nullopt;
}

// A spot's temperature text may read as a non-finite number: never a value.
std::optional<double> finite(std::optional<double> v)
{
    return (v && std::isfinite(*v)) ? v : std::nullopt;
}

// Order, names and values must all agree. Two NaN values count as equal here because NaN == NaN is
// false: a source without a reading would otherwise look changed at each check and rebuild the
// table for nothing.
bool sameSources(const QALImageInfraredV1TablePage::SourceMap& a, const QALImageInfraredV1TablePage::SourceMap& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.first == y.first
               && (x.second == y.second || (std::isnan(x.second) && std::isnan(y.second)));
    });
}

// The layout makes the box the parent of `content`, so rebuildNow need only delete the box. The
// opaque fill covers the page's grey background, which stays visible just in the gaps between
// cells.
QWidget* cell(QWidget* content, const QColor& fill, int height)
{
    auto* box = new QWidget;
    box->setAutoFillBackground(true);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Window, fill);
    box->setPalette(pal);
    box->setFixedHeight(height);
    auto* lay = new QHBoxLayout(box);
    lay->setContentsMargins(8, 4, 8, 4);
    lay->addWidget(content);
    return box;
}

} // namespace

QALImageInfraredV1TablePage::QALImageInfraredV1TablePage(QALDataImageV1* record, int tableWidth, int rowHeight,
                                                         QWidget* parent)
    : QWidget(parent), m_record(record), m_width(tableWidth), m_rowHeight(rowHeight)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xE5, 0xE5, 0xE5)); // the 1 px grid lines
    setPalette(pal);
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(1, 1, 1, 1);
    m_grid->setSpacing(1);
    setFixedWidth(tableWidth);
    if (record) {
        auto& ir = record->infraredData;
        auto again = [this](const auto&) { scheduleRebuild(); };
        ir.itemList.watch(this, again);
        ir.spList.watch(this, again);
        ir.areaList.watch(this, again);
        ir.showGlobalMaxMin.watch(this, again);
        // Temperatures taken anew in place (a video's other second): rebuilt
        // only when a source reads otherwise, so a remark being typed stays.
        ir.temperatureSerial.watch(this, [this](const auto&) {
            if (m_record && !sameSources(m_record->infraredData.sourceMap(), m_shown))
                scheduleRebuild();
        });
        for (const auto& item : ir.itemList()) {
            item->targetTemperature.watch(this, again);
            item->temperature.watch(this, again);
        }
    }
    // Cell texts hold numbers already converted to the unit, so a new unit needs new cells.
    QALConfig::temperatureUnit().watch(this, [this](const auto&) { scheduleRebuild(); });
    rebuildNow();
}

QString QALImageInfraredV1TablePage::initStr(const SourceMap& sources, const QString& text,
                                             QALScenarioIRTempUnitType unit)
{
    // The name is tried before the number, so a source whose name reads as a number is shown as
    // that source. With a source "A" the text "A" gives the name, a space and its reading; "36.5"
    // gives the converted number alone; text that is neither comes back as it is.
    if (text.isEmpty())
        return text;
    if (const auto t = sourceValue(sources, text))
        return text + QLatin1Char(' ') + QALScenarioTypeConvert::displayTemper(unit, *t);
    if (const auto v = finite(qalParseStrictDouble(text)))
        return QALScenarioTypeConvert::displayTemper(unit, *v);
    return text;
}

QString QALImageInfraredV1TablePage::diffTemp(const SourceMap& sources, const QString& target,
                                              const QString& temperature, QALScenarioIRTempUnitType unit)
{
    return QALDataInfraredImageV1::riseText(sources, target, temperature, unit);
}

QString QALImageInfraredV1TablePage::typedText(std::optional<double> typed, QALScenarioIRTempUnitType unit)
{
    // No number, or one that is not finite, gives an empty string, which clears the item's field.
    // Storing one fixed unit means a later change of display unit leaves the stored number alone.
    if (!typed || !std::isfinite(*typed))
        return {};
    return qalDoubleText(QALScenarioTypeConvert::temp2c(unit, *typed));
}

void QALImageInfraredV1TablePage::scheduleRebuild()
{
    // Deferred: a cell's own callback may have started the change.
    if (m_pending)
        return;
    // The flag merges several changes in one turn into one rebuild. A direct rebuildNow clears it,
    // so the timer still queued then finds nothing to do.
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_pending)
            rebuildNow();
    });
}

void QALImageInfraredV1TablePage::rebuildNow()
{
    m_pending = false;
    while (QLayoutItem* it = m_grid->takeAt(0)) {
        // takeAt only detaches the layout item, so item and widget are both released here. The
        // widget goes by deleteLater because one of its own handlers may still be running.
        if (QWidget* w = it->widget())
            w->deleteLater();
        delete it;
    }
    const QColor header(0xF5, 0xF5, 0xF5), white(Qt::white);
    const QStringList titles{QStringLiteral("目标温度"), QStringLiteral("温度"), QStringLiteral("温升"),
                             QStringLiteral("备注")};
    for (int c = 0; c < titles.size(); ++c) {
        auto* t = new QALText(titles[c], true, QALText::textStyle16w400(), Qt::AlignLeft | Qt::AlignVCenter, 2);
        m_grid->addWidget(cell(t, header, m_rowHeight), 0, c);
    }
    if (!m_record)
        return;
    auto& ir = m_record->infraredData;
    const auto unit = QALConfig::temperatureUnit()();
    const SourceMap sources = ir.sourceMap();
    m_shown = sources;
    // Both lists keep the order of `sources`: the index picked in `choices` selects the bare name
    // in `names`, and the name is what gets stored, not the text with its reading.
    QStringList names, choices;
    for (const auto& [name, t] : sources) {
        names << name;
        choices << initStr(sources, name, unit);
    }
    // The 16 px are the left and right margins of 8 px set in cell(): a table 800 px wide gives
    // 200 - 16 = 184 px.
    const double boxWidth = m_width / 4.0 - 16;
    int row = 1;
    for (const auto& item : ir.itemList()) {
        // Until a deferred rebuild has run, cells can outlive their item. The callbacks therefore
        // hold it weakly and do nothing once it is gone.
        std::weak_ptr<QALDataInfraredItem> weak = item;
        auto select = [&](Observable<QString> QALDataInfraredItem::*field) {
            auto* box = new QALSelectScrollEditBox(
                40, boxWidth, initStr(sources, (item.get()->*field)(), unit), choices,
                [weak, names, field](int i, const QString&) {
                    if (auto it = weak.lock(); it && i >= 0 && i < names.size())
                        (it.get()->*field).set(names[i]);
                },
                [weak, field](std::optional<double> typed) {
                    if (auto it = weak.lock())
                        (it.get()->*field).set(typedText(typed, QALConfig::temperatureUnit()()));
                });
            // The table is built anew when the unit changes.
            box->setInputUnit(qalTempUnitSymbol(unit));
            return box;
        };
        m_grid->addWidget(cell(select(&QALDataInfraredItem::targetTemperature), white, m_rowHeight), row, 0);
        m_grid->addWidget(cell(select(&QALDataInfraredItem::temperature), white, m_rowHeight), row, 1);
        auto* rise = new QALText(diffTemp(sources, item->targetTemperature(), item->temperature(), unit), false,
                                 QALText::textStyle16w400(), Qt::AlignLeft | Qt::AlignVCenter, 2);
        rise->setObjectName(QStringLiteral("rise"));
        m_grid->addWidget(cell(rise, white, m_rowHeight), row, 2);
        QALInputBox::Options opt;
        opt.width = boxWidth;
        opt.height = 40;
        opt.text = item->mark();
        opt.maxLength = remarkLength;
        opt.onSubmitted = [weak](const QString& text) {
            if (auto it = weak.lock())
                it->mark.set(text.left(remarkLength));
        };
        m_grid->addWidget(cell(new QALInputBox(opt), white, m_rowHeight), row, 3);
        ++row;
    }
    for (int c = 0; c < 4; ++c)
        m_grid->setColumnStretch(c, 1);
}

// The header is row 0, so the first item is in row 1. A position without a cell gives an empty
// string.
QString QALImageInfraredV1TablePage::cellText(int row, int column) const
{
    QLayoutItem* it = m_grid->itemAtPosition(row, column);
    if (!it || !it->widget())
        return {};
    if (auto* t = it->widget()->findChild<QALText*>())
        return t->text();
    if (auto* in = it->widget()->findChild<QALInputBox*>())
        return in->text();
    if (auto* s = it->widget()->findChild<QALSelectBoxBase*>())
        return s->currentItem();
    return {};
}
