/*
 * Turns a report model into PDF bytes, one template page after another. saveToPdf has drawPdf
 * build the whole document in memory and only then writes it to the target path. drawPdf walks the
 * template pages, and addPage picks the method that lays out each kind. Those methods look texts
 * up by key, pair them with labels by position and hand layout items to the Document, which calls
 * back for headers and footers. The footer logo, error text and kept pages are members that each
 * drawing resets, so one object serves one drawing at a time.
 */
#include "pdf/qal_pdf.h"

#include "data/qal_report_data.h"
#include "pdf/qal_word_keys.h"
#include "utils/qal_logger.h"
#include "utils/qal_safe_file.h"
#include "utils/qal_tr.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPdfWriter>

#include <stdexcept>

using namespace qalpdf;

namespace {

namespace key = qal_word_key;

// The gas summary ends with its totals row, which never stands alone on a
// page under the repeated head: it goes with the last two records.
constexpr int kGasKeptRows = 3;

// A row is 240 wide either way, 80 + 80 + 80 with a unit column and 80 + 160 without, so the three
// tables of a content page line up.
constexpr qreal kHalfTableCell = 80;
constexpr qreal kWideTableCell = 160;

// The exception ends in drawPdf, so one picture that exists but cannot be opened fails the whole
// export with this message.
QByteArray readFileOrThrow(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("无法读取文件 %1: %2").arg(path, f.errorString()).toStdString());
    return f.readAll();
}

TextStyle style(qreal size, qreal grey = 0, bool bold = false)
{
    return TextStyle{size, bold, QALPdf::getColor(grey)};
}

} // namespace

QALPdf::QALPdf(QalWordInfo wordInfo) : m_wordInfo(std::move(wordInfo)) {}

QALPdf::~QALPdf() = default;

// Maps 0 to black and 1 to white; 0.5 gives 127.5, rounded to 128, and levels outside the range
// are clamped.
QColor QALPdf::getColor(qreal level)
{
    const int v = qBound(0, qRound(level * 255), 255);
    return QColor(v, v, v);
}

// The configured report font leads and the others follow in their own order, without repeating it.
QStringList QALPdf::getTheme() const
{
    QStringList families{QALReportData::getReportFont()};
    for (const QString& f : QALReportData::allFontList())
        if (!families.contains(f))
            families << f;
    return families;
}

ItemPtr QALPdf::getHead() const
{
    return column({text(m_wordInfo.settings.header, style(10, 0.5))}, Qt::AlignRight);
}

// Depends on m_footerLogo, which drawPdf loads before it lays out pages; called before any
// drawing, this gives the footer without a logo.
ItemPtr QALPdf::getFooter(int pageNumber) const
{
    const ItemPtr number = text(QString::number(pageNumber), style(10));
    const ItemPtr footerText = text(m_wordInfo.settings.footer, style(10, 0.5));
    if (m_footerLogo.isEmpty())
        return column({number, footerText}, Qt::AlignHCenter);
    // The box stays 100 by 12.5 whatever the logo's shape; a logo that is not 8:1 is fitted inside
    // it.
    BoxSpec logoBox;
    logoBox.width = 100;
    logoBox.height = 12.5;
    logoBox.align = Qt::AlignCenter;
    const ItemPtr logo = box(picture(m_footerLogo, 100, 12.5, Fit::contain), logoBox);
    return column({number, row({footerText, logo}, Align::spaceBetween, Qt::AlignVCenter)}, Qt::AlignHCenter);
}

// The fallback lets source labels double as keys: the cover asks for 报告时间 and prints that very
// text when the page holds none under it. By the same rule a missing value shows up as its key
// name, while a value that is present but empty stays empty.
QString QALPdf::getTextString(const TemplatePageList& page, const QString& key)
{
    for (const Text& t : page.text)
        if (t.key == key)
            return t.value;
    return key;
}

ItemPtr QALPdf::getText(const TemplatePageList& page, const QString& key, const TextStyle& textStyle) const
{
    return text(getTextString(page, key), textStyle);
}

