#pragma once

#include "app/app_export.h"
#include "devices/imager/data/ir/qal_data_infrared_image_v1.h"
#include "devices/imager/data/qal_base_data.h"
#include "devices/imager/data/qal_derived_writes.h"
#include "devices/imager/data/qal_mult_frequency.h"
#include "devices/imager/data/qal_prpd_data_type.h"
#include "utils/qal_event_bus.h"
#include "utils/qal_json_fwd.h"
#include "utils/qal_language_type.h"

#include <QALDoa5/qalmat.h>

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVector>

#include <chrono>
#include <functional>
#include <vector>

class QTimer;

// The record of one second-generation measurement: a ".qdat" archive unpacked
// into a folder of the work directory. Its observable fields carry the keys of
// "info.json" and "mark/mark.json"; edits of stored fields mark the record as
// modified so that it can be saved back into its archive.
//
// The record owns its watchers, its timers and its library handles:
// clearMemory() and destruction drop them, so no callback reaches a cleared or
// deleted record.
class APP_EXPORT QALDataImageV1 : public QALBaseData {
    Q_OBJECT
public:
    QALDataImageV1(const QString& fileName, const QString& originalPath, const QString& dataDir,
                   QALDataFileType dataFileType, QObject* parent = nullptr);
    ~QALDataImageV1() override;

    // ---- state that is not stored ----
    bool isModified = false;
    // An edit: sets isModified and counts it, so that a save which took its
    // snapshot before the edit leaves the record modified.
    void markModified();
    // Values the record computes from its files (peaks, leak rates and their
    // total, cost, the chosen point kept among the points found, the audio
    // window's analysis) are not edits: written while the scope this returns
    // lives, they never mark the record, whenever a load or a render ends.
    [[nodiscard]] QALDerivedWrites derivedWrites() { return QALDerivedWrites(m_derivedWrites); }
    Observable<double> playProgressValue{0.0};
    void* doaResultHandle = nullptr;
    // Peaks of the loaded frame, at most 6.
    Observable<QList<fpoint2d>> doaPeaksList;
    // Leak rate in mL/s per peak.
    Observable<QList<double>> doaLeakageList;
    // The rendered acoustic picture; a null image when there is none.
    Observable<QImage> doaImage;

    // ---- info.json ----
    Observable<QString> dateTime, albumName, infoFileName, showName, version, deviceId, deviceName,
        infoDeviceType, manufacturerName, scenarioName;
    Observable<QALAcquisitionCardSamplesType> cardMode{QALAcquisitionCardSamplesType::k96000};
    Observable<QALLanguageType> language{QALLanguageType::chineseSimplified};
    Observable<QALScenarioSceneGasCurrencyType> currency{QALScenarioSceneGasCurrencyType::usd};
    Observable<QList<double>> currencyList{qalDefaultCurrencyRates()};
    Observable<double> zoomVal{1.0};
    Observable<double> frequencyDown{0.0}, frequencyUp{0.0};
    Observable<bool> showWaveForm{false}, showFFT{false}, showSpectrogram{false}, showPRPD{false};
    Observable<double> threshold{0.0}; // dB SPL
    Observable<bool> focusMode{false};
    Observable<int> focusWindowRadius{0};
    Observable<bool> focusOutSideShowEnable{false}, steadyMode{false}, offscreenMode{false},
        ultrasonicListening{false};
    Observable<double> ultrasonicListeningFreq{0.0}, maxdBSpl{0.0}, maxdBSplExtern{0.0};
    // True when any of the three GPS values is not 0; read, never written.
    Observable<bool> gpsValid{false};
    Observable<double> gpsLongitude{0.0}, gpsLatitude{0.0}, gpsAltitude{0.0};
    Observable<bool> uvcCameraConnected{false};
    Observable<QString> uvcCameraManufacturerName;
    Observable<QALScenarioIRColorType> uvcColor{QALScenarioIRColorType::whiteHot};
    Observable<QALScenarioTempRangeType> uvcTempeRange{QALScenarioTempRangeType::temp120};
    Observable<int> uvcTempeRangeMin{-20}, uvcTempeRangeMax{700};
    Observable<QALScenarioIRTempUnitType> uvcTempUnit{QALScenarioIRTempUnitType::c};
    Observable<double> uvcPlayProgressValue{0.0};
    Observable<int> uvcCameraWidth{384}, uvcCameraHeight{288};
    // Temperatures and measuring marks of the infrared picture; owned.
    QALDataInfraredImageV1 infraredData;
    Observable<double> uvcDistance{0.0}, uvcEmissivity{0.0}, uvcHumidity{0.0}, uvcRectification{0.0},
        uvcAmbientTemperature{0.0}, uvcReflectionTemperature{0.0}, uvcReversal{0.0}, uvcCenterTemperature{0.0},
        uvcMaxX{0.0}, uvcMaxY{0.0}, uvcMaxTemperature{0.0}, uvcMinX{0.0}, uvcMinY{0.0}, uvcMinTemperature{0.0};
    Observable<double> calibrationX{0.0}, calibrationY{0.0}, calibrationSx{0.0}, calibrationSy{0.0},
        calibrationRx{0.0}, calibrationRy{0.0};
    Observable<double> distance{1.0}; // m
    Observable<QALDistanceUnitType> distanceUnit{QALDistanceUnitType::m};

