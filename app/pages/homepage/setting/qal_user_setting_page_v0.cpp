/*
 * Fills the shared settings frame for the first generation: it picks which tab to build, adds
 * currency and CO2 coefficient to the common unit rows, and passes the pending state on when the
 * user saves.
 */
#include "pages/homepage/setting/qal_user_setting_page_v0.h"

#include "data/qal_data_controller_v0.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/widget/qal_input_box.h"
#include "utils/widget/qal_select_scroll_box.h"

#include <QVBoxLayout>

QALUserSettingPageV0::QALUserSettingPageV0(int width, int height, std::function<void()> onClose, QWidget* parent) :
    QALUserSettingPageBase(width, height, std::move(onClose), labelsOf<QALSettingEnumTypeV0>(), true, parent)
{
    setObjectName(QStringLiteral("QALUserSettingPageV0"));
    // Builds the first tab, now that buildTab resolves to this class.
    rebuild();
}

QWidget* QALUserSettingPageV0::buildTab(int tab)
{
    // An index outside the enum counts as system, so every tab but the unit tab shows the system
    // page.
    if (qalEnumFromIndex<QALSettingEnumTypeV0>(tab, QALSettingEnumTypeV0::system) == QALSettingEnumTypeV0::unit)
        return buildUnitTab();
    return buildSystemTab();
}

void QALUserSettingPageV0::applyPending() { QALUserSettingModel::applyV0(state(), QALDataControllerV0::to()); }

QWidget* QALUserSettingPageV0::buildUnitTab()
{
    QALUserSettingState& s = state();
    auto* tab = new QWidget;
    QVBoxLayout* list = beginUnitTab(tab, kLeakRateUnits);

    // Both wait for "保存": the report's label and costs change with the
    // saved currency and coefficient only.
    auto* currency = select(QStringLiteral("currencyUnitSelect"), 413, QALUserSettingModel::currencyText(s.currency),
                            QALUserSettingModel::currencyTexts(), [this](int i) { state().currency = i; });
    // Shows two decimals: 0.785 is rounded in the field, while the state keeps its value until a
    // text is committed.
    auto* co2 = numberInput(QStringLiteral("co2Input"), 312, QString::number(s.co2Coefficient, 'f', 2),
                            [this](const QString& text) {
                                // "1.2.3" passes the field's filter but fails here; the rebuild
                                // then puts the last valid coefficient back into the field.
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