ItemPtr QALPdf::getImage(const TemplatePageList& page) const
{
    for (const Image& image : page.image) {
        if (image.key != QLatin1String(key::homeLogo))
            continue;
        // A missing file leaves the cover without a logo instead of failing the export. The first
        // image under the logo key decides: a later one is not tried.
        if (!QFileInfo::exists(image.path))
            return empty();
        // At the default scale of 1.3, a logo 130 wide in the model is drawn 100 wide.
        const qreal s = coverLogoScale();
        // Fitted, so that a logo the builder squeezed keeps its proportions.
        return picture(readFileOrThrow(image.path), image.width / s, image.height / s, Fit::contain);
    }
    return empty();
}

void QALPdf::addCoverPage(Document& document, const TemplatePageList& page) const
{
    const TextStyle heading = style(12, 0.2);
    const TextStyle plain = style(12, 0.4);
    // Labels and values are two separate columns with the same spacing, so the lists must stay
    // equally long and in the same order for each label to face its value.
    QVector<ItemPtr> labels;
    for (const char* key : {"报告时间", "公司名称", "设备型号", "测试工程师", "软件版本"})
        labels << getText(page, QString::fromUtf8(key), plain);
    QVector<ItemPtr> values;
    for (const char* name : {key::reportTime, key::companyName, key::deviceType, key::engineer, key::softwareVersion})
        values << getText(page, QString::fromLatin1(name), plain);
    document.addFlowingPages({
        gap(0, 30),
        getImage(page),
        gap(0, 30),
        getText(page, key::name, style(30, 0, true)),
        gap(0, 30),
        getText(page, QStringLiteral("概览"), heading),
        gap(0, 12),
        row({column(labels, Qt::AlignLeft, 12), gap(50, 0), column(values, Qt::AlignLeft, 12)}),
        gap(0, 30),
        getText(page, QStringLiteral("报告建议"), heading),
        gap(0, 12),
        getText(page, key::reportAdvice, plain),
    });
}

// The heads are source strings, translated in addOverviewPage. Weights are relative: those of the
// base table add up to 9200, so the file name gets 1900 / 9200, about 21 percent. A table needs as
// many heads as weights, since the column count is taken from the weights, and their order must
// match the cells of the table's sourceRows.
std::optional<QALPdf::OverviewColumns> QALPdf::overviewColumns(TemplatePageType scene) const
{
    const QStringList baseHeads{"文件名称", "资产名称", "资产ID", "声压", "严重程度", "是否维修"};
    switch (scene) {
    case TemplatePageType::base:
        return OverviewColumns{"基础概要", {1900, 1900, 2400, 1000, 1000, 1000}, baseHeads};
    case TemplatePageType::power:
        return OverviewColumns{"电力概要",
                               {1900, 1900, 1400, 1000, 1000, 1000, 1000},
                               {"文件名称", "资产名称", "资产ID", "相序", "声压", "严重程度", "是否维修"}};
    case TemplatePageType::gas:
        return OverviewColumns{"气体概要",
                               {1900, 1216, 1216, 1216, 1216, 1216, 1216},
                               {"文件名称", "资产名称", "资产ID", "声压", "泄漏量", "经济损失", "CO2排放"}};
    case TemplatePageType::machinery:
        return OverviewColumns{"机械概要", {1900, 1900, 2400, 1000, 1000, 1000}, baseHeads};
    case TemplatePageType::valve:
        return OverviewColumns{"阀门概要",
                               {1900, 1900, 2400, 1000, 1000, 1000},
                               {"文件名称", "阀门类型", "阀门编号", "压力", "介质", "结果"}};
    // Types without a case, such as cover or ir, have no overview table, and addOverviewPage skips
    // them.
    default:
        return std::nullopt;
    }
}

void QALPdf::addOverviewPage(Document& document, const TemplatePageList& page) const
{
    // The tables of all scenes are collected into one list and handed over in one call, so they
    // flow on as one sequence.
    QVector<ItemPtr> items;
    for (const Table& table : page.table) {
        const auto columns = overviewColumns(table.sceneType);
        if (!columns)
            continue;
        addOverviewTable(items, QStringLiteral("  ") + qalTr(columns->title), columns->weights.size(),
                         columns->weights, translated(columns->heads), table.sourceRows,
                         table.sceneType == TemplatePageType::gas ? kGasKeptRows : 0);
    }
    document.addFlowingPages(items);
}

