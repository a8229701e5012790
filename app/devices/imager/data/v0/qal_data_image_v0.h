#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "devices/imager/data/qal_base_data.h"
#include "devices/imager/data/qal_prpd_data_type.h"
#include "devices/imager/data/v0/qal_image_point_v0.h"
#include "utils/qal_json_fwd.h"
#include "utils/qal_observable.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>
#include <vector>

// The record of one first-generation measurement, read in place from its
// folder under the device's export folder: from the device's files until the
// application has saved it, from then on from the application's own
// "info.json" and "mark/mark.json" in the same folder. Nothing is copied: the
// folder stays where the user exported it and is the record's only storage.
class APP_EXPORT QALDataImageV0 : public QALBaseData {
    Q_OBJECT
public:
    QALDataImageV0(const QString& fileName, const QString& originalPath, const QString& dataDir,
                   QALDeviceType deviceType, QALDataFileType dataFileType, QObject* parent = nullptr);
    ~QALDataImageV0() override;

    // A record for a measurement folder as the importer makes it: the folder
    // is both original path and data folder, its name without extension the
    // file name; a "DJIType:" line in "info.dat" marks a drone, a
    // "<name>.mp4" a video.
    static QALDataImageV0* forMeasurementFolder(const QString& folder, QObject* parent = nullptr);

    Observable<QString> dateTime;
    Observable<QString> albumName;
    Observable<QString> infoFileName;
    Observable<QString> showName;
    Observable<QString> version;
    Observable<QString> deviceId;
    Observable<QString> deviceName;
    Observable<QString> infoDeviceType;
    Observable<QString> scenarioName;
    Observable<int> djiType{0};
    Observable<QALAcquisitionCardSamplesType> cardMode{QALAcquisitionCardSamplesType::k96000};
    Observable<QString> currencyLabel{QStringLiteral("$")};
    Observable<QALScenarioScenePowerFrequencyType> powerACFrequency{QALScenarioScenePowerFrequencyType::f50};
    Observable<double> voltage{0.0};
    Observable<QALVoltageUnitType> voltageUnit{QALVoltageUnitType::V};
    Observable<QALPowerPhaseType> phaseType{QALPowerPhaseType::phaseA};
    Observable<QString> assertType;
    Observable<QString> faultSite;
    // The discharge type and share as the application's file holds them:
    // written back as read until the user picks a type.
    QALScenarioScenePowerPRPDType prpdType = QALScenarioScenePowerPRPDType::none;
    double prpdPercentage = 0.0;
    // The discharge type the user picked, stored in "prpdType" and
    // "prpdPercentage" under "prpdTypeChosen"; empty until a pick, and the
    // analysis' own type is shown meanwhile.
    Observable<std::optional<QALPRPDChoice>> prpdChoice;
    // The gas as the device names it (free text, not the gas enumeration).
    Observable<QString> gasType;
    Observable<double> gasCost{0.0};
    Observable<double> sp{0.0};
    Observable<QALScenarioSceneGasSpecificPowerUnitType> gasSpecificPowerUnit{
        QALScenarioSceneGasSpecificPowerUnitType::min};
    Observable<double> gasValue{0.0};
    Observable<double> ec{0.0};
    Observable<bool> gasAutoDistanceEnable{false};
    Observable<double> leakPressure{0.0};
    Observable<QALLeakQPressureUnitType> gasPressureUnit{QALLeakQPressureUnitType::kpa};
    Observable<double> gasLeakage{0.0};
    Observable<double> gasLeakageLevel{0.0};
    Observable<QALLeakQLeakRateUnitType> gasLeakageUnit{QALLeakQLeakRateUnitType::milliliterPerSeconds};
    double gasLeakageCompensationCoefficient = 0.0;
    Observable<QALScenarioSceneGasLeakyType> gasLeakyType{QALScenarioSceneGasLeakyType::none};
    Observable<double> gasWorkingHours{0.0};
    Observable<QALScenarioSceneGasWorkingHoursUnitType> gasWorkingHoursUnit{
        QALScenarioSceneGasWorkingHoursUnitType::year};
    Observable<double> electricityConsumption{0.0};
    Observable<double> economicLoss{0.0};
    Observable<double> co2Emission{0.0};
    Observable<double> distance{1.0};
    Observable<QALDistanceUnitType> distanceUnit{QALDistanceUnitType::m};
    Observable<QString> assertName;
    Observable<QString> assertId;
    Observable<QALSeverityLevelType> severity{QALSeverityLevelType::normal};
    Observable<QALMaintenanceDefinedType> maintenanceRequired{QALMaintenanceDefinedType::no};
    Observable<QALMaintenanceLevelType> maintenanceLevel{QALMaintenanceLevelType::high};
    Observable<QString> maintenanceSuggestion;
    Observable<QString> description;
    Observable<QString> faultAnalysis;
    Observable<QString> faultHanding;
    Observable<QString> weather;
    Observable<int> selectedPointIndex{1};
    Observable<QALScenarioMultiPointType> multiPoints{QALScenarioMultiPointType::one};
    Observable<bool> multiPointsEnable{false};
    Observable<double> dynamicRange{0.5};
    Observable<QALScenarioNephogramColorType> nephogramColor{QALScenarioNephogramColorType::rainbow};
    Observable<double> frequencyDown{0.0};
    Observable<double> frequencyUp{0.0};
    Observable<bool> showWaveForm{false};
    Observable<bool> showFFT{false};
    Observable<bool> showSpectrogram{false};
    Observable<bool> showPRPD{false};
    Observable<double> threshold{0.0};
    Observable<bool> focusMode{false};
    Observable<int> focusWindowRadius{0};
    Observable<bool> focusOutSideShowEnable{false};
    // Magnitude spectra of the audio window at the play position.
    Observable<QVector<QVector<double>>> fftDataList;
    // PRPD result of the audio window at the play position (power scene).
    Observable<QALPRPDDataType> prpdData;
    // PRPD analyser of the signal-processing library (power scene, video).
    void* prpdHandle = nullptr;
    Observable<double> playProgressValue{0.0};
    // Video frame shown; picks the detection point.
    Observable<int> currentFrameIndex{0};
    Observable<bool> firstMarkPhoto{false};
    Observable<bool> secondMarkPhoto{false};
    Observable<bool> thirdMarkPhoto{false};
    Observable<bool> fourthMarkPhoto{false};
    Observable<bool> fifthMarkPhoto{false};
    Observable<QList<int>> markPhotoIndexList{QList<int>{1, 2, 3, 4, 5}};
    // Set by any observed edit, cleared by saving. Values the record derives
    // itself (from the shown frame or the audio window) are not edits.
    bool isModified = false;
    double rx1 = 0.0;
    double rx2 = 0.0;
    double rx3 = 0.0;
    double ry1 = 0.0;
    double ry2 = 0.0;
    double ry3 = 0.0;
    int pddLength = 0;
    QList<QALImagePointV0> detectionPoints;

