/*
 * Builds the report model of first-generation records: a cover, an overview of tables, then one
 * page per record, grouped as base, power and gas. Each record is turned into two things in the
 * same pass, a summary row for its scene's table and a page of labels, values and images. The gas
 * table also gets total rows. The overview is made last because it needs the finished rows, yet it
 * is placed right after the cover. Saving hands the model builder to a shared routine as a
 * callback.
 */
#include "pdf/qal_word_v0.h"

#include "cfg/qal_config.h"
#include "cfg/qal_scenario_type_convert.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "devices/imager/data/v0/qal_loss_v0.h"
#include "pdf/qal_word_keys.h"
#include "pdf/qal_word_page_texts.h"
#include "pdf/qal_word_route.h"
#include "pdf/qal_word_styles.h"
#include "utils/qal_json.h"
#include "utils/qal_logger.h"
#include "utils/qal_tr.h"

#include <QDir>

namespace {

namespace key = qal_word_key;
using Convert = QALScenarioTypeConvert;
using qal_word_page::add;
using qal_word_page::addLabels;
using qal_word_page::perYear;
using qal_word_page::tr;
using qal_word_page::translated;

QString fixed(double v, int n) { return QALWord::fixed(v, n); }
// Only an exact zero gives the dash; a tiny amount such as 0.001 is still formatted with two
// decimals.
QString dashIfZero(double v) { return v == 0.0 ? QStringLiteral("-") : fixed(v, 2); }

// The fourteen entries every first-generation page carries.
void addShared(QList<Text>& t, const QALDataImageV0& r)
{
    qal_word_page::addRecordTexts(t, r, r.maxdBSplash(), r.faultSite());
}

// The number alone, in the configured leakage unit and treated as air. Callers put the unit beside
// it, so both must read the same setting.
QString leakageText(const QALDataImageV0& r)
{
    return Convert::display(QALScenarioSceneGasType::air, QALConfig::gasLeakageUnit()(), r.gasLeakage());
}

// Collects the entries of one record page: the labels first, then the shared values, then those of
// the scene. Each branch also picks the template and, where it is not base, the page type, so
// labels, values and template have to be changed together.
TemplatePageList page(const QALDataImageV0& r, QALScenarioSceneModeType scene)
{
    QList<Text> t;
    QString templateName;
    TemplatePageType type = TemplatePageType::base;
    if (scene == QALScenarioSceneModeType::power) {
        addLabels(t, {"测试信息", "文件名称", "测试时间", "资产名称", "资产ID", "天气说明", "故障点位置", "测试数据",
                      "测试距离", "声压", "电压", "结果分析", "严重程度", "故障分析", "故障处理", "是否维修",
                      "维修优先级", "维修建议", "文本标记", "相序", "放电类型"});
        addShared(t, r);
        qal_word_page::addDistanceTexts(t, r);
        qal_word_page::addPowerTexts(t, r);
        // The entry is added for every power record, but only a video has a percentage to show;
        // other files get a single space.
        add(t, key::dischargeValue, r.dataFileType == QALDataFileType::video
                                     ? fixed(qalShownPRPD(r).percent, 1) + QStringLiteral("  %")
                                     : QStringLiteral(" "));
        templateName = qal_word_template::powerV0;
        type = TemplatePageType::power;
    } else if (scene == QALScenarioSceneModeType::gas) {
        addLabels(t, {"测试信息", "文件名称", "测试时间", "资产名称", "资产ID", "天气说明", "故障点位置", "测试数据",
                      "声压", "结果分析", "严重程度", "故障分析", "故障处理", "是否维修", "维修优先级", "维修建议",
                      "文本标记", "测试距离", "漏孔类型", "气体类型", "气体压力", "气体价值", "比功率", "能源成本",
                      "工作时长"});
        // Added by hand because the label's name and its shown text differ: 泄漏量 is paired with the
        // translation of 泄漏量/等级.
        t.append(Text(QStringLiteral("泄漏量"), tr("泄漏量/等级")));
        addLabels(t, {"用电量", "经济损失估算", "CO2排放"});
        addShared(t, r);
        // The camera's amounts are in its own currency, as the screen shows them.
        const QString currency = r.currencyLabel();
        qal_word_page::addDistanceTexts(t, r);
        add(t, key::leakType, qalLabelTr(r.gasLeakyType()));
        add(t, key::gasType, r.gasType());
        // The record's pressure is taken as kPa and converted to the configured unit, which the
        // next entry names.
        add(t, key::gasPressure,
            fixed(Convert::multipleConvert(QALLeakQPressureUnitType::kpa, QALConfig::gasPressureUnit()(), r.leakPressure()), 1));
        add(t, key::gasPressureUnit, qalLabelTr(QALConfig::gasPressureUnit()()));
        add(t, key::gasPrice, fixed(r.gasValue(), 2));
        add(t, key::gasPriceUnit, currency + tr("/m³"));
        add(t, key::gasSpecificPower, fixed(r.sp(), 2));
        add(t, key::gasSpecificPowerUnit, qalLabelTr(QALConfig::gasSpecificPowerUnit()()));
        add(t, key::gasEnergyCost, fixed(r.ec(), 2));
        add(t, key::gasEnergyCostUnit, currency + tr("/kWh"));
        add(t, key::gasWorkingHours, fixed(r.gasWorkingHours(), 2));
        add(t, key::gasWorkingHoursUnit, qalLabelTr(QALConfig::gasWorkingHoursUnit()()));
        add(t, key::leakage, leakageText(r));
        add(t, key::leakageUnit, qalLabelTr(QALConfig::gasLeakageUnit()()));
        add(t, key::leakageLevel, fixed(r.gasLeakageLevel(), 1));
        // Zero consumption and zero CO2 appear as a dash, whereas a zero economic loss is still
        // printed as a number.
        add(t, key::energyCost, dashIfZero(r.electricityConsumption()));
        add(t, key::energyCostUnit, QStringLiteral("kWh") + perYear());
        add(t, key::economicLoss, fixed(r.economicLoss(), 2));
        add(t, key::economicLossUnit, currency + perYear());
        add(t, key::leakCo2, dashIfZero(r.co2Emission()));
        add(t, key::leakCo2Unit, QStringLiteral("kg") + perYear());
        templateName = qal_word_template::gasV0;
        type = TemplatePageType::gas;
    } else {
        addLabels(t, {"测试信息", "文件名称", "测试时间", "资产名称", "资产ID", "天气说明", "故障点位置", "测试数据",
                      "声压", "结果分析", "严重程度", "故障分析", "故障处理", "是否维修", "维修优先级", "维修建议",
                      "文本标记"});
        addShared(t, r);
        templateName = qal_word_template::baseV0;
    }
    return qal_word_page::scenePage(r, t, templateName, type, QALWordV0::getImageList(r));
}

// One overview row. The cells must follow the order of the headings that buildModel gives the same
// scene: five for base, six for power and gas. Power, for instance, has the phase before the sound
// pressure.
QStringList row(const QALDataImageV0& r, QALScenarioSceneModeType scene)
{
    if (scene == QALScenarioSceneModeType::power)
        return {r.showName(), r.faultSite(), qalLabelTr(r.phaseType()), r.maxdBSplash(), qalLabelTr(r.severity()),
                qalLabelTr(r.maintenanceRequired())};
    if (scene == QALScenarioSceneModeType::gas)
        return {r.showName(),
                r.faultSite(),
                r.maxdBSplash(),
                leakageText(r) + QStringLiteral(" ") + qalLabelTr(QALConfig::gasLeakageUnit()()) + QStringLiteral(" (Lv.")
                    + fixed(r.gasLeakageLevel(), 1) + QStringLiteral(")"),
                qal_loss_v0::lossText(r, perYear()),
                dashIfZero(r.co2Emission()) + QStringLiteral(" kg") + perYear() + QStringLiteral(" ")};
    return {r.showName(), r.faultSite(), r.maxdBSplash(), qalLabelTr(r.severity()), qalLabelTr(r.maintenanceRequired())};
}

} // namespace