void QALPdf::addOverviewTable(QVector<ItemPtr>& items, const QString& title, int columnCount,
                              const QVector<int>& weights, const QStringList& heads,
                              const QList<QStringList>& rows, int keptRows) const
{
    const QColor border = getColor(0.7);
    // A column past the end of the weights falls back to a share of 1, next to nothing beside
    // weights of 1000 and more; addOverviewPage passes matching counts.
    auto cell = [&](const QString& content, int column, const TextStyle& textStyle, qreal vertical) {
        TableCell c;
        c.content = text(content, textStyle);
        c.flex = column < weights.size() ? weights[column] : 1;
        c.padding = Insets{2.5, vertical, 2.5, vertical};
        return c;
    };
    QVector<TableRow> tableRows;
    TableRow head;
    for (int j = 0; j < columnCount; ++j)
        head << cell(heads.value(j), j, style(10), 3);
    tableRows << head;
    for (const QStringList& source : rows) {
        TableRow data;
        // columnCount rules, not the row: value(j) gives an empty text for a missing cell, and
        // cells past the count are not drawn.
        for (int j = 0; j < columnCount; ++j)
            data << cell(source.value(j), j, style(10, 0.4), 2);
        tableRows << data;
    }
    // The title goes with the table's first rows; a continued table repeats
    // its head row.
    items << gap(0, 8)
          << headed(column({text(title, style(12, 0, true)), gap(0, 8)}), table(tableRows, border, 0.5, 1, keptRows));
}

// The title bar is 242 wide, 2 more than the table under it, so a change to the table cell widths
// has to be followed here.
ItemPtr QALPdf::getLabelCell(const QString& label) const
{
    BoxSpec spec;
    spec.width = 242;
    spec.padding = Insets{2.5, 2, 2.5, 2};
    spec.fill = getColor(0.9);
    spec.border = getColor(0.7);
    return box(text(label, style(12, 0, true)), spec);
}

TableCell QALPdf::getContentCell(const QString& content, qreal width) const
{
    TableCell c;
    c.content = text(content, style(10, 0.5));
    c.width = width;
    c.padding = Insets{2.5, 2, 2.5, 2};
    return c;
}

// Four of these cells make a row 600 wide, against 240 for a section table; addIrContentPage
// therefore passes its table as the item below both halves of the page.
TableCell QALPdf::getIrCell(const QString& content, qreal greyLevel) const
{
    TableCell c;
    c.content = text(content, style(10, 0.5));
    c.width = 150;
    c.height = 25;
    c.fill = getColor(greyLevel);
    c.align = Qt::AlignCenter;
    return c;
}

// The labels set the number of rows: a shorter value or unit list leaves empty cells, and surplus
// entries are not shown. An empty unit list selects a layout: the unit column is dropped and the
// value cell takes over its width.
ItemPtr QALPdf::getContentDataList(const QStringList& labels, const QStringList& values,
                                   const QStringList& units) const
{
    QVector<TableRow> rows;
    for (int i = 0; i < labels.size(); ++i) {
        TableCell label = getContentCell(labels[i], kHalfTableCell);
        label.label = true;
        TableRow r{label, getContentCell(values.value(i), units.isEmpty() ? kWideTableCell : kHalfTableCell)};
        if (!units.isEmpty())
            r << getContentCell(units.value(i), kHalfTableCell);
        rows << r;
    }
    return table(rows, getColor(0.7));
}

