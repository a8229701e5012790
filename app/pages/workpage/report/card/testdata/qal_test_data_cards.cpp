/*
 * Builds the test data cards of a report: rows that show a record's values and, where there is an
 * input, write the user's entry back. qalMakeTestDataCard picks the card from the record's
 * generation and scene, and the card's constructor adds its rows from top to bottom, partly
 * through helpers shared between cards. The getters and stores keep references to the record, so
 * it must outlive the card. Quantities with a selectable unit are stored in one fixed unit and
 * converted only for display and on commit. The sound pressure box comes from a program-wide
 * factory that has to be set before a card is built.
 */
#include "pages/workpage/report/card/testdata/qal_test_data_cards.h"

#include "cfg/qal_config.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "devices/imager/painter/qal_acoustic_overlay_model.h"
#include "utils/qal_tr.h"
#include "utils/widget/qal_input_box.h"
#include "utils/widget/qal_row_input_num_box.h"
#include "utils/widget/qal_select_scroll_box.h"
#include "widget/qal_label_rows.h"

namespace {

QALSoundPressureBoxFactory& soundBoxFactory()
{
    // Created on the first call, so the setter works at any point of start-up, even before other
    // globals of the program exist.
    static QALSoundPressureBoxFactory f;
    return f;
}

using Conv = QALScenarioTypeConvert;

// Gives a select box its current index. The returned function holds a reference to the observable
// and reads it anew on every call, so it follows later changes but must not outlive the record.
template <QALEnum E>
std::function<int()> indexOf(Observable<E>& o)
{
    return [&o] { return qalIndex(o()); };
}

template <QALEnum E>
std::function<void(int)> chooseInto(Observable<E>& o)
{
    // An index outside the list picks the first value.
    return [&o](int i) { o.set(qalEnumFromIndex<E>(i, static_cast<E>(0))); };
}

} // namespace

// Affects only cards built afterwards, because a card calls the factory once, in its constructor.
// An empty function takes the box away again for later cards.
void qalSetSoundPressureBoxFactory(QALSoundPressureBoxFactory factory) { soundBoxFactory() = std::move(factory); }

QString QALTestDataText::soundPressure(const QALDataImageV1& record)
{
    return qal_overlay::selectedPointMaxdB(record) + QStringLiteral(" dB");
}

QString QALTestDataText::perYear(double value, const QString& unit)
{
    // Only an exact 0 becomes a dash. A tiny figure such as 0.001 is still printed as a number and
    // reads "0.00".
    const QString number = value == 0.0 ? QStringLiteral("-") : QString::number(value, 'f', 2);
    return number + QLatin1Char(' ') + unit + qalTr(QStringLiteral("/年"));
}

QString QALTestDataText::leakRate(QALScenarioSceneGasType gas, QALLeakQLeakRateUnitType unit, double mlPerSecond)
{
    // The rate goes in as mL/s together with the gas, since the conversion takes both; the label
    // appended is that of the same `unit`, so number and unit cannot drift apart.
    return Conv::display(gas, unit, mlPerSecond) + QLatin1Char(' ') + qalLabel(unit);
}

namespace {

// Row "声压" of the second-generation cards: the level and the peak box.
void addSoundPressureRow(QALTestDataCardBase* card, QALDataImageV1& r, int rowHeight)
{
    using B = QALTestDataCardBase;
    const int row = card->addRow(QStringLiteral("声压"));
    std::vector<B::Watch> pressureInputs;
    // The text depends on several record fields, so the record itself lists them and each gets a
    // watch. The lambda takes `auto&` because the fields need not share one value type. A field
    // left out here would change without the row being refreshed.
    r.forEachChosenPeakInput([&](auto& field) { pressureInputs.push_back(B::on(field)); });
    card->addReadOnly(row, 0.335, [&r] { return QALTestDataText::soundPressure(r); }, std::move(pressureInputs));
    // The place stays empty both when no factory is set and when the factory returns null. The
    // width passed on assumes a card of at least 600 px, as the card is still under construction
    // and has no final size: a width of 400 gives 0.335 * 600 = 201, a width of 1000 gives 335.
    if (soundBoxFactory())
        if (QWidget* box = soundBoxFactory()(r, 0.335 * qMax(card->width(), 600), rowHeight))
            card->addPart(row, box, 0.335);
}

} // namespace

