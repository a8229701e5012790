/*
 * Builds the tabs of the second generation's settings page on top of a shared base. Inputs show
 * values from the pending state, converted to the chosen unit or currency where needed, and write
 * edits back to that state. The records are reached only when applyPending() hands the state to
 * the model. Input that is refused shows a toast and calls rebuild(), so that the fields are
 * filled from the state again.
 */
#include "pages/homepage/setting/qal_user_setting_page.h"

#include "cfg/qal_scenario_type_convert.h"
#include "data/qal_data_controller.h"
#include "utils/button/qal_elevated_button.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_logger.h"
#include "utils/theme/qal_assets.h"
#include "utils/widget/qal_input_box.h"
#include "utils/widget/qal_select_scroll_box.h"
#include "utils/widget/qal_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Rounds for display and pads with zeros: 7.126 becomes 7.13 and 5 becomes 5.00.
QString twoDecimals(double v) { return QString::number(v, 'f', 2); }

} // namespace

QALUserSettingPage::QALUserSettingPage(int width, int height, std::function<void()> onClose, QWidget* parent) :
    QALUserSettingPageBase(width, height, std::move(onClose), labelsOf<QALSettingEnumType>(), false, parent)
{
    setObjectName(QStringLiteral("QALUserSettingPage"));
    // Called here and not left to the base constructor: while that runs, a virtual call cannot
    // reach this class's buildTab().
    rebuild();
}

QWidget* QALUserSettingPage::buildTab(int tab)
{
    // An index outside the enum falls back to the system tab, which is also why that case only
    // breaks to the return after the switch.
    switch (qalEnumFromIndex<QALSettingEnumType>(tab, QALSettingEnumType::system)) {
    case QALSettingEnumType::unit: return buildUnitTab();
    case QALSettingEnumType::gas: return buildGasTab();
    case QALSettingEnumType::currency: return buildCurrencyTab();
    case QALSettingEnumType::system: break;
    }
    return buildSystemTab();
}

// The tabs change nothing but the pending state; this passes it on as a whole, together with the
// current data centre.
void QALUserSettingPage::applyPending() { QALUserSettingModel::apply(state(), QALDataController::to()); }

// On failure it shows the error toast and leaves *value untouched. The caller still has to put the
// field's old text back, which the gas cards do through rebuild().
bool QALUserSettingPage::takeNumber(const QString& text, double* value)
{
    const std::optional<double> v = QALUserSettingModel::parseNumber(text);
    if (!v) {
        QALToastUtil::showText(inputErrorText);
        return false;
    }
    *value = *v;
    return true;
}

QWidget* QALUserSettingPage::buildUnitTab()
{
    QALUserSettingState& s = state();
    auto* tab = new QWidget;
    QVBoxLayout* list = beginUnitTab(tab, qalEnumCount<QALLeakQLeakRateUnitType>());
    auto* hours = numberInput(QStringLiteral("workHourInput"), 413, s.workHourText(), [this](const QString& text) {
        if (!state().takeWorkHour(text)) {
            QALToastUtil::showText(inputErrorText);
            rebuild();
        }
    });
    // The callback stores the plain list index, while workingHoursUnitValue() supplies the enum
    // value for the label. The entries therefore have to stay in enum order.
    auto* hoursUnit = select(QStringLiteral("workHourUnitSelect"), 413, qalLabel(s.workingHoursUnitValue()),
                             labelsOf<QALScenarioSceneGasWorkingHoursUnitType>(),
                             [this](int i) { state().workingHoursUnit = i; });
    list->addWidget(row(labelled(QStringLiteral("工作时长"), hours), labelled(QString(), hoursUnit)));
    list->addStretch(1);
    return tab;
}