// The lists of a section are parallel, matched by index. The first information entry should be the
// file name, because it is what a continued page repeats.
void QALPdf::addContentPage(Document& document, const QStringList& infoLabels, const QStringList& infoValues,
                            const QStringList& dataLabels, const QStringList& dataValues,
                            const QStringList& dataUnits, const QStringList& resultLabels,
                            const QStringList& resultValues, const QList<Image>& pictures,
                            ItemPtr bottomWidget) const
{
    QVector<ItemPtr> pictureColumn;
    for (const Image& image : pictures) {
        // A picture whose file is gone is left out without an error, though its gap of 10 stays.
        // Sizes are divided by 1.3, so 260 in the model becomes 200 here, and the picture fills
        // that box whatever its own proportions.
        if (QFileInfo::exists(image.path))
            pictureColumn << picture(readFileOrThrow(image.path), image.width / 1.3, image.height / 1.3,
                                     Fit::stretch);
        pictureColumn << gap(0, 10);
    }
    // Each section's title goes with the start of its table.
    const ItemPtr sections = column({
        headed(getLabelCell(qalTr(QStringLiteral("测试信息"))), getContentDataList(infoLabels, infoValues, {})),
        gap(0, 20),
        headed(getLabelCell(qalTr(QStringLiteral("测试数据"))), getContentDataList(dataLabels, dataValues, dataUnits)),
        gap(0, 20),
        headed(getLabelCell(qalTr(QStringLiteral("结果分析"))), getContentDataList(resultLabels, resultValues, {})),
    });
    // Both halves have the weight 1, so sections and pictures split the width evenly however many
    // pictures there are.
    ItemPtr content = row({flexible(1, sections), flexible(1, column(pictureColumn, Qt::AlignRight))});
    if (bottomWidget)
        content = column({content, gap(0, 30), bottomWidget});
    // A page the record's content runs on to names the record again: the
    // information title over its first row (the file name).
    const ItemPtr continued =
        row({flexible(1, column({getLabelCell(qalTr(QStringLiteral("测试信息"))),
                                 getContentDataList(infoLabels.mid(0, 1), infoValues.mid(0, 1), {}), gap(0, 20)})),
             flexible(1, empty())});
    // continued is built from the same two equal halves, its right one empty, so the repeated
    // title and row keep to the left half as on the first page. With no information rows, mid(0,
    // 1) gives empty lists and the title stands alone.
    document.addSinglePage(content, kCm, continued);
}

// Keeps the order and length of keys: a key without a text yields itself rather than being
// dropped, so the result can be paired by index with a label list.
QStringList QALPdf::lookUp(const TemplatePageList& page, const QStringList& keys)
{
    QStringList values;
    for (const QString& key : keys)
        values << getTextString(page, key);
    return values;
}

QStringList QALPdf::translated(const QStringList& sources)
{
    QStringList out;
    for (const QString& s : sources)
        out << qalTr(s);
    return out;
}

// Overwrites both lists. Seven labels and seven keys stand in the same order, so an entry added to
// one needs its partner at the same place in the other.
void QALPdf::resultSection(const TemplatePageList& page, QStringList& labels, QStringList& values)
{
    labels = translated({"严重程度", "故障分析", "故障处理", "是否维修", "维修优先级", "维修建议", "文本标记"});
    values = lookUp(page, {key::severity, key::faultAnalysis, key::faultHandling, key::fix, key::fixPriority, key::fixAdvice, key::textTag});
}

namespace {

// The test-information rows shared by the scene pages.
const QStringList kInfoLabels{"文件名称", "测试时间", "资产名称", "资产ID", "天气说明"};
// Runs parallel to kInfoLabels, whose source strings are translated at each use. The file name has
// to stay first for the continued pages of addContentPage.
const QStringList kInfoKeys{key::fileName, key::testTime, key::assetName, key::assetId, key::weather};

} // namespace

void QALPdf::addBaseContentPage(Document& document, const TemplatePageList& page) const
{
    QStringList resultLabels, resultValues;
    resultSection(page, resultLabels, resultValues);
    addContentPage(document, translated(kInfoLabels), lookUp(page, kInfoKeys), translated({"声压"}),
                   lookUp(page, {key::dB}), {QStringLiteral("dB")}, resultLabels, resultValues, page.image);
}

