#pragma once

// Rules of the acoustic image cards and the test information card that do
// not need a window.

#include "app/app_export.h"
#include "cfg/qal_common_type.h"

#include <QRectF>
#include <QString>
#include <QStringList>
#include <QValidator>

class QALDataImageV1;

namespace qal_card {

// What choosing item `index` of the point-count list (one..five, unlimit)
// sets. The chosen peak stays a valid 1-based number: at most min(A, N),
// never below 1.
struct PointChoice {
    QALScenarioMultiPointType multiPoints = QALScenarioMultiPointType::one;
    bool multiPointsEnable = true;
    int selectedPointIndex = 1;
};
APP_EXPORT PointChoice choosePoints(int index, bool focusMode, bool focusOutSideShowEnable, int availablePeaks,
                                    int selectedPointIndex);
// Applies the choice to the record and queues a render.
APP_EXPORT void applyPointChoice(QALDataImageV1& record, int index);

// A slider position taken to the nearest multiple of 0.5.
APP_EXPORT double roundHalf(double v);

// "GPS : 120.123°E, 30.456°N, 12.3m"
APP_EXPORT QString gpsText(double longitude, double latitude, double altitude);
// "20.0K-40.0K" from kHz values.
APP_EXPORT QString frequencyText(double downKHz, double upKHz);
APP_EXPORT QString dynamicRangeText(double db);
APP_EXPORT QString thresholdText(double db);
APP_EXPORT QString pointsText(QALScenarioMultiPointType multiPoints, bool multiPointsEnable);

// Where the first-generation picture prints its maximum level.
APP_EXPORT QRectF calculateCropRect(QALDeviceType deviceType, int djiType, int frameWidth);

// The test time as "yyyy-MM-dd HH:mm:ss"; the stored text unchanged when it
// is no date and time.
APP_EXPORT QString testTimeText(const QString& dateTime);

// The asset texts' limit: 15 for zh, ja and ko, else 30.
APP_EXPORT int assetTextLimit(const QString& languageCode);
APP_EXPORT bool isWideFontLanguage(const QString& languageCode);
// Language code of the running user-interface locale ("zh" before one is set).
APP_EXPORT QString uiLanguageCode();

// Characters a shown name (which becomes a file name) cannot hold.
APP_EXPORT bool isRefusedNameChar(QChar c);
constexpr int kShowNameTypedMax = 30;
constexpr int kShowNameMax = 15;

// Drops refused characters as they are typed or pasted and stops at 30.
class APP_EXPORT QALShowNameFilter : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};

// Why a new shown name cannot be used ("" when it can). The name becomes
// the archive's file name on save: empty, reserved or trailing-dot names,
// and names of other imported records or of files in the folder, would
// lose a measurement.
APP_EXPORT QString showNameProblem(const QString& name, const QString& currentName, const QStringList& otherNames,
                                   const QString& folder, const QString& extension);

} // namespace qal_card