QALBaseDataCard::QALBaseDataCard(QALDataImageV1& record, int rowHeight, QWidget* parent) :
    QALTestDataCardBase(rowHeight, 20, parent)
{
    addSoundPressureRow(this, record, rowHeight);
}

QALBaseDataCardV0::QALBaseDataCardV0(QALDataImageV0& record, int rowHeight, QWidget* parent) :
    QALTestDataCardBase(rowHeight, 20, parent)
{
    // The label takes 30 % of the width, so a single value part of 0.7 fills the rest of the row.
    // Rows with two parts share out the same 0.7, as 0.55 + 0.15 or 0.4 + 0.3, or use 0.335 twice,
    // which leaves 0.03 between them.
    const int row = addRow(QStringLiteral("声压"));
    addReadOnly(row, 0.7, [&record] { return record.maxdBSplash(); }, {on(record.maxdBSplash)});
}

namespace {

// Voltage, phase and discharge type rows, shared by both generations.
template <typename Record>
void addPowerRows(QALTestDataCardBase* card, Record& r, bool percentBox)
{
    using B = QALTestDataCardBase;
    // Voltage: stored in kV, shown in the record's unit; never negative.
    int row = card->addRow(QString());
    // Watching the unit as well as the voltage makes the number redraw when only the unit changes;
    // the stored kV value is untouched by that. The typed number is converted with the unit
    // selected at the moment of the commit.
    card->addNumber(
        row, QStringLiteral("电压"), 0.335, QALNumberLimits{2, false, 0.0},
        [&r] { return Conv::multipleConvert(QALVoltageUnitType::kV, r.voltageUnit(), r.voltage()); },
        [&r](double x) { return Conv::multipleConvert(r.voltageUnit(), QALVoltageUnitType::kV, x); },
        [&r](double kv) { r.voltage.set(kv); }, {B::on(r.voltage), B::on(r.voltageUnit)});
    card->addSelect(row, 0.335, B::enumLabels<QALVoltageUnitType>(), indexOf(r.voltageUnit), chooseInto(r.voltageUnit),
                    {B::on(r.voltageUnit)});

    row = card->addRow(QStringLiteral("相序"));
    card->addSelect(row, 0.7, B::enumLabels<QALPowerPhaseType>(), indexOf(r.phaseType), chooseInto(r.phaseType),
                    {B::on(r.phaseType)});

    // The user's pick is the record's own field: it holds whatever share it
    // carries and whatever audio window the analysis shows next.
    row = card->addRow(QStringLiteral("放电类型"));
    // Without the percent box the list takes over its share: 0.55 + 0.15 = 0.7. The list shows the
    // type that qalShownPRPD derives from the analysis data and the user's choice together, hence
    // the two watches.
    card->addSelect(
        row, percentBox ? 0.55 : 0.7, B::enumLabels<QALScenarioScenePowerPRPDType>(),
        [&r] { return qalIndex(qalShownPRPD(r).type); },
        [&r](int i) {
            // An index outside the list falls back to `none`.
            const auto type =
                qalEnumFromIndex<QALScenarioScenePowerPRPDType>(i, QALScenarioScenePowerPRPDType::none);
            // The shown entry is read before the choice is overwritten, so the new pick is built
            // from what the user saw when choosing.
            r.prpdChoice.set(qalPickPRPD(type, qalShownPRPD(r)));
        },
        {B::on(r.prpdData), B::on(r.prpdChoice)});
    // Watches the same two fields as the list beside it, so type and percentage change together.
    if (percentBox)
        card->addReadOnly(
            row, 0.15, [&r] { return QString::number(qalShownPRPD(r).percent, 'f', 1) + QStringLiteral("%"); },
            {B::on(r.prpdData), B::on(r.prpdChoice)});
}

// Row "测试距离": metres shown in the configured unit, and the unit box.
template <typename Record>
void addDistanceRow(QALTestDataCardBase* card, Record& r)
{
    using B = QALTestDataCardBase;
    const int row = card->addRow(QString());
    // The display unit belongs to the configuration and not to the record. A change of the setting
    // therefore redraws the number in every open card that has this row, while the record keeps
    // its metres.
    card->addNumber(
        row, QStringLiteral("测试距离"), 0.55, QALNumberLimits{1, false, 0.0},
        [&r] { return Conv::multipleConvert(QALDistanceUnitType::m, QALConfig::distanceUnit()(), r.distance()); },
        [](double x) { return Conv::multipleConvert(QALConfig::distanceUnit()(), QALDistanceUnitType::m, x); },
        [&r](double m) { r.distance.set(m); }, {B::on(r.distance), B::on(QALConfig::distanceUnit())});
    // The unit can only be read here; it is changed through the configuration, which this box
    // watches.
    card->addReadOnly(row, 0.15, [] { return qalLabel(QALConfig::distanceUnit()()); },
                      {B::on(QALConfig::distanceUnit())});
}

} // namespace