void QALPdf::addGasContentPage(Document& document, const TemplatePageList& page) const
{
    QStringList resultLabels, resultValues;
    resultSection(page, resultLabels, resultValues);
    // Nine units for nine rows. The two blanks hold the places of leak type and gas type; without
    // them the pressure unit would slide up to the leak type. A page that lacks a unit text prints
    // its key name in this column.
    const QStringList units{getTextString(page, key::distanceUnit), "dB", "", "", getTextString(page, key::gasPressureUnit),
                            getTextString(page, key::leakageUnit), getTextString(page, key::energyCostUnit),
                            getTextString(page, key::economicLossUnit), getTextString(page, key::leakCo2Unit)};
    addContentPage(document, translated(kInfoLabels), lookUp(page, kInfoKeys),
                   translated({"测试距离", "声压", "漏孔类型", "气体类型", "气体压力", "泄漏量", "用电量",
                               "经济损失估算", "CO2排放"}),
                   lookUp(page, {key::distance, key::dB, key::leakType, key::gasType, key::gasPressure, key::leakage, key::energyCost,
                                 key::economicLoss, key::leakCo2}),
                   units, resultLabels, resultValues, page.image);
}

void QALPdf::addPowerContentPage(Document& document, const TemplatePageList& page) const
{
    QStringList resultLabels, resultValues;
    resultSection(page, resultLabels, resultValues);
    // The unit column also carries data here: the text under key::dischargeValue stands beside the
    // discharge type, and the blank third unit keeps it on that fourth row.
    addContentPage(document, translated(kInfoLabels), lookUp(page, kInfoKeys),
                   translated({"声压", "电压", "相序", "放电类型"}),
                   lookUp(page, {key::dB, key::voltage, key::phaseSequence, key::dischargeType}),
                   {"dB", getTextString(page, key::voltageUnit), "", getTextString(page, key::dischargeValue)},
                   resultLabels, resultValues, page.image);
}

void QALPdf::addMachineryContentPage(Document& document, const TemplatePageList& page) const
{
    QStringList resultLabels, resultValues;
    resultSection(page, resultLabels, resultValues);
    // dB is fixed here, while the speed unit is read from the page and must stay second to face
    // the speed.
    addContentPage(document, translated(kInfoLabels), lookUp(page, kInfoKeys), translated({"声压", "转速"}),
                   lookUp(page, {key::dB, key::rotationalSpeed}), {"dB", getTextString(page, key::speedUnit)},
                   resultLabels, resultValues, page.image);
}

// Does not use resultSection: the valve result has five rows, without advice and text tag. The
// unit list is empty, so values take the wide cell and a pressure shows only what its own text
// holds.
void QALPdf::addValveContentPage(Document& document, const TemplatePageList& page) const
{
    const QStringList resultLabels = translated({"严重程度", "故障分析", "故障处理", "是否维修", "维修优先级"});
    const QStringList resultValues = lookUp(page, {key::severity, key::faultAnalysis, key::faultHandling, key::fix, key::fixPriority});
    addContentPage(document, translated({"文件名称", "测试时间", "位置说明"}),
                   lookUp(page, {key::fileName, key::testTime, key::location}),
                   translated({"阀门编号", "压力", "阀门类型", "介质", "结果"}),
                   lookUp(page, {key::valveSN, key::pressure, key::valveType, key::medium, key::result}), {}, resultLabels,
                   resultValues, page.image);
}

void QALPdf::addIrContentPage(Document& document, const TemplatePageList& page) const
{
    QStringList resultLabels, resultValues;
    resultSection(page, resultLabels, resultValues);
    QVector<TableRow> rows;
    TableRow head;
    for (const char* label : {"目标温度", "温度", "温升", "备注"})
        head << getIrCell(qalTr(QString::fromUtf8(label)), 0.9);
    rows << head;
    // Row texts are keyed by a name plus a number counted from 1, so the first remark is looked up
    // under key::markRow followed by 1. key::irRows fixes the number of rows; a row the page has
    // no texts for prints its key names.
    for (int i = 1; i <= key::irRows; ++i) {
        TableRow r;
        for (const char* name : {key::targetTemperatureRow, key::temperatureRow, key::diffRow, key::markRow})
            r << getIrCell(getTextString(page, QString::fromLatin1(name) + QString::number(i)), 1);
        rows << r;
    }
    // Emissivity has no unit; its empty entry keeps the temperature unit on the second row.
    addContentPage(document, translated(kInfoLabels), lookUp(page, kInfoKeys), translated({"发射率", "环境温度"}),
                   lookUp(page, {key::emissivity, key::ambientTemperature}), {"", getTextString(page, key::temperatureUnit)},
                   resultLabels, resultValues, page.image, table(rows, getColor(0.7), 0.5, 1));
}

