#pragma once

#include "pages/workpage/report/card/testdata/qal_test_data_card_base.h"

#include <functional>

class QALBaseData;
class QALDataImageV0;
class QALDataImageV1;
class QALInputBox;

// The box beside a second-generation sound pressure that picks the peak the
// row shows; set by whoever provides it (the cards leave the place empty
// without one). The width is a first guess: the row sizes the box to 33.5 %
// of the card whenever the card is laid out.
using QALSoundPressureBoxFactory = std::function<QWidget*(QALDataImageV1& record, double width, double height)>;
APP_EXPORT void qalSetSoundPressureBoxFactory(QALSoundPressureBoxFactory factory);

// Texts of the test data rows, shared with the tests.
namespace QALTestDataText {
// "12.3 dB" or "-- dB".
APP_EXPORT QString soundPressure(const QALDataImageV1& record);
// A yearly figure: "12.35 kWh/年", or "- kWh/年" for exactly 0.
APP_EXPORT QString perYear(double value, const QString& unit);
// The leak rate in `unit` with its label, such as "1.50K mL/s".
APP_EXPORT QString leakRate(QALScenarioSceneGasType gas, QALLeakQLeakRateUnitType unit, double mlPerSecond);
} // namespace QALTestDataText

// Lowest gauge pressure there is: absolute vacuum.
inline constexpr double qalMinimumGaugePressureKpa = -101.325;

class APP_EXPORT QALBaseDataCard : public QALTestDataCardBase {
    Q_OBJECT
public:
    QALBaseDataCard(QALDataImageV1& record, int rowHeight = 40, QWidget* parent = nullptr);
};

class APP_EXPORT QALBaseDataCardV0 : public QALTestDataCardBase {
    Q_OBJECT
public:
    QALBaseDataCardV0(QALDataImageV0& record, int rowHeight = 40, QWidget* parent = nullptr);
};

class APP_EXPORT QALImageV1PowerTestData : public QALTestDataCardBase {
    Q_OBJECT
public:
    QALImageV1PowerTestData(QALDataImageV1& record, int rowHeight = 40, int rowGap = 20, QWidget* parent = nullptr);
};

class APP_EXPORT QALImageV0PowerTestData : public QALTestDataCardBase {
    Q_OBJECT
public:
    QALImageV0PowerTestData(QALDataImageV0& record, int rowHeight = 40, int rowGap = 20, QWidget* parent = nullptr);
};

class APP_EXPORT QALImageV1GasTestData : public QALTestDataCardBase {
    Q_OBJECT
public:
    QALImageV1GasTestData(QALDataImageV1& record, int rowHeight = 40, int rowGap = 20, QWidget* parent = nullptr);
};

class APP_EXPORT QALImageV0GasTestData : public QALTestDataCardBase {
    Q_OBJECT
public:
    QALImageV0GasTestData(QALDataImageV0& record, int rowHeight = 40, int rowGap = 20, QWidget* parent = nullptr);
    QALInputBox* gasInput() const { return m_gas; }

private:
    QALInputBox* m_gas = nullptr;
};

class APP_EXPORT QALImageV1MechanicalTestData : public QALTestDataCardBase {
    Q_OBJECT
public:
    QALImageV1MechanicalTestData(QALDataImageV1& record, int rowHeight = 40, int rowGap = 20,
                                 QWidget* parent = nullptr);
};

// The sound level meter has no inputs: an empty body.
class APP_EXPORT QALImageV1SoundLevelMeterTestData : public QALTestDataCardBase {
    Q_OBJECT
public:
    explicit QALImageV1SoundLevelMeterTestData(int gap = 20, QWidget* parent = nullptr);
};

// The test data card of a record's scene (either generation).
APP_EXPORT QWidget* qalMakeTestDataCard(QALBaseData* record, bool firstGeneration);