    // ---- mark.json ----
    Observable<QString> assertName, assertId;
    Observable<QALSeverityLevelType> severity{QALSeverityLevelType::normal};
    Observable<QALMaintenanceDefinedType> maintenanceRequired{QALMaintenanceDefinedType::no};
    Observable<QALMaintenanceLevelType> maintenanceLevel{QALMaintenanceLevelType::high};
    Observable<QString> maintenanceSuggestion, description, faultAnalysis, faultHanding, weather;

    // ---- power ----
    Observable<QALScenarioScenePowerFrequencyType> powerACFrequency{QALScenarioScenePowerFrequencyType::f50};
    Observable<double> voltage{0.0};
    Observable<QALVoltageUnitType> voltageUnit{QALVoltageUnitType::V};
    Observable<QALPowerPhaseType> phaseType{QALPowerPhaseType::phaseA};
    Observable<QString> assertType;
    // The discharge type and share as the file holds them: written back as
    // read until the user picks a type.
    QALScenarioScenePowerPRPDType prpdType = QALScenarioScenePowerPRPDType::none;
    double prpdPercentage = 0.0;
    // The discharge type the user picked, stored in "prpdType" and
    // "prpdPercentage" under "prpdTypeChosen"; empty until a pick, and the
    // analysis' own type is shown meanwhile.
    Observable<std::optional<QALPRPDChoice>> prpdChoice;

    // ---- gas ----
    Observable<QALScenarioSceneGasType> gasType{QALScenarioSceneGasType::air};
    Observable<double> gasCost{0.0}, gasSpecificPower{0.0};
    Observable<QALScenarioSceneGasSpecificPowerUnitType> gasSpecificPowerUnit{
        QALScenarioSceneGasSpecificPowerUnitType::min};
    Observable<double> gasPrice{0.0};
    Observable<double> gasCo2Coefficient{0.6};
    Observable<double> gasEnergyCost{0.0};
    Observable<bool> gasAutoDistanceEnable{false};
    Observable<double> gasPressure{0.0}; // kPa
    Observable<QALLeakQPressureUnitType> gasPressureUnit{QALLeakQPressureUnitType::kpa};
    Observable<double> gasLeakage{0.0}; // mL/s
    Observable<QALLeakQLeakRateUnitType> gasLeakageUnit{QALLeakQLeakRateUnitType::milliliterPerSeconds};
    double gasLeakageBaseCoefficient = 0.0;
    double gasLeakageCompensationCoefficient = 0.0;
    Observable<QALScenarioSceneGasLeakyType> gasLeakyType{QALScenarioSceneGasLeakyType::none};
    Observable<double> gasWorkingHours{0.0};
    Observable<QALScenarioSceneGasWorkingHoursUnitType> gasWorkingHoursUnit{
        QALScenarioSceneGasWorkingHoursUnitType::year};
    // Results of the cost computation, not stored.
    Observable<double> electricityConsumption{0.0}, economicLoss{0.0}, co2Emission{0.0};

    // ---- mechanical (mark.json "info") ----
    Observable<QString> mechanicalAssertType;
    Observable<double> mechanicalSpeed{0.0};
    Observable<QALSpeedUnitType> mechanicalSpeedUnit{QALSpeedUnitType::rpm};

    // ---- points and display ----
    Observable<QList<QALMultFrequency>> multFrequencyList;
    Observable<double> multFrequencyValue{0.0};
    Observable<bool> multFrequencySingleMode{false};
    Observable<int> selectedPointIndex{1}; // 1-based
    Observable<QALScenarioMultiPointType> multiPoints{QALScenarioMultiPointType::one};
    Observable<bool> multiPointsEnable{false};
    Observable<double> dynamicRange{0.5};
    Observable<QALScenarioNephogramColorType> nephogramColor{QALScenarioNephogramColorType::rainbow};
    // Which of "mark/mark1.jpg" to "mark/mark4.jpg" the report shows.
    Observable<bool> firstMarkPhoto{false}, secondMarkPhoto{false}, thirdMarkPhoto{false}, fourthMarkPhoto{false};
    Observable<QList<int>> markPhotoIndexList{QList<int>{1, 2, 3, 4}};