// Puts the gas type row over a divider and a grid with one card for each gas type. The select sets
// only the type; every card edits its own gas whichever type is selected.
QWidget* QALUserSettingPage::buildGasTab()
{
    QALUserSettingState& s = state();
    auto* tab = new QWidget;
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, kRowGap);
    column->setSpacing(0);

    QStringList gases = labelsOf<QALScenarioSceneGasType>();
    // The pending cards stay as they are: only the type changes.
    auto* type = select(QStringLiteral("gasTypeSelect"), 754, qalLabel(s.gasType), gases, [this](int i) {
        // An index outside the enum counts as air.
        state().gasType = qalEnumFromIndex<QALScenarioSceneGasType>(i, QALScenarioSceneGasType::air);
    });
    QALElevatedButton::Options o;
    o.width = 116;
    o.height = 40;
    o.borderWidth = 1;
    o.borderColour = QColor::fromRgba(0xFF333333u);
    auto* applyAll = new QALElevatedButton(QStringLiteral("应用全部"), o, [this] {
        // Taken by the records on save, like every other setting here.
        state().applyGasTypeToAll = true;
        QALToastUtil::showText(QStringLiteral("保存后应用到全部数据"));
    });
    applyAll->setObjectName(QStringLiteral("applyAllButton"));
    // A translation longer than the button's 116 px takes its room from the select.
    const int wider = qMax(0, applyAll->width() - 116);
    // Select and button always share 870 px. A button grown to 140 px makes wider 24, so the
    // select shrinks to 730 and the button's field grows to 140.
    type->setFixedWidth(754 - wider);
    auto* top = new QWidget;
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(kSide, 0, kSide, 0);
    topRow->setSpacing(0);
    topRow->addWidget(labelled(QStringLiteral("气体类型"), type, 754 - wider));
    topRow->addStretch(1);
    topRow->addWidget(labelled(QString(), applyAll, 116 + wider));
    column->addWidget(top);

    auto* divider = new QWidget;
    // The 1 px line plus a row gap above and below; it has to match the margins set on
    // dividerLayout.
    divider->setFixedHeight(1 + 2 * kRowGap);
    auto* dividerLayout = new QVBoxLayout(divider);
    dividerLayout->setContentsMargins(kSide, kRowGap, kSide, kRowGap);
    auto* line = new QWidget;
    line->setFixedHeight(1);
    // A plain widget paints its palette's window colour only with this set; without it the line
    // would be invisible.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(0xFFE5E5E5u));
    line->setPalette(pal);
    dividerLayout->addWidget(line);
    column->addWidget(divider);

    auto* grid = new QWidget;
    auto* cards = new QGridLayout(grid);
    cards->setContentsMargins(kSide, 0, kSide, 0);
    cards->setHorizontalSpacing(0);
    cards->setVerticalSpacing(0);
    int rowIndex = 0;
    for (QALScenarioSceneGasType gas : qalEnumValues<QALScenarioSceneGasType>()) {
        // The index decides the column: an odd one opens a row at the left, the even one after it
        // fills the right side and ends the row. From rowIndex 1, an odd gas goes to (1, 0) and
        // the next to (1, 1), and rowIndex becomes 2. An air or vacuum entry straight after an odd
        // gas would land on that gas's row, so the enum's order matters here.
        const int i = qalIndex(gas);
        QWidget* card = buildGasCard(gas);
        if (gas == QALScenarioSceneGasType::air || gas == QALScenarioSceneGasType::vacuum) {
            cards->addWidget(card, rowIndex++, 0, 1, 2);
        } else if (i % 2 == 1) {
            cards->addWidget(card, rowIndex, 0);
        } else {
            // The grid has no horizontal spacing, so this margin is the gap between the two
            // columns.
            card->setContentsMargins(12, 0, 0, 0);
            cards->addWidget(card, rowIndex++, 1);
        }
    }
    // Equal stretch keeps both columns equally wide.
    cards->setColumnStretch(0, 1);
    cards->setColumnStretch(1, 1);
    column->addWidget(grid);
    column->addStretch(1);
    return tab;
}