    // Reads the record's files, reads the level text of a photo and starts
    // watching its fields. False, with `error` set, when a required file is
    // missing or malformed; the record is then not to be imported.
    bool loadInfo(QString* error = nullptr);
    // The same without waiting for the level text, which is read on the OCR
    // thread: `done` runs on the event loop once the record is loaded (or not).
    using LoadDone = std::function<void(bool ok, const QString& error)>;
    void loadInfo(LoadDone done);
    // Yearly power use, loss and CO2 of the leak (gas scene only).
    void recalculateCost();
    // Clears isModified (the name is the data centre's).
    void setModified();
    // Releases the PRPD analyser and the spectra, and stops every watcher,
    // including the one on the global CO2 coefficient.
    void clearMemory();

    QString getVideoPath() const;
    QString getCameraPhoto() const;
    // Width of the picture, -1 when it cannot be read.
    static int getImageWidth(const QString& path);
    // Voice marks: the ".wav" files of the "tag" folder, by file name.
    QStringList getMarkAudioFileList() const;

    // Writes "info.json" and "mark/mark.json" into the data folder, each
    // through a temporary file, and clears isModified. False when writing
    // failed; the files on disk are then the previous ones.
    bool saveData(QString* error = nullptr);
    QALJson toInfoJson() const;
    QALJson toMarkJson() const;
    QALJson scenarioInfo() const;

    QString toString() const;

    // Rectangle (left, top, right, bottom) of the level text in the photo.
    static QRectF ocrRect(bool drone, int djiType, int imageWidth);

    // Loading steps; each throws std::runtime_error on a failure that ends the load.
    void _loadInfoV0File();
    void _loadInfoJsonFile();
    void _loadMarkJsonFile();
    void _ocrMaxdBSplash();

private:
    // loadInfo before and after the level text.
    bool loadFiles(QString* error);
    bool finishLoad(QString* error);
    QRectF levelRect();
    void applyLevelText(bool engineReady, const QString& text);
    void _registerState();
    void _registerPlayState();
    void applyPoint(const QALImagePointV0& point);
    void onFrameIndexChanged(int frame);
    // FFT blocks (and the PRPD result in the power scene) of the audio
    // window at the play position.
    void analyseAudioWindow(const QString& wav);
    template <typename T>
    void markModifiedOn(Observable<T>& value);

    std::vector<QALSubscription> m_stateSubs;
    std::vector<QALSubscription> m_playSubs;
    // Above 0 while the record writes values it derives: those do not mark it.
    int m_derivedWrites = 0;
};