    // ---- valve (mark.json) ----
    Observable<QString> valveNo;
    QALValveMediaType valveMediumIndex = QALValveMediaType::gas;
    Observable<double> valvePressure{0.0};
    Observable<QALLeakQPressureUnitType> valvePressureUnit{QALLeakQPressureUnitType::kpa};
    QALValveSensorModel valveSensorType = QALValveSensorModel::xxx;
    QALValveType valveType = QALValveType::ball;
    int valveTestDuration = 0;
    double valveThreshold1 = 0.0, valveThreshold2 = 0.0;
    QALValveResultStatus valveTestResultType = QALValveResultStatus::idle;
    QList<double> valveTestResult;
    Observable<QString> valveFaultAnalysis, valveFaultHanding;
    Observable<QALSeverityLevelType> valveSeverity{QALSeverityLevelType::normal};
    Observable<QString> valveLocation;
    Observable<QALMaintenanceDefinedType> valveMaintenanceRequired{QALMaintenanceDefinedType::no};
    Observable<QALMaintenanceLevelType> valveMaintenanceLevel{QALMaintenanceLevelType::high};

    // ---- analysis of the audio window ----
    // Magnitude spectra of the audio window at the play position.
    Observable<QVector<QVector<double>>> fftDataList;
    // PRPD result of that window (power scene).
    Observable<QALPRPDDataType> prpdData;
    void* prpdHandle = nullptr;

    // ---- loading ----
    // Reads info.json and mark/mark.json, computes the first state, then
    // registers the watchers (so nothing it sets marks the record modified).
    // False, with the reason logged and in `error`, when a file cannot be
    // read; fields read before the failure keep their new values.
    // With `playbackCopy` false the copy the player plays is left to the
    // caller (playbackCopyWork), which makes it off the window's thread.
    bool loadInfo(QString* error = nullptr, bool playbackCopy = true);
    // The making of the copy the player plays ("F_new.wav"), from the
    // recording that loadInfo read of: work on paths alone, for any thread.
    std::function<void()> playbackCopyWork();
    // Opens the .doa reader and loads the peaks of the frame at the play
    // position. The library reads on its own thread; the record polls it every
    // 300 ms on the event loop and gives up after doaPollLimitMs. `done` runs
    // on the event loop when loading ends, also when it fails; it does not run
    // when the record is cleared or destroyed first.
    void loadDoaData(std::function<void()> done = {});
    bool isDoaLoading() const;
    int doaPollLimitMs = 120000;

    // Renders the frame at the play position into doaImage with the record's
    // settings and takes that frame's peaks; in the gas scene the leak rate
    // follows. A failed render keeps what the record shows.
    void updateDoaEngImage();
    // The folder of the PRPD models, beside the program.
    static QString nativeModelDir();

    // ---- gas leak and cost ----
    void recalculateGasLeak();
    void recalculateCost();

    // ---- peaks ----
    void checkSelectedPointIndex();
    // The peaks that count, without the point limit unless only one can show.
    QList<fpoint2d> doaPeaksAvailableList() const;
    // The peaks the labels, the selection box, the sound pressure and the gas
    // total all report, as indices into doaPeaksList, numbered 1.. in order.
    QList<int> reportedPeakIndices() const;

    // Which peaks of a frame show: the first `examined` ones (six at most)
    // while each reaches the threshold; with the focus circle and its outside
    // hidden only the first of them that lies inside the circle, as the camera
    // shows nothing outside it.
    struct PeakRule {
        double threshold = 0;
        int examined = 6;
        bool focusMode = false;
        int focusRadius = 0;
        bool outsideShown = false;
    };
    static QList<int> shownPeakIndices(const QList<fpoint2d>& peaks, const PeakRule& rule);
    // What the rule reads of the record (reportedPeakIndices,
    // doaPeaksAvailableList): `f` is called with each field. Whatever shows,
    // counts or totals the reported peaks follows them through these lists,
    // so an input added here reaches every one of them.
    // The settings that choose among the peaks:
    template <class F>
    void forEachPeakRuleSetting(F&& f)
    {
        f(threshold);
        f(multiPoints);
        f(focusMode);
        f(focusWindowRadius);
        f(focusOutSideShowEnable);
    }
    // The frame's peaks and those settings:
    template <class F>
    void forEachPeakRuleInput(F&& f)
    {
        f(doaPeaksList);
        forEachPeakRuleSetting(f);
    }
    // The sound pressure of the chosen peak: the rule's inputs and the choice.
    template <class F>
    void forEachChosenPeakInput(F&& f)
    {
        forEachPeakRuleInput(f);
        f(selectedPointIndex);
    }
    // From the centre of the 960 x 600 picture, in its pixels.
    static double focusDistance(const fpoint2d& peak);
    // How many peaks a record examines: 1 without a point limit, else the
    // chosen count, one more when the focus circle shows what lies outside it.
    static int pointLimit(QALScenarioMultiPointType multiPoints, bool focusMode, bool outsideShown);
    // 20 log10(v) + 131.5 dB SPL above 1e-8, else -28.5.
    static double peakLevel(double value);