// Supplies what is particular to this generation, its PDF writer and buildModel, to the save
// routine.
void QALWordV0::saveToDocx(const QALExportJobV0& job)
{
    // The first generation's cover logo keeps its pixel size.
    qal_word_page::saveReport(job, QALWordRoute::pdfWriterV0(), false, &buildModel);
}

const std::shared_ptr<const Style>& QALWordV0::headTextStyle() { return QALWordStyles::headTextStyle(); }
const std::shared_ptr<const Style>& QALWordV0::dataTextStyle() { return QALWordStyles::dataTextStyle(); }
const std::shared_ptr<const CellStyle>& QALWordV0::headCellStyle() { return QALWordStyles::headCellStyle(); }
const std::shared_ptr<const CellStyle>& QALWordV0::dataCellStyle() { return QALWordStyles::dataCellStyle(); }

QList<Row> QALWordV0::getOverViewTableData(const QStringList& heads, const QList<QStringList>& rows)
{
    return QALWordStyles::overViewTableData(heads, rows);
}

QString QALWordV0::getScriptPath(const QString& name) { return QALWord::getScriptPath(name); }

QList<Image> QALWordV0::getImageList(const QALDataImageV0& r)
{
    const QDir dir(r.dataDir);
    const bool shown[] = {r.firstMarkPhoto(), r.secondMarkPhoto(), r.thirdMarkPhoto(), r.fourthMarkPhoto(),
                          r.fifthMarkPhoto()};
    QStringList marks;
    // The file number is the index plus two, padded to two digits: the first mark is tag/02.jpg
    // and the fifth tag/06.jpg. A mark that is switched off leaves a gap, and the later ones keep
    // their numbers.
    for (int i = 0; i < 5; ++i)
        if (shown[i])
            marks.append(dir.filePath(QStringLiteral("tag/%1.jpg").arg(i + 2, 2, 10, QLatin1Char('0'))));
    return qal_word_page::imageList(r, false, marks);
}