QALImageV1PowerTestData::QALImageV1PowerTestData(QALDataImageV1& record, int rowHeight, int rowGap,
                                                 QWidget* parent) :
    QALTestDataCardBase(rowHeight, rowGap, parent)
{
    addSoundPressureRow(this, record, rowHeight);
    addPowerRows(this, record, true);
}

QALImageV0PowerTestData::QALImageV0PowerTestData(QALDataImageV0& record, int rowHeight, int rowGap,
                                                 QWidget* parent) :
    QALTestDataCardBase(rowHeight, rowGap, parent)
{
    addDistanceRow(this, record);
    const int row = addRow(QStringLiteral("声压"));
    addReadOnly(row, 0.7, [&record] { return record.maxdBSplash(); }, {on(record.maxdBSplash)});
    // The file type is read once, while the card is built: a video gets the percent box, other
    // files get the wide list. A later change of the type would not alter the row.
    addPowerRows(this, record, record.dataFileType == QALDataFileType::video);
}

QALImageV1GasTestData::QALImageV1GasTestData(QALDataImageV1& r, int rowHeight, int rowGap, QWidget* parent) :
    QALTestDataCardBase(rowHeight, rowGap, parent)
{
    addDistanceRow(this, r);
    addSoundPressureRow(this, r, rowHeight);

    int row = addRow(QStringLiteral("漏孔类型"));
    addSelect(row, 0.7, enumLabels<QALScenarioSceneGasLeakyType>(), indexOf(r.gasLeakyType),
              chooseInto(r.gasLeakyType), {on(r.gasLeakyType)});
    row = addRow(QStringLiteral("气体类型"));
    // The final `true` turns on limitHeight for this list; the other lists keep the default.
    addSelect(row, 0.7, enumLabels<QALScenarioSceneGasType>(), indexOf(r.gasType), chooseInto(r.gasType),
              {on(r.gasType)}, true);

    // Gauge pressure: never below absolute vacuum.
    row = addRow(QString());
    // Negative input is allowed here, since a gauge pressure below 0 is a partial vacuum. The
    // minimum is compared in kPa, whatever unit is shown: with kPa shown, -101.3 can be stored,
    // while -101.4 lies below -101.325 and is refused.
    addNumber(
        row, QStringLiteral("气体压力"), 0.55, QALNumberLimits{1, true, qalMinimumGaugePressureKpa},
        [&r] {
            return Conv::multipleConvert(QALLeakQPressureUnitType::kpa, QALConfig::gasPressureUnit()(),
                                         r.gasPressure());
        },
        [](double x) {
            return Conv::multipleConvert(QALConfig::gasPressureUnit()(), QALLeakQPressureUnitType::kpa, x);
        },
        [&r](double kpa) { r.gasPressure.set(kpa); }, {on(r.gasPressure), on(QALConfig::gasPressureUnit())});
    addReadOnly(row, 0.15, [] { return qalLabel(QALConfig::gasPressureUnit()()); }, {on(QALConfig::gasPressureUnit())});

    row = addRow(QStringLiteral("泄漏量"));
    // The gas is watched too because it takes part in the conversion: choosing another gas can
    // change the text although the stored leak rate is the same.
    addReadOnly(row, 0.7,
                [&r] { return QALTestDataText::leakRate(r.gasType(), QALConfig::gasLeakageUnit()(), r.gasLeakage()); },
                {on(r.gasLeakage), on(r.gasType), on(QALConfig::gasLeakageUnit())});
    row = addRow(QStringLiteral("用电量"));
    addReadOnly(row, 0.7, [&r] { return QALTestDataText::perYear(r.electricityConsumption(), QStringLiteral("kWh")); },
                {on(r.electricityConsumption)});
    row = addRow(QStringLiteral("经济损失估算"));
    addReadOnly(
        row, 0.7,
        [&r] {
            // The stored loss is converted to the configured currency with the configured currency
            // list. All three sources are watched, so a new currency or a new list refreshes the
            // amount without touching the record.
            const auto currency = QALConfig::currency()();
            const double shown = Conv::display(r.economicLoss(), currency, QALConfig::currencyList()());
            return QString::number(shown, 'f', 2) + QLatin1Char(' ') + qalCurrencySymbol(currency) +
                   qalTr(QStringLiteral("/年"));
        },
        {on(r.economicLoss), on(QALConfig::currency()), on(QALConfig::currencyList())});
    row = addRow(QStringLiteral("CO2排放"));
    addReadOnly(row, 0.7, [&r] { return QALTestDataText::perYear(r.co2Emission(), QStringLiteral("kg")); },
                {on(r.co2Emission)});
}