// Builds the card of one gas. Each card has a price; air and vacuum also get specific power and
// energy cost, and air alone a CO2 coefficient.
QWidget* QALUserSettingPage::buildGasCard(QALScenarioSceneGasType gas)
{
    QALUserSettingState& s = state();
    // A copy, used only to fill the fields. Edits go to the entry that state().gasConfig(gas)
    // returns by reference.
    const QALGasConfig c = s.gasConfig(gas);
    const bool wide = gas == QALScenarioSceneGasType::air || gas == QALScenarioSceneGasType::vacuum;
    // Read once per build, so a change of currency shows on the card only after a rebuild.
    const QString symbol = qalCurrencySymbol(s.currencyValue());

    auto* card = new QWidget;
    // Input names such as gasPriceInput repeat on each card; this name tells the cards apart, so a
    // lookup should start from the card.
    card->setObjectName(QStringLiteral("gasCard_") + qalEnumName(gas));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, kRowGap);
    column->setSpacing(16);

    auto* title = new QWidget;
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(8);
    auto* sign = new QLabel;
    sign->setPixmap(QALAssets::pixmap(QStringLiteral("images/separation_sign.png"), QSize(4, 16)));
    sign->setFixedSize(4, 16);
    titleRow->addWidget(sign);
    titleRow->addWidget(new QALText(qalLabel(gas), true, QALText::textStyle18w400()));
    titleRow->addStretch(1);
    column->addWidget(title);

    // Each field writes the card's own entry, found by its gas type.
    auto field = [this, gas](const QString& name, double width, const QString& text,
                             std::function<void(QALGasConfig&, double)> write) {
        // gas and write are captured by value because the callback outlives this method.
        return numberInput(name, width, text, [this, gas, write](const QString& t) {
            double v = 0;
            if (takeNumber(t, &v))
                write(state().gasConfig(gas), v);
            else
                rebuild();
        });
    };
    // The price passes through moneyShown() on its way to the field and moneyStored() on its way
    // back. The two must stay inverse, or entering the number already shown would change the
    // price.
    auto* price = withUnit(field(QStringLiteral("gasPriceInput"), 324, twoDecimals(s.moneyShown(c.gasPrice)),
                                 [this](QALGasConfig& g, double v) { g.gasPrice = state().moneyStored(v); }),
                           symbol + QStringLiteral("/m³"));
    auto* priceField = labelled(QStringLiteral("气体价值"), price, 424);
    if (!wide) {
        column->addWidget(priceField);
        return card;
    }
    const auto unit = s.specificPowerUnitValue();
    // The power is stored in the `min` unit and converted to the selected one for display.
    const double powerShown =
        QALScenarioTypeConvert::multipleConvert(QALScenarioSceneGasSpecificPowerUnitType::min, unit, c.gasSpecificPower);
    auto* unitSelect = select(QStringLiteral("specificPowerUnitSelect"), 190, qalLabel(unit),
                              labelsOf<QALScenarioSceneGasSpecificPowerUnitType>(),
                              [this](int i) { state().specificPowerUnit = i; });
    auto* power = withUnit(field(QStringLiteral("specificPowerInput"), 224, twoDecimals(powerShown),
                                 [this](QALGasConfig& g, double v) {
                                     // The same conversion with source and target swapped. The
                                     // unit is read when the value is written, not when the card
                                     // was built.
                                     g.gasSpecificPower = QALScenarioTypeConvert::multipleConvert(
                                         state().specificPowerUnitValue(),
                                         QALScenarioSceneGasSpecificPowerUnitType::min, v);
                                 }),
                           QString(), unitSelect);
    column->addWidget(row(labelled(QStringLiteral("比功率"), power, 424), priceField));
    auto* energy = withUnit(field(QStringLiteral("energyCostInput"), 324, twoDecimals(s.moneyShown(c.gasEnergyCost)),
                                  [this](QALGasConfig& g, double v) { g.gasEnergyCost = state().moneyStored(v); }),
                            symbol + QStringLiteral("/kWh"));
    // Stays null for vacuum, whose last row then has energy cost as its only field.
    QWidget* co2 = nullptr;
    if (gas == QALScenarioSceneGasType::air)
        co2 = labelled(QStringLiteral("CO2系数"),
                       withUnit(field(QStringLiteral("co2Input"), 324, twoDecimals(c.gasCo2Coefficient),
                                      [](QALGasConfig& g, double v) { g.gasCo2Coefficient = v; }),
                                QStringLiteral("kg/kWh")),
                       424);
    // The layout adds its own 16 between the rows, so the gap comes to kRowGap in all.
    column->addSpacing(kRowGap - 16);
    column->addWidget(row(labelled(QStringLiteral("能源成本"), energy, 424), co2));
    return card;
}

QWidget* QALUserSettingPage::buildCurrencyTab()
{
    QALUserSettingState& s = state();
    // Has to run before pendingRate() is read for the input below.
    s.completeRates();
    auto* tab = new QWidget;
    auto* list = new QVBoxLayout(tab);
    list->setContentsMargins(kSide, 0, kSide, kRowGap);
    list->setSpacing(kRowGap);
    auto* currency = select(QStringLiteral("currencySelect"), 424, QALUserSettingModel::currencyText(s.currency),
                            QALUserSettingModel::currencyTexts(), [this](int i) { state().currency = i; });
    auto* rate = numberInput(QStringLiteral("rateInput"), 413, QALUserSettingModel::rateText(s.pendingRate()),
                             [this](const QString& text) {
                                 // The rate belongs to the currency selected in the state. A
                                 // refused text triggers a rebuild, so the field does not keep
                                 // showing a value that was not taken.
                                 if (!state().takeRate(text)) {
                                     QALToastUtil::showText(inputErrorText);
                                     rebuild();
                                 }
                             });
    // Every rate is counted in USD, so the USD rate itself stays 1.
    if (s.currencyValue() == QALScenarioSceneGasCurrencyType::usd)
        rate->lineEdit()->setReadOnly(true);
    // The rate's label is the chosen currency's own text, fixed when the tab is built.
    list->addWidget(row(labelled(QStringLiteral("货币"), currency, 424),
                        labelled(QALUserSettingModel::currencyText(s.currency), rate)));
    list->addStretch(1);
    return tab;
}