// buildModel does not call this; it prints the totals carried by its source.
QALWordGasTotals QALWordV0::gasTotalsOf(const QList<QALDataImageV0*>& gas)
{
    // First-generation leak rates are of air.
    return qal_word_page::gasTotals(gas, [](const QALDataImageV0&) { return QALScenarioSceneGasType::air; });
}

QalWordInfo QALWordV0::buildModel(const QALWordSourceV0& source, const QALWordLogo& logo, const QString& exportFilePath)
{
    QList<TemplatePageList> pages{QALWord::coverPage(logo)};
    // Indexed like the scenes below: 0 base, 1 power, 2 gas. The gas totals and the overview
    // groups rely on these positions.
    QList<QStringList> rows[3];
    const std::pair<const QList<QALDataImageV0*>*, QALScenarioSceneModeType> scenes[] = {
        {&source.base, QALScenarioSceneModeType::base},
        {&source.power, QALScenarioSceneModeType::power},
        {&source.gas, QALScenarioSceneModeType::gas}};
    for (int s = 0; s < 3; ++s) {
        const auto [records, scene] = scenes[s];
        for (const QALDataImageV0* r : *records) {
            // A null record gets neither a row nor a page, which keeps the two in step.
            if (!r)
                continue;
            rows[s].append(row(*r, scene));
            pages.append(page(*r, scene));
        }
    }
    // Without a gas record there is no total row either, so the gas rows stay empty.
    if (!rows[2].isEmpty()) {
        const QALWordGasTotals& g = source.gasTotals;
        // One total per currency, as on the screen's contents.
        const QStringList losses =
            qal_loss_v0::totalTexts(QList<const QALDataImageV0*>(source.gas.begin(), source.gas.end()), perYear());
        // Six cells to match the gas headings, with the total's caption in the third. The leakage
        // and CO2 come from the source's totals, but the loss is computed from the records.
        // value(0) gives an empty cell when there is no loss text.
        rows[2].append({QString(), QString(), tr("总计") + QStringLiteral(":"),
                        Convert::displayRes(g.leakSum) + QStringLiteral(" ") + qalLabel(QALConfig::gasLeakageUnit()()),
                        losses.value(0), dashIfZero(g.co2) + QStringLiteral(" kg") + perYear()});
        // Further currencies get rows of their own with only the loss column filled: three loss
        // texts make the total row and two more.
        for (int i = 1; i < losses.size(); ++i)
            rows[2].append({QString(), QString(), QString(), QString(), losses[i], QString()});
    }
    // Each group needs one width per heading and per cell. The widths of every group add up to
    // 10340, for base 1900 + 4300 + 3 × 1380, so a column made wider has to take its room from
    // another.
    const QList<QALWord::OverviewGroup> groups{
        {TemplatePageType::base, tr("基础概要"), translated({"文件名称", "故障点位置", "声压", "严重程度", "是否维修"}),
         {1900, 4300, 1380, 1380, 1380}, rows[0]},
        {TemplatePageType::power, tr("电力概要"),
         translated({"文件名称", "故障点位置", "相序", "声压", "严重程度", "是否维修"}),
         {1900, 3280, 1020, 1380, 1380, 1380}, rows[1]},
        {TemplatePageType::gas, tr("气体概要"),
         translated({"文件名称", "故障点位置", "声压", "泄漏量/等级", "经济损失", "CO2排放"}),
         {1900, 3280, 1020, 1380, 1380, 1380}, rows[2]}};
    // Position 1 is just behind the cover and exists even when no record was added, since the
    // cover is there from the start.
    if (auto overview = QALWord::overviewPage(groups))
        pages.insert(1, *overview);
    return QalWordInfo(QALWord::makeSettings(exportFilePath), pages);
}