QALImageV0GasTestData::QALImageV0GasTestData(QALDataImageV0& r, int rowHeight, int rowGap, QWidget* parent) :
    QALTestDataCardBase(rowHeight, rowGap, parent)
{
    addDistanceRow(this, r);
    int row = addRow(QStringLiteral("声压"));
    addReadOnly(row, 0.7, [&r] { return r.maxdBSplash(); }, {on(r.maxdBSplash)});

    row = addRow(QStringLiteral("气体类型"));
    // The width is only a starting size, as the box is added to the row with a share of 0.7.
    QALInputBox::Options o;
    o.width = 200;
    o.height = rowHeight;
    o.text = r.gasType();
    o.maxLength = 150;
    // Keeps the first 15 characters: a text of 20 is stored as 15 and the field is set to the same
    // 15. The field has to be corrected here because the watch below leaves a focused field alone.
    // `m_gas` is tested since it is null until the box has been created.
    o.onSubmitted = [&r, this](const QString& text) {
        const QString cut = text.left(15);
        r.gasType.set(cut);
        if (m_gas && m_gas->text() != cut)
            m_gas->setText(cut);
    };
    m_gas = new QALInputBox(o);
    addPart(row, m_gas, 0.7);
    // Follows changes made elsewhere, but not while the user is typing, as that would replace a
    // half-written text. The box itself is the owner of the watch.
    r.gasType.watch(m_gas, [this](const QString& v) {
        if (!m_gas->hasEditorFocus() && m_gas->text() != v)
            m_gas->setText(v);
    });

    // The costs are in the record's currency: its label stands beside the
    // inputs and the loss alike. A price, a specific power, an energy cost
    // or a working time is never below 0: a negative one would only turn
    // the yearly cost and emission figures negative, so it is refused.
    const auto perUnit = [&r](const char* unit) {
        // Only the pointer to `unit` is kept, and it is read again at each refresh, so pass string
        // literals and never a temporary buffer. The text is decoded as UTF-8 because of the "³"
        // in "/m³".
        return [&r, unit] { return r.currencyLabel() + QString::fromUtf8(unit); };
    };
    row = addRow(QString());
    // The price is shown and stored as the same number, so the place of the conversion function
    // stays empty. The energy cost below works the same way.
    addNumber(row, QStringLiteral("气体价值"), 0.4, QALNumberLimits{2, false, 0.0}, [&r] { return r.gasValue(); }, {},
              [&r](double v) { r.gasValue.set(v); }, {on(r.gasValue)});
    addReadOnly(row, 0.3, perUnit("/m³"), {on(r.currencyLabel)});

    row = addRow(QString());
    // Stored per `min` and shown in the record's own unit. The list beside it changes only that
    // unit; the watch on it then redraws the number from the unchanged stored value.
    addNumber(
        row, QStringLiteral("比功率"), 0.335, QALNumberLimits{2, false, 0.0},
        [&r] {
            return Conv::multipleConvert(QALScenarioSceneGasSpecificPowerUnitType::min, r.gasSpecificPowerUnit(), r.sp());
        },
        [&r](double x) {
            return Conv::multipleConvert(r.gasSpecificPowerUnit(), QALScenarioSceneGasSpecificPowerUnitType::min, x);
        },
        [&r](double v) { r.sp.set(v); }, {on(r.sp), on(r.gasSpecificPowerUnit)});
    addSelect(row, 0.335, enumLabels<QALScenarioSceneGasSpecificPowerUnitType>(), indexOf(r.gasSpecificPowerUnit),
              chooseInto(r.gasSpecificPowerUnit), {on(r.gasSpecificPowerUnit)});

    row = addRow(QString());
    addNumber(row, QStringLiteral("能源成本"), 0.4, QALNumberLimits{2, false, 0.0}, [&r] { return r.ec(); }, {},
              [&r](double v) { r.ec.set(v); }, {on(r.ec)});
    addReadOnly(row, 0.3, perUnit("/kWh"), {on(r.currencyLabel)});

    row = addRow(QString());
    // Stored in the `year` unit, with the same split between stored value and shown unit as the
    // specific power.
    addNumber(
        row, QStringLiteral("工作时长"), 0.335, QALNumberLimits{2, false, 0.0},
        [&r] {
            return Conv::multipleConvert(QALScenarioSceneGasWorkingHoursUnitType::year, r.gasWorkingHoursUnit(),
                                         r.gasWorkingHours());
        },
        [&r](double x) {
            return Conv::multipleConvert(r.gasWorkingHoursUnit(), QALScenarioSceneGasWorkingHoursUnitType::year, x);
        },
        [&r](double v) { r.gasWorkingHours.set(v); }, {on(r.gasWorkingHours), on(r.gasWorkingHoursUnit)});
    addSelect(row, 0.335, enumLabels<QALScenarioSceneGasWorkingHoursUnitType>(), indexOf(r.gasWorkingHoursUnit),
              chooseInto(r.gasWorkingHoursUnit), {on(r.gasWorkingHoursUnit)});

    row = addRow(QStringLiteral("泄漏量/等级"));
    addReadOnly(
        row, 0.7,
        [&r] {
            // The gas of this record is free text and not one of the enum values, so the rate is
            // converted as air and does not depend on the gas row; that is why the gas is not
            // watched. A level of 2 is appended as " (Lv.2.0)".
            return QALTestDataText::leakRate(QALScenarioSceneGasType::air, QALConfig::gasLeakageUnit()(),
                                             r.gasLeakage()) +
                   QStringLiteral(" (Lv.") + QString::number(r.gasLeakageLevel(), 'f', 1) + QLatin1Char(')');
        },
        {on(r.gasLeakage), on(r.gasLeakageLevel), on(QALConfig::gasLeakageUnit())});
    row = addRow(QStringLiteral("用电量"));
    addReadOnly(row, 0.7, [&r] { return QALTestDataText::perYear(r.electricityConsumption(), QStringLiteral("kWh")); },
                {on(r.electricityConsumption)});
    row = addRow(QStringLiteral("经济损失估算"));
    addReadOnly(
        row, 0.7,
        [&r] {
            // The loss is already in the record's currency, so it is printed unconverted with the
            // record's label, unlike the second-generation card, which converts to the configured
            // currency.
            return QString::number(r.economicLoss(), 'f', 2) + QLatin1Char(' ') + r.currencyLabel() +
                   qalTr(QStringLiteral("/年"));
        },
        {on(r.economicLoss), on(r.currencyLabel)});
    row = addRow(QStringLiteral("CO2排放"));
    addReadOnly(row, 0.7, [&r] { return QALTestDataText::perYear(r.co2Emission(), QStringLiteral("kg")); },
                {on(r.co2Emission)});
}