    // Releases the library handles, stops the poll and every watcher, and
    // empties the big lists. Safe to call twice.
    void clearMemory();

    // ---- files ----
    QALJson toInfoJson() const;
    QALJson toMarkJson() const;
    QALJson scenarioInfo() const;

    // Writes the JSON files, packs the folder on a worker and replaces the
    // archive named after showName beside originalPath. `done` gets the
    // outcome on the event loop (not at all when the record is destroyed
    // first). On failure the original archive is untouched and the record
    // stays modified.
    using SaveDone = std::function<void(bool ok, const QString& error)>;
    void saveData(SaveDone done = {});
    bool isSaving() const { return m_saving; }
    // Asked when the target archive is another existing file; true replaces
    // it. Without a question the save is refused.
    using OverwriteQuestion = std::function<bool(const QString& target)>;
    static void setOverwriteQuestion(OverwriteQuestion question);
    // The archive path a save would write.
    QString saveTargetPath() const;
    // A save under a new name wrote `to` and removed `from`: told to whoever
    // keeps a list of archives (a saved project), on the event loop.
    struct ArchiveMove {
        QString from;
        QString to;
    };
    static QALEventBus<ArchiveMove>& archiveMoves();

    QString getThumbnailPath() const;
    QString getCameraPhoto() const;
    QString getInfraredPhoto() const;
    QString getInfraredVideo() const;
    QString getValveImagePath() const;
    QString getMarkAudioFileName() const;
    bool hadValveData() const { return !valveTestResult.isEmpty(); }
    // Which second of the infrared video a position shows (the position
    // rounded): the screen, the PDF and the Word report all show the
    // temperatures of that second's frame.
    static int uvcSecondOf(std::chrono::microseconds position);
    // The second shown at `progress` (0 ... 1) of a video `duration` long.
    static int uvcSecondAt(std::chrono::microseconds duration, double progress);
    // The second shown at the saved play position of a video `duration` long.
    int uvcShownSecond(std::chrono::microseconds duration) const
    {
        return uvcSecondAt(duration, uvcPlayProgressValue());
    }
    // Loads frame `pos` of the infrared temperatures of a video record; the
    // caller takes the marks' temperatures anew from it.
    void loadCurUvcCameraVideoData(int pos);
    // The second last loaded by a video view, -1 since the record loaded: an
    // export finds the marks already taken at that second and leaves them.
    int uvcLoadedSecond() const { return m_uvcLoadedSecond; }

    // Encodes `json` compactly; nothing (with the reason in `error`) when a
    // real is not finite, which JSON cannot hold.
    static std::optional<QByteArray> encodeJson(const QALJson& json, QString* error = nullptr);

signals:
    // The selection flag changed after loading (for the report's lists).
    void selectionChanged(QALScenarioSceneModeType scene, const QString& fileName, bool selected);

private:
    void _loadInfoJsonFile();
    void _loadMarkJsonFile();
    bool _saveInfoJsonFile(QString* error);
    bool _saveMarkJsonFile(QString* error);
    void _registerPlayState();
    // The infrared part: loaded inside the info.json read when the camera was
    // connected (never failing the record), written on save, cleared with
    // the record.
    void loadInfraredPart();
    bool saveInfraredPart(QString* error);
    void clearInfraredPart();

    void updateAudioWindow();
    void pollDoa(qint64 startMs, std::function<void()> done);
    void finishDoaLoad(qint64 startMs);
    void scheduleGasLeakRetry();
    void finishSave(bool ok, const QString& error);

    std::vector<QALSubscription> m_watchers;
    QTimer* m_doaPoll = nullptr;
    QTimer* m_gasLeakRetry = nullptr;
    int m_uvcLoadedSecond = -1;
    int m_gasLeakRetries = 0;
    bool m_saving = false;
    SaveDone m_saveDone;
    quint64 m_changeCount = 0;
    quint64 m_savedChangeCount = 0;
    int m_derivedWrites = 0;
};
