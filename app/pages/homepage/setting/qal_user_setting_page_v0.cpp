#include "pages/homepage/setting/qal_user_setting_page_v0.h"

#include "data/qal_data_controller_v0.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/widget/qal_input_box.h"
#include "utils/widget/qal_select_scroll_box.h"

#include <QVBoxLayout>

namespace {

constexpr int kSide = 16;
constexpr int kRowGap = 24;

template <class E>
QStringList labelsOf(int count = qalEnumCount<E>())
{
    QStringList out;
    for (E v : qalEnumValues<E>())
        if (qalIndex(v) < count)
            out << qalLabel(v);
    return out;
}

} // namespace

QALUserSettingPageV0::QALUserSettingPageV0(int width, int height, std::function<void()> onClose, QWidget* parent) :
    QALUserSettingPageBase(width, height, std::move(onClose), labelsOf<QALSettingEnumTypeV0>(), true, parent)
{
    setObjectName(QStringLiteral("QALUserSettingPageV0"));
    rebuild();
}

QWidget* QALUserSettingPageV0::buildTab(int tab)
{
    if (qalEnumFromIndex<QALSettingEnumTypeV0>(tab, QALSettingEnumTypeV0::system) == QALSettingEnumTypeV0::unit)
        return buildUnitTab();
    return buildSystemTab();
}

void QALUserSettingPageV0::applyPending() { QALUserSettingModel::applyV0(state(), QALDataControllerV0::to()); }

QWidget* QALUserSettingPageV0::buildUnitTab()
{
    QALUserSettingState& s = state();
    auto* tab = new QWidget;
    auto* list = new QVBoxLayout(tab);
    list->setContentsMargins(kSide, 0, kSide, kRowGap);
    list->setSpacing(kRowGap);

    auto* distance = select(QStringLiteral("distanceUnitSelect"), 413, qalLabel(s.distanceUnitValue()),
                            labelsOf<QALDistanceUnitType>(), [this](int i) { state().distanceUnit = i; });
    auto* pressure = select(QStringLiteral("pressureUnitSelect"), 413, qalLabel(s.gasPressureUnitValue()),
                            labelsOf<QALLeakQPressureUnitType>(), [this](int i) { state().gasPressureUnit = i; });
    list->addWidget(row(labelled(QStringLiteral("距离单位"), distance), labelled(QStringLiteral("气体压力单位"), pressure)));

    // A unit chosen in the other generation's dialog still shows, and stays
    // unless another one is picked.
    auto* leak = select(QStringLiteral("leakUnitSelect"), 413, qalLabel(s.gasLeakageUnitValue()),
                        labelsOf<QALLeakQLeakRateUnitType>(kLeakRateUnits), [this](int i) { state().gasLeakageUnit = i; });
    QStringList temps;
    for (QALScenarioIRTempUnitType t : qalEnumValues<QALScenarioIRTempUnitType>())
        temps << qalTempUnitSymbol(t);
    auto* temp = select(QStringLiteral("temperatureUnitSelect"), 413, qalTempUnitSymbol(s.temperatureUnitValue()),
                        temps, [this](int i) { state().temperatureUnit = i; });
    list->addWidget(row(labelled(QStringLiteral("泄漏量单位"), leak), labelled(QStringLiteral("温度单位"), temp)));

    // Both wait for "保存": the report's label and costs change with the
    // saved currency and coefficient only.
    auto* currency = select(QStringLiteral("currencyUnitSelect"), 413, QALUserSettingModel::currencyText(s.currency),
                            QALUserSettingModel::currencyTexts(), [this](int i) { state().currency = i; });
    auto* co2 = numberInput(QStringLiteral("co2Input"), 312, QString::number(s.co2Coefficient, 'f', 2),
                            [this](const QString& text) {
                                const std::optional<double> v = QALUserSettingModel::parseNumber(text);
                                if (!v) {
                                    QALToastUtil::showText(inputErrorText);
                                    rebuild();
                                    return;
                                }
                                state().co2Coefficient = *v;
                            });
    list->addWidget(row(labelled(QStringLiteral("货币单位"), currency),
                        labelled(QStringLiteral("CO2系数"), withUnit(co2, QStringLiteral("kg/kWh")))));
    list->addStretch(1);
    return tab;
}