QALImageV1MechanicalTestData::QALImageV1MechanicalTestData(QALDataImageV1& r, int rowHeight, int rowGap,
                                                           QWidget* parent) :
    QALTestDataCardBase(rowHeight, rowGap, parent)
{
    addSoundPressureRow(this, r, rowHeight);
    const int row = addRow(QString());
    // Stored in rpm. Choosing another unit in the list beside it redraws the number and leaves the
    // stored speed as it is.
    addNumber(
        row, QStringLiteral("转速"), 0.335, QALNumberLimits{2, false, 0.0},
        [&r] { return Conv::multipleConvert(QALSpeedUnitType::rpm, r.mechanicalSpeedUnit(), r.mechanicalSpeed()); },
        [&r](double x) { return Conv::multipleConvert(r.mechanicalSpeedUnit(), QALSpeedUnitType::rpm, x); },
        [&r](double v) { r.mechanicalSpeed.set(v); }, {on(r.mechanicalSpeed), on(r.mechanicalSpeedUnit)});
    addSelect(row, 0.335, enumLabels<QALSpeedUnitType>(), indexOf(r.mechanicalSpeedUnit),
              chooseInto(r.mechanicalSpeedUnit), {on(r.mechanicalSpeedUnit)});
}

QALImageV1SoundLevelMeterTestData::QALImageV1SoundLevelMeterTestData(int gap, QWidget* parent) :
    QALTestDataCardBase(40, gap, parent)
{
}

