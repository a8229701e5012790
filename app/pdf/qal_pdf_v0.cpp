#include "pdf/qal_pdf_v0.h"

using namespace qalpdf;

namespace {

const QStringList kInfoLabels{"文件名称", "测试时间", "故障点位置"};
const QStringList kInfoKeys{"fileName", "testTime", "faultSite"};

} // namespace

std::optional<QALPdf::OverviewColumns> QalPdfV0::overviewColumns(TemplatePageType scene) const
{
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
    addContentPage(document, translated(kInfoLabels), lookUp(page, kInfoKeys), translated({"声压"}),
                   lookUp(page, {"dB"}), {}, resultLabels, resultValues, page.image);
}

void QalPdfV0::addPowerContentPage(Document& document, const TemplatePageList& page) const
{
    QStringList resultLabels, resultValues;
    resultSection(page, resultLabels, resultValues);
    addContentPage(document, translated(kInfoLabels), lookUp(page, kInfoKeys),
                   translated({"测试距离", "声压", "电压", "相序", "放电类型"}),
                   lookUp(page, {"distance", "dB", "voltage", "phaseSequence", "dischargeType"}),
                   {getTextString(page, "distanceUnit"), "", getTextString(page, "voltageUnit"), "",
                    getTextString(page, "dischargeValue")},
                   resultLabels, resultValues, page.image);
}

void QalPdfV0::addGasContentPage(Document& document, const TemplatePageList& page) const
{
    QStringList resultLabels, resultValues;
    resultSection(page, resultLabels, resultValues);
    const auto t = [&](const char* key) { return getTextString(page, QString::fromLatin1(key)); };
    const QStringList values{t("distance"),       t("dB"),         t("gasType"),
                             t("gasPrice"),       t("gasSpecificPower"), t("gasEnergyCost"),
                             t("gasWorkingHours"), t("leakage") + t("leakageUnit"), t("energyCost"),
                             t("economicLoss"),   t("leakCo2")};
    const QStringList units{t("distanceUnit"),        "", "", t("gasPriceUnit"), t("gasSpecificPowerUnit"),
                            t("gasEnergyCostUnit"),   t("gasWorkingHoursUnit"), "Lv." + t("leakageLevel"),
                            t("energyCostUnit"),      t("economicLossUnit"),    t("leakCo2Unit")};
    addContentPage(document, translated(kInfoLabels), lookUp(page, kInfoKeys),
                   translated({"测试距离", "声压", "气体类型", "气体价值", "比功率", "能源成本", "工作时长",
                               "泄漏量/等级", "用电量", "经济损失估算", "CO2排放"}),
                   values, units, resultLabels, resultValues, page.image);
}
