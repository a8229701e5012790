/*
 * Supplies the info, measurement and result texts of the base, power and gas content pages, and
 * the overview table columns of those three scenes. Each page method lets resultSection fill the
 * result lists, looks its other texts up in the page by key, and hands them all to addContentPage
 * with the page's image. Labels, values and units travel as separate lists matched by position, so
 * an entry added to one needs its partner in the others.
 */
#include "pdf/qal_pdf_v0.h"

#include "pdf/qal_word_keys.h"

using namespace qalpdf;

namespace {

namespace key = qal_word_key;

// Paired by position with kInfoKeysV0 below: the first label goes with the text under
// key::fileName, and so on.
const QStringList kInfoLabelsV0{"文件名称", "测试时间", "故障点位置"};
const QStringList kInfoKeysV0{key::fileName, key::testTime, key::faultSite};

} // namespace

std::optional<QALPdf::OverviewColumns> QalPdfV0::overviewColumns(TemplatePageType scene) const
{
    // The six weights add up to 10340, as do the five of the base table (1900 + 4300 + 3 * 1380),
    // so a changed column should be balanced by another.
    const QVector<int> sharedWeights{1900, 3280, 1020, 1380, 1380, 1380};
    switch (scene) {
    case TemplatePageType::base:
        return OverviewColumns{"基础概要",
                               {1900, 4300, 1380, 1380, 1380},
                               {"文件名称", "故障点位置", "声压", "严重程度", "是否维修"}};
    case TemplatePageType::power:
        return OverviewColumns{"电力概要", sharedWeights,
                               {"文件名称", "故障点位置", "相序", "声压", "严重程度", "是否维修"}};
    case TemplatePageType::gas:
        return OverviewColumns{"气体概要", sharedWeights,
                               {"文件名称", "故障点位置", "声压", "泄漏量/等级", "经济损失", "CO2排放"}};
    default:
        return std::nullopt;
    }
}

void QalPdfV0::addBaseContentPage(Document& document, const TemplatePageList& page) const
{
    QStringList resultLabels, resultValues;
    resultSection(page, resultLabels, resultValues);
    addContentPage(document, translated(kInfoLabelsV0), lookUp(page, kInfoKeysV0), translated({"声压"}),
                   lookUp(page, {key::dB}), {}, resultLabels, resultValues, page.image);
}

void QalPdfV0::addPowerContentPage(Document& document, const TemplatePageList& page) const
{
    QStringList resultLabels, resultValues;
    resultSection(page, resultLabels, resultValues);
    // The fifth unit slot carries the discharge value, so it stands beside the discharge type;
    // sound pressure and phase sequence have an empty slot to keep the later units in place.
    addContentPage(document, translated(kInfoLabelsV0), lookUp(page, kInfoKeysV0),
                   translated({"测试距离", "声压", "电压", "相序", "放电类型"}),
                   lookUp(page, {key::distance, key::dB, key::voltage, key::phaseSequence, key::dischargeType}),
                   {getTextString(page, key::distanceUnit), "", getTextString(page, key::voltageUnit), "",
                    getTextString(page, key::dischargeValue)},
                   resultLabels, resultValues, page.image);
}

void QalPdfV0::addGasContentPage(Document& document, const TemplatePageList& page) const
{
    QStringList resultLabels, resultValues;
    resultSection(page, resultLabels, resultValues);
    const auto t = [&](const char* name) { return getTextString(page, QString::fromLatin1(name)); };
    // Eleven entries, in the order of the labels below. The leakage already holds its unit here,
    // because its unit slot is taken by the level: "3.2" with "L/min" and level "2" gives the
    // value "3.2L/min" and the unit "Lv.2".
    const QStringList values{t(key::distance),       t(key::dB),         t(key::gasType),
                             t(key::gasPrice),       t(key::gasSpecificPower), t(key::gasEnergyCost),
                             t(key::gasWorkingHours), t(key::leakage) + t(key::leakageUnit), t(key::energyCost),
                             t(key::economicLoss),   t(key::leakCo2)};
    const QStringList units{t(key::distanceUnit),        "", "", t(key::gasPriceUnit), t(key::gasSpecificPowerUnit),
                            t(key::gasEnergyCostUnit),   t(key::gasWorkingHoursUnit), "Lv." + t(key::leakageLevel),
                            t(key::energyCostUnit),      t(key::economicLossUnit),    t(key::leakCo2Unit)};
    addContentPage(document, translated(kInfoLabelsV0), lookUp(page, kInfoKeysV0),
                   translated({"测试距离", "声压", "气体类型", "气体价值", "比功率", "能源成本", "工作时长",
                               "泄漏量/等级", "用电量", "经济损失估算", "CO2排放"}),
                   values, units, resultLabels, resultValues, page.image);
}