// Returns null for a null record and for one whose class does not match `firstGeneration`, so
// callers must check the result. The card is created without a parent; the caller has to place it
// in a layout or delete it. The scene is read once, so a record that changes its scene needs a new
// card.
QWidget* qalMakeTestDataCard(QALBaseData* record, bool firstGeneration)
{
    if (!record)
        return nullptr;
    const auto scene = record->scenarioMode();
    if (firstGeneration) {
        auto* r = qobject_cast<QALDataImageV0*>(record);
        if (!r)
            return nullptr;
        // First-generation records have cards of their own only for power and gas. Other scenes,
        // mechanical included, get the plain card with the sound pressure row.
        switch (scene) {
        case QALScenarioSceneModeType::power:
            return new QALImageV0PowerTestData(*r);
        case QALScenarioSceneModeType::gas:
            return new QALImageV0GasTestData(*r);
        default:
            return new QALBaseDataCardV0(*r);
        }
    }
    auto* r = qobject_cast<QALDataImageV1*>(record);
    if (!r)
        return nullptr;
    switch (scene) {
    case QALScenarioSceneModeType::power:
        return new QALImageV1PowerTestData(*r);
    case QALScenarioSceneModeType::gas:
        return new QALImageV1GasTestData(*r);
    case QALScenarioSceneModeType::mechanical:
        return new QALImageV1MechanicalTestData(*r);
    // This card takes no record, so it holds no references and watches nothing.
    case QALScenarioSceneModeType::soundLevelMeter:
        return new QALImageV1SoundLevelMeterTestData();
    default:
        return new QALBaseDataCard(*r);
    }
}