void QALPdf::addPage(Document& document, const TemplatePageList& page) const
{
    // Base, gas and power pages go through virtual methods, so a subclass can replace those
    // layouts. There is no default case: a page of another type draws nothing, though drawPdf
    // still counts it for the callback.
    switch (page.pageType) {
    case TemplatePageType::cover: addCoverPage(document, page); break;
    case TemplatePageType::overview: addOverviewPage(document, page); break;
    case TemplatePageType::base: addBaseContentPage(document, page); break;
    case TemplatePageType::gas: addGasContentPage(document, page); break;
    case TemplatePageType::power: addPowerContentPage(document, page); break;
    case TemplatePageType::machinery: addMachineryContentPage(document, page); break;
    case TemplatePageType::valve: addValveContentPage(document, page); break;
    case TemplatePageType::ir: addIrContentPage(document, page); break;
    }
}

// The path is not touched until drawing has succeeded. The callback covers drawing only, so its
// last call comes before the file is written.
int QALPdf::saveToPdf(const QString& path, const Callback& callback)
{
    QByteArray bytes;
    // The reason is already logged and stored in m_errorString by drawPdf; only a failed save has
    // to set it here.
    if (drawPdf(&bytes, callback) < 0)
        return -1;
    QString why;
    if (!QALSafeFile::save(path, bytes, &why)) {
        m_errorString = why;
        QALLoggerManager::error(QStringLiteral("无法写入文件 %1: %2").arg(path, why));
        return -1;
    }
    return 0;
}

// Draws into a local first, so the caller's bytes change only on success. With a null document the
// drawing still runs and leaves its pages and error text.
int QALPdf::drawPdf(QByteArray* document, const Callback& callback)
{
    DrawnDocument drawn;
    if (drawPdf(&drawn, callback) < 0)
        return -1;
    if (document)
        *document = drawn.complete();
    return 0;
}

int QALPdf::drawPdf(DrawnDocument* document, const Callback& callback)
{
    // Results of an earlier run go first, so after a failure pages() is empty and errorString()
    // speaks of this run.
    m_pages.clear();
    m_errorString.clear();
    try {
        const Settings& settings = m_wordInfo.settings;
        // Read once, before the first page, because getFooter builds the logo from these bytes.
        // Clearing first keeps an earlier logo from lingering when its file has since gone.
        m_footerLogo.clear();
        if (settings.logoSwitch && QFileInfo::exists(settings.logoPath))
            m_footerLogo = readFileOrThrow(settings.logoPath);

        // The writer ignores short writes, so the document is drawn into
        // memory and written out checked; the old report stays until then.
        QByteArray bytes;
        // The order of these locals matters: QBuffer keeps a pointer to bytes and QPdfWriter one
        // to the buffer, so each must be declared after what it uses and is destroyed before it.
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        QPdfWriter writer(&out);
        const PageFormat format;
        setUpWriter(writer, format);
        const LayoutContext ctx(&writer, getTheme());
        // Header and footer are built on request; the header ignores the page number, the footer
        // prints it.
        Document pdf(
            ctx, format, [this](int) { return getHead(); }, [this](int n) { return getFooter(n); }, &writer,
            m_keepPages);
        const int total = m_wordInfo.templatePageList.size();
        for (int i = 0; i < total; ++i) {
            addPage(pdf, m_wordInfo.templatePageList[i]);
            // i is the index of the page just added, so three pages report 0, 1 and 2 of 3.
            if (callback)
                callback(i, total);
        }
        // Throwing sends a failed finish down the same path as an unreadable file, before document
        // has been assigned.
        if (!pdf.finish())
            throw std::runtime_error("PDF文档绘制失败");
        m_pages = pdf.pages();
        out.close();
        if (document)
            *document = DrawnDocument{bytes, pdf.textLayer()};
        return 0;
    } catch (const std::exception& e) {
        // The file messages were made with toStdString, which gives UTF-8, so fromUtf8 restores
        // their Chinese text. Exceptions not derived from std::exception pass on to the caller.
        m_errorString = QString::fromUtf8(e.what());
        QALLoggerManager::error(m_errorString);
        return -1;
    }
}
