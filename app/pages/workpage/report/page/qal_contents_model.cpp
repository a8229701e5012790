/*
 * Turns one page of the contents plan into tables of finished text. build and buildV0 each hand
 * their generation's header, row and totals functions to buildWith, which takes the page's blocks
 * from the controller, walks each block's slice of the ordered selection and looks the records up
 * by key. Units and currency are read from QALConfig while a cell is formatted, so a result is a
 * snapshot and has to be built again after a setting or a record changes. Headers, rows and totals
 * are tied together by column position alone.
 */
#include "pages/workpage/report/page/qal_contents_model.h"

#include "cfg/qal_config.h"
#include "utils/qal_enum.h"
#include "cfg/qal_scenario_type_convert.h"
#include "data/qal_data_controller.h"
#include "data/qal_data_controller_v0.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "devices/imager/data/v0/qal_loss_v0.h"
#include "devices/imager/painter/qal_acoustic_overlay_model.h"
#include "utils/qal_logger.h"
#include "utils/qal_tr.h"

namespace qal_contents {

namespace {

// Keeps the order of the sources, since cells are matched to their headings by index.
QStringList tr(const QStringList& sources)
{
    QStringList out;
    for (const QString& s : sources)
        out << qalTr(s);
    return out;
}

QString perYear() { return qalTr(QStringLiteral("/年")); }

} // namespace

// The result is an empty string for a value outside the listed scenes.
QString sceneTitle(QALScenarioSceneModeType scene)
{
    switch (scene) {
    case QALScenarioSceneModeType::base: return qalTr(QStringLiteral("基础概要"));
    case QALScenarioSceneModeType::power: return qalTr(QStringLiteral("电力概要"));
    case QALScenarioSceneModeType::gas: return qalTr(QStringLiteral("气体概要"));
    case QALScenarioSceneModeType::mechanical: return qalTr(QStringLiteral("机械概要"));
    case QALScenarioSceneModeType::soundLevelMeter: return qalTr(QStringLiteral("声级计概要"));
    case QALScenarioSceneModeType::valve: return qalTr(QStringLiteral("阀门概要"));
    }
    return {};
}

// Column count and order have to match row() for the same scene: power, for one, has seven
// headings with the phase fourth, and row() puts the phase label fourth too. A sound level meter
// block gets no columns, here or in row().
QStringList header(QALScenarioSceneModeType scene)
{
    switch (scene) {
    case QALScenarioSceneModeType::base:
    case QALScenarioSceneModeType::mechanical:
        return tr({"文件名称", "资产名称", "资产ID", "声压", "严重程度", "是否维修"});
    case QALScenarioSceneModeType::power:
        return tr({"文件名称", "资产名称", "资产ID", "相序", "声压", "严重程度", "是否维修"});
    case QALScenarioSceneModeType::gas:
        return tr({"文件名称", "资产名称", "资产ID", "声压", "泄漏量", "经济损失", "CO2排放"});
    case QALScenarioSceneModeType::valve:
        return tr({"文件名称", "阀门类型", "阀门编号", "压力", "介质", "结果"});
    case QALScenarioSceneModeType::soundLevelMeter:
        break;
    }
    return {};
}

// The gas type goes into the conversion along with the unit, so the amount cannot be formatted
// from the number alone.
QString leakCell(const QALDataImageV1& r)
{
    const QALLeakQLeakRateUnitType unit = QALConfig::gasLeakageUnit().get();
    return QALScenarioTypeConvert::display(r.gasType(), unit, r.gasLeakage()) + QLatin1Char(' ') + qalLabel(unit);
}

// Takes a single record's loss from row() and the sum of them from build(), so a cell and its
// total are formatted alike.
QString lossCell(double usd)
{
    return QString::number(QALScenarioTypeConvert::display(usd), 'f', 2) + qalCurrencySymbol(QALConfig::currency().get())
           + perYear();
}

// Only air and vacuum show a figure: 12.5 gives "12.50 kg" and the per-year suffix, while another
// gas gets a dash before the same unit, whatever kg holds.
QString co2Cell(QALScenarioSceneGasType gas, double kg)
{
    const bool counted = gas == QALScenarioSceneGasType::air || gas == QALScenarioSceneGasType::vacuum;
    return (counted ? QString::number(kg, 'f', 2) : QStringLiteral("-")) + QStringLiteral(" kg") + perYear()
           + QLatin1Char(' ');
}

QString valvePressureCell(double kpa)
{
    // The configured unit, as on the valve card and in the exports.
    const QALLeakQPressureUnitType unit = QALConfig::gasPressureUnit().get();
    return QALScenarioTypeConvert::displayValue(unit, kpa) + QLatin1Char(' ') + qalTr(qalLabel(unit));
}

// No gas is passed on, unlike in leakCell: one sum may cover several gases, so it must arrive
// already converted to the configured unit, whose label is added here.
QString leakTotalCell(double sum)
{
    return QALScenarioTypeConvert::displayRes(sum) + QLatin1Char(' ') + qalLabel(QALConfig::gasLeakageUnit().get());
}

// The dash stands for a sum of exactly zero, not for a gas type as in co2Cell; 0.001 still prints
// as 0.00.
QString co2TotalCell(double kg)
{
    return (kg == 0 ? QStringLiteral("-") : QString::number(kg, 'f', 2)) + QStringLiteral(" kg") + perYear();
}

// The view draws as many cells as the header has, so a cell beyond that would not appear and a
// missing one is left blank.
QStringList row(const QALDataImageV1& r, QALScenarioSceneModeType scene)
{
    const QString db = qal_overlay::selectedPointMaxdB(r) + QStringLiteral(" dB");
    switch (scene) {
    case QALScenarioSceneModeType::base:
    case QALScenarioSceneModeType::mechanical:
        return {r.showName(), r.assertName(), r.assertId(), db, qalLabelTr(r.severity()),
                qalLabelTr(r.maintenanceRequired())};
    case QALScenarioSceneModeType::power:
        return {r.showName(), r.assertName(), r.assertId(), qalLabelTr(r.phaseType()), db, qalLabelTr(r.severity()),
                qalLabelTr(r.maintenanceRequired())};
    case QALScenarioSceneModeType::gas:
        return {r.showName(), r.assertName(), r.assertId(), db, leakCell(r), lossCell(r.economicLoss()),
                co2Cell(r.gasType(), r.co2Emission())};
    case QALScenarioSceneModeType::valve:
        return {r.showName(), qalLabelTr(r.valveType), r.valveNo(), valvePressureCell(r.valvePressure()),
                qalLabelTr(r.valveMediumIndex), qalLabelTr(r.valveTestResultType)};
    case QALScenarioSceneModeType::soundLevelMeter:
        break;
    }
    return {};
}

// Scenes other than power and gas share the five-column form, so the header is not empty for a
// sound level meter, as it is in header().
QStringList headerV0(QALScenarioSceneModeType scene)
{
    if (scene == QALScenarioSceneModeType::power)
        return tr({"文件名称", "故障点位置", "相序", "声压", "严重程度", "是否维修"});
    if (scene == QALScenarioSceneModeType::gas)
        return tr({"文件名称", "故障点位置", "声压", "泄漏量/等级", "经济损失", "CO2排放"});
    return tr({"文件名称", "故障点位置", "声压", "严重程度", "是否维修"});
}

// Tests the scenes in the same way as headerV0, so that both fall back to the five-column form
// together.
QStringList rowV0(const QALDataImageV0& r, QALScenarioSceneModeType scene)
{
    if (scene == QALScenarioSceneModeType::power)
        return {r.showName(), r.faultSite(), qalLabelTr(r.phaseType()), r.maxdBSplash(), qalLabelTr(r.severity()),
                qalLabelTr(r.maintenanceRequired())};
    if (scene == QALScenarioSceneModeType::gas) {
        // The gas is fixed to air for the conversion. The level joins the same cell with one
        // decimal, so level 2 ends it with "(Lv.2.0)".
        const QALLeakQLeakRateUnitType unit = QALConfig::gasLeakageUnit().get();
        const QString leak = QALScenarioTypeConvert::display(QALScenarioSceneGasType::air, unit, r.gasLeakage())
                             + QLatin1Char(' ') + qalLabel(unit) + QStringLiteral(" (Lv.")
                             + QString::number(r.gasLeakageLevel(), 'f', 1) + QLatin1Char(')');
        // In the record's own currency, as its test data card shows it.
        const QString loss = qal_loss_v0::lossText(r, perYear());
        // The dash depends on the amount here, not on the gas as in co2Cell.
        const QString co2 = (r.co2Emission() == 0 ? QStringLiteral("-") : QString::number(r.co2Emission(), 'f', 2))
                            + QStringLiteral(" kg") + perYear() + QLatin1Char(' ');
        return {r.showName(), r.faultSite(), r.maxdBSplash(), leak, loss, co2};
    }
    return {r.showName(), r.faultSite(), r.maxdBSplash(), qalLabelTr(r.severity()), qalLabelTr(r.maintenanceRequired())};
}

namespace {

// The callables supply what differs between the generations, and firstGeneration decides what
// happens when the selection is shorter than the plan. With 12 selected keys and a block covering
// 10 to 14, the newer generation returns the block with a title but no table, while the first
// keeps rows 10 and 11 and stops at 12.
template <class Centre, class RowFn, class HeaderFn, class TotalsFn>
QList<QALContentsBlockModel> buildWith(const Centre& centre, int pageIndex, int gasPageIndex, HeaderFn headerOf,
                                       RowFn rowOf, TotalsFn totals, bool firstGeneration)
{
    QList<QALContentsBlockModel> out;
    const QList<QALContentsPage>& pages = centre.contentsPages();
    // A page the plan does not have gives an empty list; the indexing below relies on this check.
    if (pageIndex < 0 || pageIndex >= pages.size())
        return out;
    const QStringList& ordered = centre.selectedDataList.orderedList();
    for (const QALContentsInfo& block : pages[pageIndex]) {
        if (block.count == 0)
            continue;
        QALContentsBlockModel m;
        m.scene = block.scenarioMode;
        m.title = sceneTitle(block.scenarioMode);
        m.header = headerOf(block.scenarioMode);
        // Exclusive: start 10 and count 5 give 15, the last index read being 14.
        const int end = block.startIndex + block.count;
        if (!firstGeneration && (ordered.isEmpty() || ordered.size() < end)) {
            QALLoggerManager::warning(QStringLiteral("统一数据列表长度不足: %1, 需要访问到: %2, 模式: %3")
                                          .arg(ordered.size())
                                          .arg(end)
                                          .arg(qalEnumText(block.scenarioMode)));
            // The block is appended all the same, so its title still shows; the continue also
            // passes over the totals.
            m.tableShown = false;
            out.append(m);
            continue;
        }
        for (int i = block.startIndex; i < end; ++i) {
            // Reached by the first generation alone, as the length check above has already ruled
            // it out for the other.
            if (i >= ordered.size()) {
                QALLoggerManager::error(QStringLiteral("统一列表索引越界: itemIndex=%1, tmpList.length=%2")
                                            .arg(i)
                                            .arg(ordered.size()));
                break;
            }
            const auto record = centre.recordOf(ordered[i]);
            // A key without a record leaves no blank row, so a table can have fewer rows than
            // block.count.
            if (!record) {
                if (firstGeneration)
                    QALLoggerManager::warning(QStringLiteral("数据为空: key=") + ordered[i]);
                continue;
            }
            m.rows.append(rowOf(*record, block.scenarioMode));
        }
        // A gas table may run over several pages, so the totals appear only on the page the caller
        // names, and the scene test keeps them off other blocks sharing that page.
        if (block.scenarioMode == QALScenarioSceneModeType::gas && pageIndex == gasPageIndex)
            m.totals = totals();
        out.append(m);
    }
    return out;
}

// Totals from the same live values as the cells: every selected gas record.
template <class Centre, class Fn>
double sumGas(const Centre& centre, Fn value)
{
    double sum = 0;
    // Covers the whole gas selection, not this page's slice; a key without a record adds nothing.
    for (const QString& key : centre.selectedDataList.gasList())
        if (const auto r = centre.recordOf(key))
            sum += value(*r);
    return sum;
}

} // namespace

QList<QALContentsBlockModel> build(const QALDataController& centre, int pageIndex, int gasPageIndex)
{
    const auto totals = [&] {
        const double loss = sumGas(centre, [](const QALDataImageV1& r) { return r.economicLoss(); });
        const double co2 = sumGas(centre, [](const QALDataImageV1& r) { return r.co2Emission(); });
        // Three empty cells put the label under the sound pressure, so that leak, loss and CO2
        // fall under headings five to seven of the gas header. The trailing colon matters too: the
        // view finds the bold cell by it.
        return QList<QStringList>{{QString(), QString(), QString(), qalTr(QStringLiteral("总计")) + QLatin1Char(':'),
                                   leakTotalCell(centre.getRealtimeGasLeakSum()), lossCell(loss), co2TotalCell(co2)}};
    };
    return buildWith(centre, pageIndex, gasPageIndex, header, row, totals, false);
}

QList<QALContentsBlockModel> buildV0(const QALDataControllerV0& centre, int pageIndex, int gasPageIndex)
{
    const auto totals = [&] {
        QList<const QALDataImageV0*> gas;
        for (const QString& key : centre.selectedDataList.gasList())
            if (const auto r = centre.recordOf(key))
                gas.append(r.get());
        // One total per currency: the first row also holds the leak and CO2
        // totals, each further currency a row of its own.
        const QStringList losses = qal_loss_v0::totalTexts(gas, perYear());
        const double co2 = sumGas(centre, [](const QALDataImageV0& r) { return r.co2Emission(); });
        // The gas header is one column shorter than in build(), hence two empty cells. value(0)
        // yields an empty string when there are no losses, where losses[0] would be out of range.
        QList<QStringList> rows{{QString(), QString(), qalTr(QStringLiteral("总计")) + QLatin1Char(':'),
                                 leakTotalCell(centre.getRealtimeGasLeakSum()), losses.value(0), co2TotalCell(co2)}};
        // Starts at 1 because the first loss is in the row above: three currencies give two more
        // rows, each with its loss fifth and no label.
        for (int i = 1; i < losses.size(); ++i)
            rows.append({QString(), QString(), QString(), QString(), losses[i], QString()});
        return rows;
    };
    return buildWith(centre, pageIndex, gasPageIndex, headerV0, rowV0, totals, true);
}

} // namespace qal_contents
