/*
 * Loads, recalculates and saves one second-generation record. loadInfo reads info.json and then
 * mark.json into the fields, analyses the audio window and registers the watchers last, so that
 * loading does not count as an edit. From then on a moved play position renews the audio analysis
 * and the sound image, the peaks of that image feed the gas leak, and the leak feeds the cost.
 * Results written under a derivedWrites guard do not mark the record modified. saveData writes the
 * JSON files into the data folder, packs the folder in the background and copies the archive to
 * its target, and finishSave closes the sequence.
 */
#include "devices/imager/data/qal_data_image_v1.h"

#include "cfg/qal_config.h"
#include "devices/imager/data/qal_data_tools.h"
#include "native/qal_doa_native.h"
#include "utils/qal_constant.h"
#include "utils/qal_file.h"
#include "utils/qal_json.h"
#include "utils/qal_language_type.h"
#include "utils/qal_logger.h"
#include "utils/qal_zip_file.h"
#include "utils/qal_safe_file.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

namespace {

// One cap for loading peaks, choosing the shown ones and computing leaks. Because it is the same
// in all three, an index from shownPeakIndices is also an index into the list of leak rates.
constexpr int kMaxPeaks = 6;
// Time between two looks at the reader, so running into doaPollLimitMs is noticed up to one
// interval late.
constexpr int kDoaPollMs = 300;

// A read that cannot go on: a broken file, a null or unconvertible value.
struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Typed look-up of the keys of one decoded JSON object. An absent key gives
// the caller's default; a present null or a value that does not convert ends
// the read.
class KeyReader {
public:
    explicit KeyReader(const QALJson& object) : m(object) {}

    bool has(const char* key) const { return m.find(key) != m.end(); }
    // Returns a pointer into the object, null just for an absent key. A key present with the value
    // null gives a non-null pointer, and get depends on that difference to throw for the one and
    // use the default for the other.
    const QALJson* find(const char* key) const
    {
        const auto it = m.find(key);
        return it == m.end() ? nullptr : &*it;
    }

    template <typename T>
    T get(const char* key, T absent) const
    {
        const QALJson* v = find(key);
        if (!v)
            return absent;
        if (v->is_null())
            throw ReadError(std::string(key) + " is null");
        auto r = asT<T>(*v);
        if (!r)
            throw ReadError(std::string(key) + " does not convert: " + qalJsonTextForm(*v).toStdString());
        return *r;
    }

    // There are two defaults: `absent` is the index assumed when the key is not there, `fallback`
    // is what qalEnumFromIndex is given for an index outside the enum. Neither covers a null or a
    // value that is no number, which still throws in get.
    template <QALEnum E>
    E index(const char* key, long long absent, E fallback) const
    {
        return qalEnumFromIndex<E>(get<long long>(key, absent), fallback);
    }

    template <typename T>
    void read(Observable<T>& field, const char* key, T absent) const
    {
        field.set(get<T>(key, absent));
    }
    void read(Observable<QString>& field, const char* key) const { field.set(get<QString>(key, QString())); }
    void read(Observable<double>& field, const char* key, double absent = 0.0) const
    {
        field.set(get<double>(key, absent));
    }
    void read(Observable<bool>& field, const char* key) const { field.set(get<bool>(key, false)); }

    template <QALEnum E>
    void readIndex(Observable<E>& field, const char* key, long long absent, E fallback) const
    {
        field.set(index<E>(key, absent, fallback));
    }

    // Reals that must be written as reals: integers end the read.
    QList<double> strictReals(const char* key, bool* present = nullptr) const
    {
        QList<double> out;
        const QALJson* v = find(key);
        if (present)
            *present = v && v->is_array();
        // Unlike get, this takes an absent key, a null or a value of another kind as an empty list
        // and does not throw. For the currency rates the size check of the caller then brings in
        // the defaults.
        if (!v || !v->is_array())
            return out;
        for (const QALJson& e : *v) {
            // The parser keeps 1 and 1.0 apart, so [1.0, 2] ends the read at the 2.
            if (!e.is_number_float())
                throw ReadError(std::string(key) + ": element is not a real: " + e.dump());
            out.append(e.get<double>());
        }
        return out;
    }

private:
    // A reference, not a copy: the parsed object has to outlive the reader, which is why the
    // callers keep it in a local of their own.
    const QALJson& m;
};

// Each failure leaves as a ReadError that names the path: a file that does not open, text that
// does not parse, a top-level value that is no object. Without the last check a file holding []
// would look like an object with all keys absent, and the record would quietly take the defaults.
QALJson readJsonFile(const QString& path, QString* text = nullptr)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ReadError("cannot open " + path.toStdString() + ": " + f.errorString().toStdString());
    const QByteArray bytes = f.readAll();
    if (text)
        *text = QString::fromUtf8(bytes);
    QALJson json;
    try {
        json = QALJson::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const std::exception& e) {
        throw ReadError("not JSON: " + path.toStdString() + ": " + e.what());
    }
    if (!json.is_object())
        throw ReadError("not a JSON object: " + path.toStdString());
    return json;
}

// Passes the bytes to QALSafeFile and puts the path in front of its reason. `error` may be null
// and is left alone on success.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    QString why;
    if (!QALSafeFile::save(path, bytes, &why)) {
        if (error)
            *error = QStringLiteral("写入文件失败 %1: %2").arg(path, why);
        return false;
    }
    return true;
}

// Walks arrays and objects down to their leaves, so an infinity inside a nested list is found as
// well. Only reals can fail: text, integers, booleans, null and empty containers pass.
bool recordJsonAllFinite(const QALJson& j)
{
    if (j.is_number_float())
        return std::isfinite(j.get<double>());
    if (j.is_structured())
        for (const QALJson& e : j)
            if (!recordJsonAllFinite(e))
                return false;
    return true;
}

// Same file on disk (both must exist), as the file system decides.
bool sameFile(const QString& a, const QString& b)
{
    // With an error_code a comparison that fails, as for a path that does not exist, gives false
    // instead of throwing. Comparing the files and not the texts keeps two spellings of one path,
    // or a link to it, from counting as two archives.
    std::error_code ec;
    const bool same = std::filesystem::equivalent(std::filesystem::path(QFile::encodeName(a).toStdString()),
                                                  std::filesystem::path(QFile::encodeName(b).toStdString()), ec);
    return !ec && same;
}

// -1 while the leak table loads, 0 when it failed, else its entry count.
int gasTableEntries(void* estimator)
{
    using Fn = int(void*);
    // Looked up by name at run time. When the library has no such function the answer is 0, which
    // recalculateGasLeak takes as a failed table, so no retry is started.
    auto* fn = reinterpret_cast<Fn*>(QALConfig::doa().resolve("GasLeakGetTableEntryCount"));
    return fn ? fn(estimator) : 0;
}

QString pointerText(const void* p) { return QStringLiteral("0x%1").arg(quintptr(p), 0, 16); }

// One question shared by all records, created on first use and empty until setOverwriteQuestion
// fills it. saveData takes an empty question as a refusal.
QALDataImageV1::OverwriteQuestion& overwriteQuestion()
{
    static QALDataImageV1::OverwriteQuestion q;
    return q;
}

} // namespace


// ---- construction -------------------------------------------------------------

QALDataImageV1::QALDataImageV1(const QString& fileName, const QString& originalPath, const QString& dataDir,
                               QALDataFileType dataFileType, QObject* parent)
    : QALBaseData(fileName, originalPath, dataDir, QALDeviceType::secondGeneration, dataFileType, parent)
{
    // Holds until info.json is read; _loadInfoJsonFile then replaces it, with "" when that file
    // has no fileName.
    infoFileName.set(fileName);
    infraredData.setDataImageV1(this);
    QALLoggerManager::info(QStringLiteral("成功创建数据文件对象   %1  %2  %3  %4")
                               .arg(fileName, originalPath, dataDir, qalLabel(dataFileType)));
}

// The native handles are raw pointers that the members' own destructors would not release, so
// clearMemory has to run here.
QALDataImageV1::~QALDataImageV1() { clearMemory(); }

// ---- paths ------------------------------------------------------------------------

QString QALDataImageV1::getThumbnailPath() const { return joinPath(dataDir, QStringLiteral(".thumbnail.jpg")); }
QString QALDataImageV1::getCameraPhoto() const { return joinPath(dataDir, fileName + QStringLiteral("_1.jpg")); }
QString QALDataImageV1::getInfraredPhoto() const { return joinPath(dataDir, fileName + QStringLiteral("_ir.jpg")); }
QString QALDataImageV1::getInfraredVideo() const { return joinPath(dataDir, fileName + QStringLiteral("_ir.mp4")); }
QString QALDataImageV1::getValveImagePath() const { return joinPath(dataDir, QStringLiteral("valveTable.png")); }
QString QALDataImageV1::getMarkAudioFileName() const { return joinPath(dataDir, QStringLiteral("mark/mark.wav")); }

// ---- info.json ----------------------------------------------------------------------

void QALDataImageV1::_loadInfoJsonFile()
{
    // A folder without info.json is no error: the fields keep their values and loadInfo goes on
    // with mark.json.
    const QString path = joinPath(dataDir, QStringLiteral("info.json"));
    if (!FileExtension::secureExistsAsync(path))
        return;
    const QALJson json = readJsonFile(path);
    const KeyReader r(json);

    // Rates: exactly 19 reals, else the built-in ones.
    QList<double> rates = r.strictReals("currencyList");
    // An absent list has size 0 and ends up here too, while a list with an integer in it has
    // already thrown in strictReals.
    if (rates.size() != qalEnumCount<QALScenarioSceneGasCurrencyType>()) {
        QALLoggerManager::warning(QStringLiteral("读取货币汇率出错，使用默认"));
        rates = qalDefaultCurrencyRates();
    }

    // The fields are set one after the other as they are read. If a later key throws, the earlier
    // fields already hold the file's values, and loadInfo reports the failure.
    r.read(dateTime, "dateTime");
    r.read(albumName, "albumName");
    // fileName names the record's files. showName is only displayed until a
    // save makes an archive name of it, and the save checks it then.
    const QString name = r.get<QString>("fileName", QString());
    // An absent key is accepted and stored as "", but a fileName written as "" is refused, since
    // isPlainFileName rejects the empty name.
    if (r.has("fileName") && !isPlainFileName(name))
        throw ReadError("fileName is not a plain file name: " + name.toStdString());
    infoFileName.set(name);
    showName.set(r.get<QString>("showName", name));
    r.read(version, "version");
    r.read(deviceId, "deviceId");
    r.read(deviceName, "deviceName");
    r.read(infoDeviceType, "deviceType");
    r.read(manufacturerName, "manufacturerName");
    r.read(scenarioName, "scenarioName");
    r.readIndex(scenarioMode, "scenarioMode", 0, QALScenarioSceneModeType::base);
    r.readIndex(cardMode, "cardMode", 0, QALAcquisitionCardSamplesType::k96000);
    r.readIndex(language, "language", 0, QALLanguageType::chineseSimplified);
    r.readIndex(currency, "currency", 0, QALScenarioSceneGasCurrencyType::usd);
    currencyList.set(rates);
    // Values outside the range are pulled to its ends: a stored 0.5 becomes 1.0 and a stored 9
    // becomes 6.0.
    zoomVal.set(std::clamp(r.get<double>("zoomVal", 1.0), 1.0, 6.0));
    r.read(frequencyDown, "frequencyDown");
    r.read(frequencyUp, "frequencyUp");
    r.read(showWaveForm, "showWaveForm");
    r.read(showFFT, "showFFT");
    r.read(showPRPD, "showPRPD");
    r.read(showSpectrogram, "showSpectrogram");
    r.read(firstMarkPhoto, "firstMarkPhoto");
    r.read(secondMarkPhoto, "secondMarkPhoto");
    r.read(thirdMarkPhoto, "thirdMarkPhoto");
    r.read(fourthMarkPhoto, "fourthMarkPhoto");
    r.read(dynamicRange, "dynamicRange");
    r.read(threshold, "threshold");

    r.read(gpsLatitude, "gpsLatitude");
    r.read(gpsLongitude, "gpsLongitude");
    r.read(gpsAltitude, "gpsAltitude");
    // Derived, not read from a key: a position whose three values are all exactly 0 counts as
    // none, while 0, 0 and an altitude of 12 count as a position.
    gpsValid.set(gpsLatitude() != 0.0 || gpsLongitude() != 0.0 || gpsAltitude() != 0.0);

    r.read(multiPointsEnable, "multiPointsEnable");
    if (multiPointsEnable()) {
        // The file counts points from 1 and the enum from 0: a stored 3 becomes index 2, and
        // toInfoJson adds the 1 again. When multiPointsEnable is off, the stored count is not
        // looked at.
        const long long stored = r.get<long long>("multiPoints", 1);
        multiPoints.set(qalEnumFromIndex<QALScenarioMultiPointType>(stored - 1, QALScenarioMultiPointType::one));
    } else {
        multiPoints.set(QALScenarioMultiPointType::unlimit);
    }

    r.read(selectedPointIndex, "selectedPointIndex", 1);
    r.readIndex(nephogramColor, "nephogramColor", 0, QALScenarioNephogramColorType::rainbow);
    r.read(focusMode, "focusMode");
    r.read(focusWindowRadius, "focusWindowRadius", 0);
    r.read(focusOutSideShowEnable, "focusOutSideShowEnable");
    r.read(steadyMode, "steadyMode");
    r.read(offscreenMode, "offscreenMode");
    r.read(ultrasonicListening, "ultrasonicListening");
    r.read(ultrasonicListeningFreq, "ultrasonicListeningFreq");
    r.readIndex(distanceUnit, "distanceUnit", 0, QALDistanceUnitType::m);
    r.read(distance, "distance");
    r.read(maxdBSpl, "maxdBSpl");
    r.read(maxdBSplExtern, "maxdBSplExtern");
    r.read(uvcCameraConnected, "uvcCameraConnected");
    // The flag needs the temperature data behind it. Without that file it is cleared, which also
    // skips loadInfraredPart below and saveInfraredPart in a later save.
    if (!FileExtension::secureExistsAsync(joinPath(dataDir, QStringLiteral("ir_temperature_data"))))
        uvcCameraConnected.set(false);
    r.read(uvcCameraManufacturerName, "uvcCameraManufacturerName");

    r.readIndex(uvcColor, "uvcColor", 0, QALScenarioIRColorType::whiteHot);
    r.readIndex(uvcTempeRange, "uvcTempeRange", 0, QALScenarioTempRangeType::temp120);
    r.read(uvcTempeRangeMin, "uvcTempeRangeMin", -20);
    r.read(uvcTempeRangeMax, "uvcTempeRangeMax", 700);
    r.readIndex(uvcTempUnit, "uvcTempUnit", 0, QALScenarioIRTempUnitType::c);
    r.read(uvcCameraWidth, "uvcCameraWidth", 0);
    r.read(uvcCameraHeight, "uvcCameraHeight", 0);
    r.read(uvcDistance, "uvcDistance");
    r.read(uvcEmissivity, "uvcEmissivity");
    r.read(uvcHumidity, "uvcHumidity");
    r.read(uvcRectification, "uvcRectification");
    r.read(uvcAmbientTemperature, "uvcAmbientTemperature");
    r.read(uvcReflectionTemperature, "uvcReflectionTemperature");
    r.read(uvcReversal, "uvcReversal");
    r.read(uvcCenterTemperature, "uvcCenterTemperature");
    r.read(uvcMaxX, "uvcMaxX");
    r.read(uvcMaxY, "uvcMaxY");
    r.read(uvcMaxTemperature, "uvcMaxTemperature");
    r.read(uvcMinX, "uvcMinX");
    r.read(uvcMinY, "uvcMinY");
    r.read(uvcMinTemperature, "uvcMinTemperature");

    // Has to come after uvcCameraWidth and uvcCameraHeight are read, because loadInfraredPart
    // passes them on as the frame size.
    if (uvcCameraConnected())
        loadInfraredPart();

    r.read(calibrationX, "calibrationX");
    r.read(calibrationY, "calibrationY");
    r.read(calibrationSx, "calibrationSx");
    r.read(calibrationSy, "calibrationSy");
    r.read(calibrationRx, "calibrationRx");
    r.read(calibrationRy, "calibrationRy");
    r.readIndex(gasType, "gasType", 0, QALScenarioSceneGasType::air);
    r.read(gasCost, "gasCost");
    r.read(gasSpecificPower, "gasSpecificPower");
    r.readIndex(gasSpecificPowerUnit, "gasSpecificPowerUnit", 0, QALScenarioSceneGasSpecificPowerUnitType::min);
    r.read(gasPrice, "gasPrice");
    r.read(gasCo2Coefficient, "gasCo2Coefficient", 0.6);
    r.read(gasEnergyCost, "gasEnergyCost");
    r.read(gasAutoDistanceEnable, "gasAutoDistanceEnable");
    r.read(gasPressure, "gasPressure");
    r.readIndex(gasPressureUnit, "gasPressureUnit", 0, QALLeakQPressureUnitType::kpa);
    r.read(gasLeakage, "gasLeakage");
    r.readIndex(gasLeakageUnit, "gasLeakageUnit", 0, QALLeakQLeakRateUnitType::milliliterPerSeconds);
    gasLeakageBaseCoefficient = r.get<double>("gasLeakageBaseCoefficient", 0.0);
    gasLeakageCompensationCoefficient = r.get<double>("gasLeakageCompensationCoefficient", 0.0);
    r.readIndex(gasLeakyType, "gasLeakyType", 0, QALScenarioSceneGasLeakyType::none);
    r.read(gasWorkingHours, "gasWorkingHours");
    r.readIndex(gasWorkingHoursUnit, "gasWorkingHoursUnit", 0, QALScenarioSceneGasWorkingHoursUnitType::year);
    r.readIndex(powerACFrequency, "powerACFrequency", 0, QALScenarioScenePowerFrequencyType::f50);
    prpdType = r.index<QALScenarioScenePowerPRPDType>("prpdType", 0, QALScenarioScenePowerPRPDType::none);
    r.get<long long>("assertEnumType", 0); // must convert, then unused
    prpdPercentage = r.get<double>("prpdPercentage", 0.0);
    // toInfoJson writes this key just for a pick. Without it the type and percentage read above
    // stay the file's own values, and an earlier pick held in memory is dropped.
    if (r.get<bool>("prpdTypeChosen", false))
        prpdChoice.set(QALPRPDChoice{prpdType, prpdPercentage});
    else
        prpdChoice.set(std::nullopt);

    // Exactly five items, each read on its own; any other count gives the
    // defaults.
    QList<QALMultFrequency> items;
    // A key that is absent or holds no array leaves the list empty; the defaults are for an array
    // of the wrong length. An item that is null is skipped, so five stored items can give fewer
    // than five here.
    if (const QALJson* list = r.find("multFrequencyList"); list && list->is_array()) {
        if (list->size() == 5) {
            for (const QALJson& e : *list) {
                if (e.is_null())
                    continue;
                tryCatch([&] { items.append(QALMultFrequency::fromJson(e)); });
            }
        } else {
            for (double hz : {20.0, 25.0, 30.0, 35.0, 40.0})
                items.append(QALMultFrequency{hz, false});
        }
    }
    multFrequencyList.set(items);
    r.read(multFrequencyValue, "multFrequencyValue");
    r.read(multFrequencySingleMode, "multFrequencySingleMode");
    // A fraction of the recording, 0 for its start and 1 for its end. updateAudioWindow and
    // finishDoaLoad turn it into a place in the audio and a frame number.
    playProgressValue.set(std::clamp(r.get<double>("playProgressValue", 0.0), 0.0, 1.0));
    uvcPlayProgressValue.set(std::clamp(r.get<double>("uvcPlayProgressValue", 0.0), 0.0, 1.0));
}

// Counterpart of _loadInfoJsonFile: enums are written as their index and text as UTF-8. A new
// stored field needs a line in both, and a place in the lists of _registerPlayState if changing it
// is to mark the record modified.
QALJson QALDataImageV1::toInfoJson() const
{
    QALJson j = QALJson::object();
    j["dateTime"] = dateTime().toStdString();
    j["albumName"] = albumName().toStdString();
    j["fileName"] = infoFileName().toStdString();
    j["showName"] = showName().toStdString();
    j["version"] = version().toStdString();
    j["deviceId"] = deviceId().toStdString();
    j["deviceName"] = deviceName().toStdString();
    j["deviceType"] = infoDeviceType().toStdString();
    j["manufacturerName"] = manufacturerName().toStdString();
    j["scenarioName"] = scenarioName().toStdString();
    j["scenarioMode"] = qalIndex(scenarioMode());
    j["cardMode"] = qalIndex(cardMode());
    j["language"] = qalIndex(language());
    j["currency"] = qalIndex(currency());
    QALJson rates = QALJson::array();
    // Pushed as doubles, so a whole rate such as 7 is written as 7.0 and gets past strictReals on
    // the next load.
    for (double v : currencyList())
        rates.push_back(v);
    j["currencyList"] = rates;
    j["zoomVal"] = zoomVal();
    j["frequencyDown"] = frequencyDown();
    j["frequencyUp"] = frequencyUp();
    j["showWaveForm"] = showWaveForm();
    j["showFFT"] = showFFT();
    j["showPRPD"] = showPRPD();
    j["showSpectrogram"] = showSpectrogram();
    j["firstMarkPhoto"] = firstMarkPhoto();
    j["secondMarkPhoto"] = secondMarkPhoto();
    j["thirdMarkPhoto"] = thirdMarkPhoto();
    j["fourthMarkPhoto"] = fourthMarkPhoto();
    j["dynamicRange"] = dynamicRange();
    j["threshold"] = threshold();
    j["multiPoints"] = qalIndex(multiPoints()) + 1;
    j["selectedPointIndex"] = selectedPointIndex();
    j["multiPointsEnable"] = multiPointsEnable();
    j["nephogramColor"] = qalIndex(nephogramColor());
    j["focusMode"] = focusMode();
    j["focusWindowRadius"] = focusWindowRadius();
    j["focusOutSideShowEnable"] = focusOutSideShowEnable();
    j["steadyMode"] = steadyMode();
    j["offscreenMode"] = offscreenMode();
    j["ultrasonicListening"] = ultrasonicListening();
    j["ultrasonicListeningFreq"] = ultrasonicListeningFreq();
    j["distanceUnit"] = qalIndex(distanceUnit());
    j["distance"] = distance();
    j["maxdBSpl"] = maxdBSpl();
    j["maxdBSplExtern"] = maxdBSplExtern();
    j["uvcCameraConnected"] = uvcCameraConnected();
    j["uvcCameraManufacturerName"] = uvcCameraManufacturerName().toStdString();
    j["uvcCameraWidth"] = uvcCameraWidth();
    j["uvcCameraHeight"] = uvcCameraHeight();
    j["uvcColor"] = qalIndex(uvcColor());
    j["uvcTempeRange"] = qalIndex(uvcTempeRange());
    j["uvcTempeRangeMin"] = uvcTempeRangeMin();
    j["uvcTempeRangeMax"] = uvcTempeRangeMax();
    j["uvcTempUnit"] = qalIndex(uvcTempUnit());
    j["uvcDistance"] = uvcDistance();
    j["uvcEmissivity"] = uvcEmissivity();
    j["uvcHumidity"] = uvcHumidity();
    j["uvcRectification"] = uvcRectification();
    j["uvcAmbientTemperature"] = uvcAmbientTemperature();
    j["uvcReflectionTemperature"] = uvcReflectionTemperature();
    j["uvcReversal"] = uvcReversal();
    j["uvcCenterTemperature"] = uvcCenterTemperature();
    j["uvcMaxX"] = uvcMaxX();
    j["uvcMaxY"] = uvcMaxY();
    j["uvcMaxTemperature"] = uvcMaxTemperature();
    j["uvcMinX"] = uvcMinX();
    j["uvcMinY"] = uvcMinY();
    j["uvcMinTemperature"] = uvcMinTemperature();
    j["calibrationX"] = calibrationX();
    j["calibrationY"] = calibrationY();
    j["calibrationSx"] = calibrationSx();
    j["calibrationSy"] = calibrationSy();
    j["calibrationRx"] = calibrationRx();
    j["calibrationRy"] = calibrationRy();
    j["gasCost"] = gasCost();
    j["gasType"] = qalIndex(gasType());
    j["gasCostUnit"] = 0;
    j["gasSpecificPower"] = gasSpecificPower();
    j["gasSpecificPowerUnit"] = qalIndex(gasSpecificPowerUnit());
    j["gasPrice"] = gasPrice();
    j["gasCo2Coefficient"] = gasCo2Coefficient();
    j["gasEnergyCost"] = gasEnergyCost();
    j["gasAutoDistanceEnable"] = gasAutoDistanceEnable();
    j["gasPressure"] = gasPressure();
    j["gasPressureUnit"] = qalIndex(gasPressureUnit());
    j["gasLeakage"] = gasLeakage();
    j["gasLeakageUnit"] = qalIndex(gasLeakageUnit());
    j["gasLeakageBaseCoefficient"] = gasLeakageBaseCoefficient;
    j["gasLeakageCompensationCoefficient"] = gasLeakageCompensationCoefficient;
    j["gasLeakyType"] = qalIndex(gasLeakyType());
    j["gasWorkingHours"] = gasWorkingHours();
    j["gasWorkingHoursUnit"] = qalIndex(gasWorkingHoursUnit());
    j["powerACFrequency"] = qalIndex(powerACFrequency());
    // Only a pick replaces the file's own values: the analysis' type is made
    // again on every load.
    const std::optional<QALPRPDChoice>& chosen = prpdChoice();
    j["prpdType"] = qalIndex(chosen ? chosen->type : prpdType);
    j["prpdPercentage"] = chosen ? chosen->percent : prpdPercentage;
    // Left out when there is no pick, because the reader takes the absent key as false.
    if (chosen)
        j["prpdTypeChosen"] = true;
    QALJson items = QALJson::array();
    for (const QALMultFrequency& m : multFrequencyList())
        items.push_back(m.toJson());
    j["multFrequencyList"] = items;
    j["multFrequencyValue"] = multFrequencyValue();
    j["multFrequencySingleMode"] = multFrequencySingleMode();
    j["playProgressValue"] = playProgressValue();
    j["uvcPlayProgressValue"] = uvcPlayProgressValue();
    return j;
}

std::optional<QByteArray> QALDataImageV1::encodeJson(const QALJson& json, QString* error)
{
    // JSON has no NaN or infinity; written as null they would make the file
    // unreadable on the next load.
    if (!recordJsonAllFinite(json)) {
        if (error)
            *error = QStringLiteral("数据含有非有限数值, 无法保存");
        return std::nullopt;
    }
    // dump throws on text that is not valid UTF-8, for instance. The exception ends here as an
    // empty optional and a message, so callers have one kind of failure to handle.
    try {
        return QByteArray::fromStdString(json.dump());
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
    }
    return std::nullopt;
}

bool QALDataImageV1::_saveInfoJsonFile(QString* error)
{
    // When encoding fails the && stops before the write, and the file on disk stays as it was.
    const auto bytes = encodeJson(toInfoJson(), error);
    return bytes && writeFileAtomically(joinPath(dataDir, QStringLiteral("info.json")), *bytes, error);
}

// ---- mark.json --------------------------------------------------------------------------

void QALDataImageV1::_loadMarkJsonFile()
{
    const QString markPath = joinPath(dataDir, QStringLiteral("mark/mark.json"));
    const QString infoPath = joinPath(dataDir, QStringLiteral("info.json"));
    // Shared by both branches below, since the valve keys sit at the top level of mark.json and,
    // without that file, at the top level of info.json.
    const auto readValve = [this](const KeyReader& r) {
        r.get<long long>("valveSensorType", 0); // must convert; the model is fixed
        valveType = r.index<QALValveType>("valveType", 0, QALValveType::ball);
        valveTestDuration = r.get<int>("valveTestDuration", 0);
        valveThreshold1 = r.get<double>("valveThreshold1", 0.0);
        valveThreshold2 = r.get<double>("valveThreshold2", 0.0);
        r.read(valveNo, "valveNo");
        valveMediumIndex = r.index<QALValveMediaType>("valveMediumIndex", 0, QALValveMediaType::gas);
        r.read(valvePressure, "valvePressure");
        r.readIndex(valvePressureUnit, "valvePressureUnit", 0, QALLeakQPressureUnitType::kpa);
        valveTestResultType = r.index<QALValveResultStatus>("valveTestResultType", 0, QALValveResultStatus::idle);
        valveTestResult = r.strictReals("valveTestResult");
        r.read(valveFaultAnalysis, "valveFaultAnalysis");
        r.read(valveFaultHanding, "valveFaultHanding");
        r.readIndex(valveSeverity, "valveSeverity", 0, QALSeverityLevelType::normal);
        r.read(valveLocation, "valveLocation");
        // An absent key stands for index 1 here and for index 2 on the next line, whereas the
        // general maintenance fields of the record take index 0.
        r.readIndex(valveMaintenanceRequired, "valveMaintenanceRequired", 1, QALMaintenanceDefinedType::required);
        r.readIndex(valveMaintenanceLevel, "valveMaintenanceLevel", 2, QALMaintenanceLevelType::high);
    };
    // Also shared, but at different depths: mark.json keeps these keys inside its "info" object,
    // info.json at its top level.
    const auto readPower = [this](const KeyReader& r) {
        r.read(voltage, "voltage");
        r.readIndex(voltageUnit, "voltageUnit", 0, QALVoltageUnitType::kV);
        r.readIndex(phaseType, "phaseType", 0, QALPowerPhaseType::phaseA);
        r.read(assertType, "assertType");
    };

    // When mark.json exists it is the sole source of the assessment, and info.json is not asked
    // for keys it lacks.
    if (FileExtension::secureExistsAsync(markPath)) {
        QString text;
        const QALJson json = readJsonFile(markPath, &text);
        QALLoggerManager::debug(QStringLiteral("文件存在   %1   %2").arg(markPath, text));
        const KeyReader r(json);
        r.read(assertName, "assertName");
        r.read(assertId, "assertId");
        r.readIndex(severity, "severity", 0, QALSeverityLevelType::normal);
        r.readIndex(maintenanceRequired, "maintenanceRequired", 0, QALMaintenanceDefinedType::required);
        r.readIndex(maintenanceLevel, "maintenanceLevel", 0, QALMaintenanceLevelType::high);
        r.read(maintenanceSuggestion, "maintenanceSuggestion");
        r.read(description, "description");
        r.read(faultAnalysis, "faultAnalysis");
        r.read(faultHanding, "faultHanding");
        r.read(weather, "weather");
        readValve(r);

        // The scene decides how "info" is laid out. It comes from info.json, so _loadInfoJsonFile
        // has to run before this method.
        const QALScenarioSceneModeType scene = scenarioMode();
        const bool sceneHasInfo = scene == QALScenarioSceneModeType::power || scene == QALScenarioSceneModeType::gas
                                  || scene == QALScenarioSceneModeType::mechanical;
        const QALJson* info = r.find("info");
        if (!sceneHasInfo || !info)
            return;
        // An absent "info" is skipped above, but one that is null or a list ends the load. In
        // scenes that have no such part it is not looked at.
        if (!info->is_object())
            throw ReadError("info is not a map: " + info->dump());
        const KeyReader ri(*info);
        if (scene == QALScenarioSceneModeType::power) {
            readPower(ri);
            QALLoggerManager::debug(QStringLiteral("voltage.value     %1   %2    %3     %4  ")
                                        .arg(qalDoubleText(voltage()), qalEnumText(voltageUnit()),
                                             qalEnumText(phaseType()), assertType()));
        } else if (scene == QALScenarioSceneModeType::gas) {
            // These four fields were already read from info.json, and the values here replace
            // them. A key absent from "info" sets its field to the default and does not keep the
            // earlier value.
            ri.readIndex(gasType, "gasType", 0, QALScenarioSceneGasType::air);
            ri.read(gasPressure, "gasPressure");
            ri.readIndex(gasPressureUnit, "gasPressureUnit", 0, QALLeakQPressureUnitType::kpa);
            ri.readIndex(gasLeakyType, "gasLeakyType", 0, QALScenarioSceneGasLeakyType::none);
        } else {
            // The same key "assertType" goes to another field than in the power scene, so the two
            // scenes do not overwrite each other's text in memory.
            ri.read(mechanicalAssertType, "assertType");
            ri.read(mechanicalSpeed, "speed");
            ri.readIndex(mechanicalSpeedUnit, "speedUnit", 0, QALSpeedUnitType::rpm);
            QALLoggerManager::debug(QStringLiteral("%1  %2  %3").arg(mechanicalAssertType(),
                                                                     qalDoubleText(mechanicalSpeed()),
                                                                     qalEnumText(mechanicalSpeedUnit())));
        }
        return;
    }

    if (!FileExtension::secureExistsAsync(infoPath))
        return;
    // Without mark.json the device keeps part of the assessment in info.json.
    const QALJson json = readJsonFile(infoPath);
    const KeyReader r(json);
    r.readIndex(severity, "severity", 0, QALSeverityLevelType::normal);
    r.read(faultAnalysis, "faultAnalysis");
    r.read(faultHanding, "faultHanding");
    r.readIndex(maintenanceRequired, "maintenanceRequired", 0, QALMaintenanceDefinedType::required);
    r.readIndex(maintenanceLevel, "maintenanceLevel", 0, QALMaintenanceLevelType::high);
    readValve(r);
    // Read whatever the scene is, unlike in the mark.json branch, where the scene selects the
    // reader.
    readPower(r);
}

QALJson QALDataImageV1::scenarioInfo() const
{
    // Writes the keys that _loadMarkJsonFile expects for the current scene. Values belonging to
    // another scene are not written, so changing the scene before a save changes what "info"
    // holds.
    QALJson j = QALJson::object();
    switch (scenarioMode()) {
    case QALScenarioSceneModeType::power:
        j["voltage"] = voltage();
        j["voltageUnit"] = qalIndex(voltageUnit());
        j["phaseType"] = qalIndex(phaseType());
        j["assertType"] = assertType().toStdString();
        break;
    case QALScenarioSceneModeType::gas:
        j["gasType"] = qalIndex(gasType());
        j["gasPressure"] = gasPressure();
        j["gasPressureUnit"] = qalIndex(gasPressureUnit());
        j["gasLeakyType"] = qalIndex(gasLeakyType());
        break;
    case QALScenarioSceneModeType::mechanical:
        j["assertType"] = mechanicalAssertType().toStdString();
        j["speed"] = mechanicalSpeed();
        j["speedUnit"] = qalIndex(mechanicalSpeedUnit());
        break;
    // Other scenes give an empty object, which toMarkJson still stores as "info"; the loader does
    // not open it for them.
    default: break;
    }
    return j;
}

QALJson QALDataImageV1::toMarkJson() const
{
    QALJson j = QALJson::object();
    j["assertName"] = assertName().toStdString();
    j["assertId"] = assertId().toStdString();
    j["severity"] = qalIndex(severity());
    j["maintenanceRequired"] = qalIndex(maintenanceRequired());
    j["maintenanceLevel"] = qalIndex(maintenanceLevel());
    j["maintenanceSuggestion"] = maintenanceSuggestion().toStdString();
    j["description"] = description().toStdString();
    j["faultAnalysis"] = faultAnalysis().toStdString();
    j["faultHanding"] = faultHanding().toStdString();
    j["weather"] = weather().toStdString();
    j["valveNo"] = valveNo().toStdString();
    j["valveMediumIndex"] = qalIndex(valveMediumIndex);
    j["valvePressure"] = valvePressure();
    j["valvePressureUnit"] = qalIndex(valvePressureUnit());
    j["valveSensorType"] = 0;
    j["valveType"] = qalIndex(valveType);
    j["valveTestDuration"] = valveTestDuration;
    j["valveThreshold1"] = valveThreshold1;
    j["valveThreshold2"] = valveThreshold2;
    j["valveTestResultType"] = qalIndex(valveTestResultType);
    QALJson results = QALJson::array();
    // Doubles again, so that whole results are written with a decimal point and strictReals
    // accepts them.
    for (double v : valveTestResult)
        results.push_back(v);
    j["valveTestResult"] = results;
    j["valveFaultAnalysis"] = valveFaultAnalysis().toStdString();
    j["valveFaultHanding"] = valveFaultHanding().toStdString();
    j["valveSeverity"] = qalIndex(valveSeverity());
    j["valveLocation"] = valveLocation().toStdString();
    j["valveMaintenanceRequired"] = qalIndex(valveMaintenanceRequired());
    j["valveMaintenanceLevel"] = qalIndex(valveMaintenanceLevel());
    j["info"] = scenarioInfo();
    return j;
}

bool QALDataImageV1::_saveMarkJsonFile(QString* error)
{
    // Encoding comes first, so values that cannot be written leave neither a new "mark" folder nor
    // a changed mark.json.
    const auto bytes = encodeJson(toMarkJson(), error);
    if (!bytes)
        return false;
    const QString folder = joinPath(dataDir, QStringLiteral("mark"));
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("无法创建目录 ") + folder;
        return false;
    }
    return writeFileAtomically(joinPath(dataDir, QStringLiteral("mark/mark.json")), *bytes, error);
}

// ---- infrared part ----------------------------------------------------------------------

// The infrared part is optional: whatever fails in it is logged and the
// record loads without it.
void QALDataImageV1::loadInfraredPart()
{
    // Stands for no second loaded. It cannot clash with a real one, since uvcSecondOf does not go
    // below 0.
    m_uvcLoadedSecond = -1;
    infraredData.loadRecordData(dataDir, getInfraredPhoto(), getInfraredVideo(), uvcCameraWidth(), uvcCameraHeight());
}

bool QALDataImageV1::saveInfraredPart(QString* error)
{
    return infraredData.saveData(joinPath(dataDir, QALDataInfraredImageV1::listFileName), error);
}

void QALDataImageV1::clearInfraredPart()
{
    m_uvcLoadedSecond = -1;
    infraredData.clearMemory();
}

int QALDataImageV1::uvcSecondOf(std::chrono::microseconds position)
{
    // Rounds to the nearest second, halves upwards: 1,499,999 µs gives 1 and 1,500,000 µs gives 2.
    // Negative positions count as 0.
    return int(std::llround(double(std::max<long long>(0, position.count())) / 1e6));
}

int QALDataImageV1::uvcSecondAt(std::chrono::microseconds duration, double progress)
{
    // Progress outside 0 to 1 is pulled to the nearer end. A duration of 10 s at progress 0.25 is
    // 2.5 s and gives second 3; progress 1.4 gives second 10.
    const double position = double(std::max<long long>(0, duration.count())) * std::clamp(progress, 0.0, 1.0);
    return uvcSecondOf(std::chrono::microseconds(std::llround(position)));
}

void QALDataImageV1::loadCurUvcCameraVideoData(int pos)
{
    // Noted before the load starts, so it tells which second was last asked for, not whether its
    // data has arrived.
    m_uvcLoadedSecond = pos;
    QALLoggerManager::debug(QStringLiteral("===开始加载红外数据uvcVideoPlayPos %1  pos=%2").arg(dataDir).arg(pos));
    infraredData.loadUvcCameraVideoData(joinPath(dataDir, QALDataInfraredImageV1::temperatureFileName),
                                        uvcCameraWidth(), uvcCameraHeight(), pos);
}

// ---- loading ------------------------------------------------------------------------------------

std::function<void()> QALDataImageV1::playbackCopyWork()
{
    // The paths are worked out now and captured by value, so the returned work does not touch the
    // record, whenever it runs. With ultrasonic listening on, the copy is made from the
    // "_super.wav" file, otherwise from the recording.
    const QString played = getFullName() + QStringLiteral("_new.wav");
    if (ultrasonicListening())
        return [played, super = getFullName() + QStringLiteral("_super.wav")] { saveNewSuperWavFile(played, super); };
    return [played, wav = wavFullName()] { saveNewMaxWavFile(played, wav); };
}

bool QALDataImageV1::loadInfo(QString* error, bool playbackCopy)
{
    // On a repeated load the old watchers would take each field read from the files for an edit
    // and start calculations on half-read values. After a failed load they stay removed until a
    // load succeeds.
    m_watchers.clear();
    try {
        _loadInfoJsonFile();
        _loadMarkJsonFile();
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        QALLoggerManager::error(QStringLiteral("读取数据文件失败  %1  %2").arg(dataDir, text));
        if (error)
            *error = text;
        return false;
    }

    // The copy the player plays, then the analysis of the window at the play
    // position.
    if (playbackCopy)
        playbackCopyWork()();
    // Created once and then kept until clearMemory, so loading the record again reuses the handle.
    // Other scenes do without it.
    if (scenarioMode() == QALScenarioSceneModeType::power && !prpdHandle) {
        const QString models = nativeModelDir();
        // A model file that is not there is logged but does not stop the creation of the handle.
        for (const char* model : {"SVM1.txt", "SVM2.txt"}) {
            const QString path = joinPath(models, QString::fromLatin1(model));
            if (!FileExtension::secureExistsAsync(path))
                QALLoggerManager::error(QStringLiteral("PRPD 模型文件不存在  ") + path);
        }
        prpdHandle = QALConfig::doa().CreatePRPDHandle(models);
    }
    updateAudioWindow();
    // Comes last, after all the writes of the load, so that none of them marks the record
    // modified.
    _registerPlayState();
    return true;
}

QString QALDataImageV1::nativeModelDir()
{
    // Resolved against the program, not the current directory: started from
    // elsewhere the analyser would silently run without its models.
    return qalNativeAssetsDir();
}

void QALDataImageV1::updateAudioWindow()
{
    // Lives to the end of the function. While such a guard exists, m_derivedWrites is not 0 and
    // the edit watchers leave the record unmarked.
    const QALDerivedWrites derived = derivedWrites();
    // The window is cut from the recording and not from the copy made for listening, so switching
    // ultrasonic listening does not change the analysis.
    const QVector<float> samples = getWaveAudioDurationSamples(cardMode(), wavFullName(), playProgressValue());
    fftDataList.set(convertFFTwithData(cardMode(), samples));
    // Without a handle the spectrum is still renewed, and prpdData keeps what it had.
    if (scenarioMode() == QALScenarioSceneModeType::power && prpdHandle) {
        prpdData.set(convertPRPDwithData(cardMode(), powerACFrequency(), prpdHandle, samples));
        prpdData.refresh();
    }
}

void QALDataImageV1::updateDoaEngImage()
{
    // A missing reader or renderer is logged by the render and keeps what
    // the record shows.
    const QALDerivedWrites derived = derivedWrites();
    QALDoaRenderSettings settings;
    settings.dynamicRange = dynamicRange();
    settings.nephogramColor = nephogramColor();
    settings.multiPoints = multiPoints();
    settings.threshold = threshold();
    settings.zoomVal = zoomVal();
    settings.focusMode = focusMode();
    settings.focusWindowRadius = focusWindowRadius();
    settings.focusOutSideShowEnable = focusOutSideShowEnable();
    QALDoaRenderResult result = renderDoaEngImage(QALConfig::doa(), QALConfig::doaHandle(),
                                                  QALDoaRenderInput{doaResultHandle, playProgressValue()}, settings);
    if (!result.valid)
        return;
    // The peaks go in first, then the leak is computed from them, and the image comes last. A view
    // that redraws on doaImage therefore finds peaks and leak rates of the same frame.
    doaPeaksList.update([&](QList<fpoint2d>& l) { l = result.peaks; });
    if (scenarioMode() == QALScenarioSceneModeType::gas)
        recalculateGasLeak();
    doaImage.update([&](QImage& image) { image = std::move(result.image); });
}

void QALDataImageV1::_registerPlayState()
{
    // Registering on top of existing watchers would run each reaction twice. Clearing the list
    // ends the old ones.
    m_watchers.clear();
    // Selection is passed on as a signal and does not mark the record modified, since it is not
    // stored in either JSON file.
    m_watchers.push_back(isSelected.watch([this](bool selected) {
        QALLoggerManager::debug(QStringLiteral("全选状态更新。。。。。。。。。。。。。。。。。。。。。。。"));
        emit selectionChanged(scenarioMode(), fileName, selected);
    }));

    // A watcher marks the record only while no derivedWrites guard is alive. That is how
    // gasLeakage and selectedPointIndex can be stored fields and still be recalculated without
    // counting as edits.
    const auto watchEdits = [this](auto& field) {
        m_watchers.push_back(field.watch([this](const auto&) {
            if (m_derivedWrites == 0)
                markModified();
        }));
    };
    // The fold registers one watcher for each field passed, in the order of the arguments.
    const auto markAll = [&](auto&... fields) { (watchEdits(fields), ...); };
    // Every stored observable but the rates and the infrared frame size.
    markAll(dateTime, albumName, infoFileName, showName, version, deviceId, deviceName, infoDeviceType,
            manufacturerName, scenarioName, scenarioMode, cardMode, language, zoomVal, frequencyDown, frequencyUp,
            showWaveForm, showFFT, showPRPD, showSpectrogram, firstMarkPhoto, secondMarkPhoto, thirdMarkPhoto,
            fourthMarkPhoto, dynamicRange, threshold, multiPoints, selectedPointIndex, multiPointsEnable,
            nephogramColor, focusMode, focusWindowRadius, focusOutSideShowEnable, steadyMode, offscreenMode,
            ultrasonicListening, ultrasonicListeningFreq, distanceUnit, distance, maxdBSpl, maxdBSplExtern,
            uvcCameraConnected, uvcCameraManufacturerName, uvcColor, uvcTempeRange, uvcTempeRangeMin,
            uvcTempeRangeMax, uvcTempUnit, uvcDistance, uvcEmissivity, uvcHumidity, uvcRectification,
            uvcAmbientTemperature, uvcReflectionTemperature, uvcReversal, uvcCenterTemperature, uvcMaxX, uvcMaxY,
            uvcMaxTemperature, uvcMinX, uvcMinY, uvcMinTemperature, calibrationX, calibrationY, calibrationSx,
            calibrationSy, calibrationRx, calibrationRy, gasCost, gasType, gasSpecificPower, gasSpecificPowerUnit,
            gasPrice, gasCo2Coefficient, gasEnergyCost, gasAutoDistanceEnable, gasPressure, gasPressureUnit,
            gasLeakage, gasLeakageUnit, gasLeakyType, gasWorkingHours, gasWorkingHoursUnit, powerACFrequency,
            multFrequencyList, multFrequencyValue, multFrequencySingleMode, playProgressValue,
            uvcPlayProgressValue, prpdChoice);
    // The fields of mark.json. Plain members such as valveThreshold1 or valveTestResult cannot be
    // watched, so a change to them reaches isModified through a call of markModified.
    markAll(assertName, assertId, severity, maintenanceRequired, maintenanceLevel, maintenanceSuggestion,
            description, faultAnalysis, faultHanding, weather, valveNo, valvePressure, valvePressureUnit,
            valveFaultAnalysis, valveFaultHanding, valveSeverity, valveLocation, valveMaintenanceRequired,
            valveMaintenanceLevel, voltage, voltageUnit, phaseType, assertType, mechanicalAssertType,
            mechanicalSpeed, mechanicalSpeedUnit);

    // These reactions come on top of the edit watchers above: changing the distance marks the
    // record through the one and renews the leak through the other.
    const auto onGasInput = [this](auto& field) {
        m_watchers.push_back(field.watch([this](const auto&) { recalculateGasLeak(); }));
    };
    onGasInput(distance);
    onGasInput(gasLeakyType);
    onGasInput(gasPressure);
    // The total counts the peaks the report labels. The peaks themselves
    // reach it where a frame's peaks are taken whole (the render, the load),
    // not on each step of their list's filling.
    forEachPeakRuleSetting(onGasInput);

    // For inputs that change the money but not the leak. gasPressure also enters the cost but is
    // not listed here, because recalculateGasLeak, which it starts, finishes with recalculateCost.
    const auto onCostInput = [this](auto& field) {
        m_watchers.push_back(field.watch([this](const auto&) { recalculateCost(); }));
    };
    onCostInput(gasType);
    onCostInput(gasPrice);
    onCostInput(gasSpecificPower);
    onCostInput(gasEnergyCost);
    onCostInput(gasCo2Coefficient);
    // This and the next observable belong to the application, not to the record. A change there
    // renews the cost of each loaded record without marking it, and the watchers have to be
    // dropped before the record goes, which clearMemory does.
    onCostInput(QALConfig::workHour());
    onCostInput(QALConfig::gasConfigList());

    // The play position is a stored field as well, so one move both marks the record modified and
    // renews the audio window and the sound image.
    m_watchers.push_back(playProgressValue.watch([this](double) {
        updateAudioWindow();
        updateDoaEngImage();
    }));
}

// The timer pointer doubles as the loading flag. It is cleared before `done` is called, so the
// callback already sees false.
bool QALDataImageV1::isDoaLoading() const { return m_doaPoll != nullptr; }

void QALDataImageV1::loadDoaData(std::function<void()> done)
{
    QElapsedTimer clock;
    clock.start();
    const qint64 startMs = QDateTime::currentMSecsSinceEpoch();
    const QString doaPath = joinPath(dataDir, fileName + QStringLiteral(".doa"));
    QALLoggerManager::info(QStringLiteral("开始加载 DOA 数据 %1    process=%2  %3  ")
                               .arg(doaPath, qalDoubleText(playProgressValue()), fileName));
    // The name becomes a folder of the work directory.
    if (!isPlainFileName(fileName)) {
        // On each early exit `done` is called at once, before loadDoaData returns; otherwise it is
        // called later, from the timer. Callers have to cope with both.
        QALLoggerManager::error(QStringLiteral("文件名无效, 不加载 DOA 数据: ") + fileName);
        if (done)
            done();
        return;
    }
    // A second load replaces the first reader.
    if (m_doaPoll) {
        // The timer goes before the handle because its timeout handler reads doaResultHandle. The
        // `done` of the replaced load goes with its timer, uncalled.
        m_doaPoll->stop();
        m_doaPoll->deleteLater();
        m_doaPoll = nullptr;
    }
    // The old reader is released before the new one is created, so the record holds one reader at
    // a time.
    if (doaResultHandle) {
        QALConfig::doa().destoryResultSerializeHandle(doaResultHandle);
        doaResultHandle = nullptr;
    }
    // The reader's scratch files go to the work directory, never to the
    // current one.
    QString workDir = QALConfig::workdirPath().get();
    if (workDir.isEmpty())
        workDir = defaultWorkDirPath();
    // Each record gets a folder of its own: a record "F" uses "doa/F" below the work directory.
    // This is why fileName was checked to be a plain name.
    const QString cacheDir = joinPath(joinPath(workDir, QStringLiteral("doa")), fileName);
    QDir().mkpath(cacheDir);
    doaResultHandle = QALConfig::doa().createResultSerializeHandle(doaPath, cacheDir);
    if (!doaResultHandle) {
        QALLoggerManager::error(QStringLiteral(" DOA数据读取错误    framesCount=0"));
        if (done)
            done();
        return;
    }
    // A handle does not mean that the data is there yet: the reader goes on opening the file, and
    // the frames are fetched once it reports completion.
    pollDoa(startMs, std::move(done));
}

void QALDataImageV1::pollDoa(qint64 startMs, std::function<void()> done)
{
    // A child of the record, so the timer does not outlive it.
    m_doaPoll = new QTimer(this);
    m_doaPoll->setInterval(kDoaPollMs);
    // The handler keeps this pointer to tell whether it still belongs to the current load.
    QTimer* timer = m_doaPoll;
    connect(timer, &QTimer::timeout, this, [this, timer, startMs, done = std::move(done)] {
        // A timeout may still come from a timer that a newer load has replaced or clearMemory has
        // dropped; such a timeout must not touch the current handle.
        if (timer != m_doaPoll || !doaResultHandle)
            return;
        // 1 means complete. Any other answer, an error code included, counts as not ready and is
        // asked again until doaPollLimitMs has passed.
        const bool complete = QALConfig::doa().getIsOpenFileComplete(doaResultHandle) == 1;
        const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - startMs;
        if (!complete && elapsed < doaPollLimitMs)
            return;
        // Cleared before finishDoaLoad and `done` run, so the callback may start another load
        // without it being taken for the current one. The timer is deleted later because its own
        // handler is still running.
        m_doaPoll = nullptr;
        timer->stop();
        timer->deleteLater();
        if (complete) {
            QALLoggerManager::info(QStringLiteral("加载doa数据完成"));
            finishDoaLoad(startMs);
        } else {
            // Giving up ends the waiting but not the reader: doaResultHandle stays until the next
            // load or clearMemory releases it. `done` is called in this case too.
            QALLoggerManager::error(QStringLiteral("加载doa数据超时, 放弃等待  %1ms  %2").arg(elapsed).arg(fileName));
        }
        if (done)
            done();
    });
    timer->start();
}

void QALDataImageV1::finishDoaLoad(qint64 startMs)
{
    const int frames = QALConfig::doa().getResultFrame(doaResultHandle);
    if (frames <= 0) {
        QALLoggerManager::error(QStringLiteral(" DOA数据读取错误    framesCount=%1").arg(frames));
        return;
    }
    // std::clamp lets NaN through, and converting NaN to int below would be undefined, so a value
    // that is not finite counts as the start.
    const double play = std::isfinite(playProgressValue()) ? std::clamp(playProgressValue(), 0.0, 1.0) : 0.0;
    // Spreads progress over the frames and cuts the fraction off: with 101 frames, 0.5 gives frame
    // 50 and 1.0 gives frame 100; with 10 frames, 0.5 gives 4.5 and so frame 4. The outer clamp
    // keeps the index inside the frames.
    const int index = std::clamp(int((frames - 1) * play), 0, frames - 1);
    QALLoggerManager::debug(QStringLiteral(" DOA数据共计    framesCount=%1,   预加载第  %2  帧数据").arg(frames).arg(index));
    void* frame = QALConfig::doa().getResultHandleFromIndex(doaResultHandle, index);
    if (!frame) {
        QALLoggerManager::error(QStringLiteral(" 获取第 %1 帧数据错误  engResult 为 null").arg(index));
        return;
    }
    const QALDerivedWrites derived = derivedWrites();
    doaPeaksList.update([](QList<fpoint2d>& l) { l.clear(); });
    // A count of 0 or less leaves the list empty, as the loop then does not run.
    const int count = std::min(QALConfig::doa().getPeaksNum(frame), kMaxPeaks);
    for (int i = 0; i < count; ++i) {
        const fpoint2d p = QALConfig::doa().getPeaksValue(frame, i);
        doaPeaksList.update([&](QList<fpoint2d>& l) { l.append(p); });
    }
    doaPeaksList.refresh();
    // Runs once the list is complete, so the total is not computed from half of the peaks.
    if (scenarioMode() == QALScenarioSceneModeType::gas)
        recalculateGasLeak();

    QStringList peaks, leaks;
    for (const fpoint2d& p : doaPeaksList())
        peaks << qalDoubleText(p.value);
    for (double v : doaLeakageList())
        leaks << qalDoubleText(v);
    QALLoggerManager::debug(QStringLiteral("peakNum=%1  doaPeaksList  [%2]   doaLeakageList   [%3]")
                                .arg(doaPeaksList().size())
                                .arg(peaks.join(QStringLiteral(", ")), leaks.join(QStringLiteral(", "))));
    QALLoggerManager::info(QStringLiteral("加载数据文件完毕  用时 %1ms count=%2  loadIndex=%3")
                               .arg(QDateTime::currentMSecsSinceEpoch() - startMs)
                               .arg(frames)
                               .arg(index));
}

// ---- peaks ------------------------------------------------------------------------------------

double QALDataImageV1::peakLevel(double value)
{
    // The level is 20·log10(value) + 131.5: a value of 1 gives 131.5 and 0.001 gives 71.5. Values
    // up to 1e-8, zero and negatives included, stop at the floor of -28.5, because log10 would
    // give minus infinity or NaN. A NaN stays NaN, and shownPeakIndices relies on that to reject
    // it.
    if (value > 1e-8 || std::isnan(value))
        return 20.0 * std::log10(value) + 131.5;
    return 20.0 * std::log10(1e-8) + 131.5;
}

double QALDataImageV1::focusDistance(const fpoint2d& peak)
{
    // Converts row and column to the scale of the focus radius and measures from the middle, which
    // is row 32, column 24. A peak at (36, 24) is 60 away and one at (32, 28) is 50 away.
    return std::hypot(peak.row * 15.0 - 480.0, peak.col * 12.5 - 300.0);
}

int QALDataImageV1::pointLimit(QALScenarioMultiPointType multiPoints, bool focusMode, bool outsideShown)
{
    // unlimit is what a record with multiPointsEnable off gets, and it means one peak, not all of
    // them. Otherwise index 2 allows three peaks, or four when focus mode also shows the outside.
    if (multiPoints == QALScenarioMultiPointType::unlimit)
        return 1;
    return qalIndex(multiPoints) + 1 + (focusMode && outsideShown ? 1 : 0);
}

QList<int> QALDataImageV1::shownPeakIndices(const QList<fpoint2d>& peaks, const PeakRule& rule)
{
    // Holds positions in `peaks` and not the peaks themselves, so the caller can look up the leak
    // rate at the same position.
    QList<int> out;
    const bool insideOnly = rule.focusMode && !rule.outsideShown;
    // `examined` counts the peaks looked at, not those accepted. With a limit of 2 and both of
    // these outside the circle, the result is empty even if the third lies inside.
    const int n = std::min({int(peaks.size()), kMaxPeaks, rule.examined});
    for (int i = 0; i < n; ++i) {
        // The first peak under the threshold ends the search, so levels 80, 75, 60 and 90 with a
        // threshold of 70 give the first two. The comparison is written as a negation so that a
        // NaN level ends it as well.
        if (!(peakLevel(peaks[i].value) >= rule.threshold))
            break;
        // Skips the peak but goes on, so with the focus on the inside alone the first peak within
        // the circle is found even when a louder one outside comes before it. A distance equal to
        // the radius is still inside.
        if (insideOnly && focusDistance(peaks[i]) > rule.focusRadius)
            continue;
        out.append(i);
        if (insideOnly)
            break;
    }
    return out;
}

QList<fpoint2d> QALDataImageV1::doaPeaksAvailableList() const
{
    const bool insideOnly = focusMode() && !focusOutSideShowEnable();
    // Unless the focus shows the inside alone, the multi-point limit is not applied here. With
    // four peaks above the threshold and a limit of two, this method gives four and
    // reportedPeakIndices two.
    PeakRule rule{threshold(), kMaxPeaks, focusMode(), focusWindowRadius(), focusOutSideShowEnable()};
    if (insideOnly) // the one shown peak is looked for among the examined ones only
        rule.examined = pointLimit(multiPoints(), focusMode(), focusOutSideShowEnable());
    QList<fpoint2d> out;
    for (int i : shownPeakIndices(doaPeaksList(), rule))
        out.append(doaPeaksList()[i]);
    return out;
}

QList<int> QALDataImageV1::reportedPeakIndices() const
{
    // The limit is applied in each mode here. The positions are valid for doaPeaksList as it is
    // now, so they must not be kept across a change of the list.
    return shownPeakIndices(doaPeaksList(),
                            PeakRule{threshold(), pointLimit(multiPoints(), focusMode(), focusOutSideShowEnable()),
                                     focusMode(), focusWindowRadius(), focusOutSideShowEnable()});
}

void QALDataImageV1::checkSelectedPointIndex()
{
    const QALDerivedWrites derived = derivedWrites();
    // selectedPointIndex counts from 1. With three peaks available a selection of 5 becomes 3.
    // With none it becomes 0 here and is lifted to 1 by the last test, so the order of the two
    // tests matters.
    const int available = int(doaPeaksAvailableList().size());
    if (available < selectedPointIndex())
        selectedPointIndex.set(available);
    if (selectedPointIndex() < 1)
        selectedPointIndex.set(1);
}

// ---- gas leak and cost ------------------------------------------------------------------------

void QALDataImageV1::recalculateGasLeak()
{
    // Also when it runs after an edit of an input: that edit has marked.
    const QALDerivedWrites derived = derivedWrites();
    void* handle = QALConfig::gasLeakHandle();
    if (!handle) {
        QALLoggerManager::error(QStringLiteral("气体泄漏句柄为空"));
        return;
    }
    // Until the leak table is loaded the estimator answers with whatever it
    // computed last, possibly for another record: compute nothing until then.
    const int entries = gasTableEntries(handle);
    // Both cases leave the earlier rates, total and cost in place. A negative count means that the
    // table is still loading and is tried again; 0 is final for this call.
    if (entries <= 0) {
        if (entries < 0) {
            QALLoggerManager::info(QStringLiteral("气体泄漏表尚未加载完成, 稍后计算  %1").arg(fileName));
            scheduleGasLeakRetry();
        } else {
            QALLoggerManager::error(QStringLiteral("气体泄漏表不可用, 无法计算泄漏量  %1").arg(fileName));
        }
        return;
    }
    // The table is there, so a later wait may use the full number of attempts again.
    m_gasLeakRetries = 0;

    checkSelectedPointIndex();
    QList<double> rates;
    const QList<fpoint2d> peaks = doaPeaksList();
    // A rate is computed for each peak, those below the threshold included, so that rates[i]
    // belongs to peaks[i]. Which of them count is decided below.
    for (int i = 0; i < peaks.size() && i < kMaxPeaks; ++i) {
        const int mode = qalIndex(gasLeakyType());
        // The estimator is shared by the records and keeps its last input, so mode, data and
        // result have to follow each other in this order for each peak.
        QALConfig::doa().GasLeakSetGasLeakMode(handle, mode);
        const double level = peakLevel(peaks[i].value);
        QALConfig::doa().GasLeakFeedData(handle, distance(), gasPressure(), level);
        const double leak = QALConfig::doa().GasLeakGetGetLeak(handle);
        // A base coefficient of 0 means that info.json gave none, and 22.25 takes its place. With
        // a compensation of 1.5 the factor is 23.75, and with a base of 20 it is 21.5. A leak of 2
        // then becomes 47.5 or 43.
        const double coefficient = gasLeakageBaseCoefficient != 0.0
                                       ? gasLeakageBaseCoefficient + gasLeakageCompensationCoefficient
                                       : 22.25 + gasLeakageCompensationCoefficient;
        QALLoggerManager::debug(QStringLiteral("气体泄漏计算输入 模式%1 %2 %3m  %4kPa %5 %6 dBSPL  输出 %7 mL/s  修正系数%8")
                                    .arg(qalLabel(gasLeakyType()))
                                    .arg(mode)
                                    .arg(qalDoubleText(distance()), qalDoubleText(gasPressure()),
                                         qalDoubleText(peaks[i].value), qalDoubleText(level), qalDoubleText(leak),
                                         qalDoubleText(coefficient)));
        const double rate = leak * coefficient;
        rates.append(rate);
    }
    doaLeakageList.update([&](QList<double>& l) { l = rates; });

    // The leak of the peaks the report labels, so the total never counts one
    // the focus circle hides.
    double total = 0.0;
    // rates has an entry for each of these positions, as both lists stop at kMaxPeaks. When no
    // peak is reported the total is 0.
    for (int i : reportedPeakIndices())
        total += rates[i];
    // Has to be set before recalculateCost, which reads the leak back from this field.
    gasLeakage.set(total);
    recalculateCost();
}

void QALDataImageV1::scheduleGasLeakRetry()
{
    // Bounded: the table loads once, shortly after start-up.
    constexpr int kRetryMs = 300;
    // 400 attempts 300 ms apart make a wait of about two minutes.
    constexpr int kMaxRetries = 400;
    // An attempt already under way covers this request as well, so a burst of changed inputs uses
    // up one attempt and not several.
    if (m_gasLeakRetry && m_gasLeakRetry->isActive())
        return;
    // The count stays above the limit, so further calls give up here at once, until a calculation
    // finds the table loaded and sets the count back to 0.
    if (++m_gasLeakRetries > kMaxRetries) {
        QALLoggerManager::error(QStringLiteral("等待气体泄漏表超时  %1").arg(fileName));
        return;
    }
    // Created on first need and then reused. It fires once per start: recalculateGasLeak comes
    // back here if the table is still loading.
    if (!m_gasLeakRetry) {
        m_gasLeakRetry = new QTimer(this);
        m_gasLeakRetry->setSingleShot(true);
        m_gasLeakRetry->setInterval(kRetryMs);
        connect(m_gasLeakRetry, &QTimer::timeout, this, [this] { recalculateGasLeak(); });
    }
    m_gasLeakRetry->start();
}

void QALDataImageV1::recalculateCost()
{
    // In other scenes the three results keep their values.
    if (scenarioMode() != QALScenarioSceneModeType::gas)
        return;
    const QALDerivedWrites derived = derivedWrites();
    const double pressure = gasPressure();
    const double leak = gasLeakage();
    const double hours = QALConfig::workHour().get();
    const QList<QALGasConfig>& configs = QALConfig::gasConfigList().get();
    const int gasIndex = qalIndex(gasType());
    double price = gasPrice(), specificPower = gasSpecificPower(), energyCost = gasEnergyCost(),
           co2Coefficient = gasCo2Coefficient();
    // The configuration of the application takes precedence over the prices stored in the record.
    // Those serve just for a gas type whose index lies beyond the end of the list.
    if (gasIndex < configs.size()) {
        const QALGasConfig& c = configs[gasIndex];
        price = c.gasPrice;
        specificPower = c.gasSpecificPower;
        energyCost = c.gasEnergyCost;
        co2Coefficient = c.gasCo2Coefficient;
    }
    // Scales the leak by the pressure on top of 101.325: at pressure 0 it is unchanged, and at
    // 101.325 a leak of 10 counts as 20.
    const double standardLeak = (pressure + 101.325) * leak / 101.325;
    // 0.0036 turns mL/s into m³/h, 3600 seconds over a million millilitres. A standard leak of 20
    // at a price of 2 costs 0.144 an hour.
    const double hourlyCost = 0.0036 * standardLeak * price;
    double electricity = 0.0;
    // Electricity is charged for these two gases alone. A leak of 10 mL/s with a specific power of
    // 7 over 8000 hours gives about 33.6, which then enters both the loss and the emission.
    if (gasType() == QALScenarioSceneGasType::air || gasType() == QALScenarioSceneGasType::vacuum) {
        // mL/s to m³/min, on the working-condition leak.
        electricity = leak * 5.9999999999999995e-05 * specificPower * hours;
        economicLoss.set(hourlyCost * hours + energyCost * electricity);
        electricityConsumption.set(electricity);
        co2Emission.set(electricity * co2Coefficient);
    } else {
        // Written as zeros and not skipped, so that changing the gas from air does not leave the
        // old electricity and emission on display.
        economicLoss.set(hourlyCost * hours);
        electricityConsumption.set(0.0);
        co2Emission.set(0.0);
    }
    // Converted for the log line; economicLoss itself stays unconverted. With rates[0] at 1 and
    // the shown currency at 7, a loss of 100 is logged as 700.
    double shownLoss = economicLoss();
    const QALScenarioSceneGasCurrencyType shown = QALConfig::currency().get();
    const QList<double>& rates = QALConfig::currencyList().get();
    // A currency beyond the end of the list, or a first rate of 0, leaves the amount unconverted,
    // which avoids a read out of range and a division by zero.
    if (shown != QALScenarioSceneGasCurrencyType::usd && qalIndex(shown) < rates.size() && !rates.isEmpty()
        && rates[0] != 0.0)
        shownLoss = shownLoss * rates[qalIndex(shown)] / rates[0];
    QALLoggerManager::debug(QStringLiteral("当前气体类型 %1  气体价值%2  工况泄漏量%3  标况泄漏量%4  用电量%5  碳排放系数%6  "
                                           "CO2排放量%7  年经济损失 %8")
                                .arg(qalLabel(gasType()), qalDoubleText(price), qalDoubleText(leak),
                                     qalDoubleText(standardLeak), qalDoubleText(electricity),
                                     qalDoubleText(co2Coefficient), qalDoubleText(co2Emission()),
                                     qalDoubleText(shownLoss)));
}

// ---- clearing ------------------------------------------------------------------------------------

void QALDataImageV1::clearMemory()
{
    // First of all, because multFrequencyList is a watched field: emptying it below would
    // otherwise mark the record modified.
    m_watchers.clear();
    // The poll stops before its handle is destroyed, and its `done` is not called.
    if (m_doaPoll) {
        m_doaPoll->stop();
        m_doaPoll->deleteLater();
        m_doaPoll = nullptr;
    }
    // A retry still pending would fill the leak and the cost again after the clearing.
    if (m_gasLeakRetry)
        m_gasLeakRetry->stop();
    // Each handle is set to null after its release, so the destructor can call this again after an
    // explicit clearing without releasing anything twice.
    if (doaResultHandle) {
        QALLoggerManager::debug(QStringLiteral("回收doaRes 句柄  ") + pointerText(doaResultHandle));
        QALConfig::doa().destoryResultSerializeHandle(doaResultHandle);
        doaResultHandle = nullptr;
    }
    if (prpdHandle) {
        QALLoggerManager::debug(QStringLiteral("回收 PRPD 句柄  ") + pointerText(prpdHandle));
        QALConfig::doa().ReleasePRPDHandle(prpdHandle);
        prpdHandle = nullptr;
    }
    fftDataList.set({});
    multFrequencyList.set({});
    doaPeaksList.update([](QList<fpoint2d>& l) { l = {}; });
    doaLeakageList.set({});
    clearInfraredPart();
}

// ---- saving --------------------------------------------------------------------------------------

void QALDataImageV1::markModified()
{
    // The flag alone cannot tell an edit made during a save from those before it, as it is already
    // true then. The count can, and finishSave compares it.
    isModified = true;
    ++m_changeCount;
}

void QALDataImageV1::setOverwriteQuestion(OverwriteQuestion question) { overwriteQuestion() = std::move(question); }

QString QALDataImageV1::saveTargetPath() const
{
    // The archive stays in its folder and takes its name from showName, so editing that name
    // renames the archive at the next save: "/a/old.qdat" with showName "new" gives "/a/new.qdat".
    return joinPath(QFileInfo(originalPath).path(), showName() + QStringLiteral(".qdat"));
}

QALEventBus<QALDataImageV1::ArchiveMove>& QALDataImageV1::archiveMoves()
{
    // One bus for all records, so a listener subscribes once and hears of each archive that moved.
    static QALEventBus<ArchiveMove> bus;
    return bus;
}

void QALDataImageV1::saveData(SaveDone done)
{
    // Refers to `done` by reference, so it may be used just up to the point where `done` is moved
    // into m_saveDone. From there on, failures go through finishSave.
    const auto fail = [&](const QString& error) {
        QALLoggerManager::error(QStringLiteral("保存数据失败   %1   %2").arg(originalPath, error));
        if (done)
            done(false, error);
    };
    // Refuses the second request without disturbing the running save, whose callback stays in
    // m_saveDone.
    if (m_saving)
        return fail(QStringLiteral("正在保存"));
    // Everything is checked before the first byte is written.
    if (!isPlainFileName(showName()))
        return fail(QStringLiteral("文件名无效: ") + showName());
    const QString target = saveTargetPath();
    QALLoggerManager::debug(QStringLiteral("保存数据   %1   %2").arg(originalPath, target));
    if (!DirectoryExtension::secureExistsAsync(QFileInfo(target).path()))
        return fail(QStringLiteral("目标目录不存在: ") + QFileInfo(target).path());
    // Saving onto the record's own archive needs no question; a different file of that name does.
    // If no question is set the save is refused, so nothing is replaced without consent.
    if (QFileInfo::exists(target) && !sameFile(target, originalPath)) {
        const auto& ask = overwriteQuestion();
        if (!ask || !ask(target))
            return fail(QStringLiteral("目标文件已存在: ") + target);
    }
    // Edits from here on may miss the archive: only they keep the record
    // modified once the save ends.
    m_savedChangeCount = m_changeCount;
    QString error;
    // Both files are encoded before either is written, so a value in the mark data that cannot be
    // stored leaves info.json unchanged too.
    const auto info = encodeJson(toInfoJson(), &error);
    const auto mark = info ? encodeJson(toMarkJson(), &error) : std::nullopt;
    if (!info || !mark)
        return fail(error);

    if (!writeFileAtomically(joinPath(dataDir, QStringLiteral("info.json")), *info, &error))
        return fail(error);
    // mkpath gives no reason when it fails, so `error` is still empty then and the fixed text
    // takes its place.
    if (!QDir().mkpath(joinPath(dataDir, QStringLiteral("mark")))
        || !writeFileAtomically(joinPath(dataDir, QStringLiteral("mark/mark.json")), *mark, &error))
        return fail(error.isEmpty() ? QStringLiteral("无法写入 mark.json") : error);
    if (uvcCameraConnected() && !saveInfraredPart(&error))
        return fail(error);

    // Set after the last immediate failure, so none of the returns above has to reset it. From
    // here finishSave is the one place that clears it.
    m_saving = true;
    m_saveDone = std::move(done);
    // Removes a trailing slash: "/d/F/" becomes "/d/F". The archive name is made by appending to
    // this path and would otherwise be "/d/F/.qdat".
    const QString folder = QDir::cleanPath(dataDir);
    // The copy the player plays is made again from the recording on every
    // load: the archive keeps what the camera wrote and the user's edits.
    const QStringList leaveOut{fileName + QStringLiteral("_new.wav")};
    QALZipFile::zipFileInBackground({folder, QStringLiteral(".qdat")}, this, [this, folder, target](bool packed) {
        if (!packed)
            return finishSave(false, QStringLiteral("打包失败: ") + folder);
        // Has to name the file that the packing produced from the folder and suffix given to it.
        const QString archive = folder + QStringLiteral(".qdat");
        QALZipFile().copyFileInBackground(archive, target, this, [this, archive, target](bool copied) {
            if (!copied)
                return finishSave(false, QStringLiteral("拷贝文件失败: ") + target);
            QALLoggerManager::debug(QStringLiteral("拷贝文件   %1   to   %2").arg(archive, target));
            // After a rename the old archive goes, but not before the copy has succeeded, so a
            // failed copy still leaves the earlier one. The sameFile test keeps the archive just
            // written from being deleted when source and target are one.
            if (!sameFile(target, originalPath) && QFileInfo::exists(originalPath)) {
                if (!QFile::remove(originalPath)) {
                    // The save still counts as successful: the new archive is complete, the old
                    // one stays beside it, and no move is published.
                    QALLoggerManager::warning(QStringLiteral("删除文件失败   ") + originalPath);
                } else {
                    QALLoggerManager::debug(QStringLiteral("删除文件   ") + originalPath);
                    archiveMoves().publish({originalPath, target});
                }
            }
            // Later saves and renames start from the archive just written.
            originalPath = target;
            // Comes after originalPath is updated, so the callback already sees the new location.
            finishSave(true, QString());
        });
    }, leaveOut);
}

void QALDataImageV1::finishSave(bool ok, const QString& error)
{
    // Cleared before the callback runs, so that it can start another save.
    m_saving = false;
    // With 7 edits counted at the start and 8 now, one came in during the save and may not be in
    // the archive, so the record stays modified. A failed save leaves the flag as it is.
    if (ok && m_changeCount == m_savedChangeCount)
        isModified = false;
    if (!ok)
        QALLoggerManager::error(QStringLiteral("保存数据失败   %1   %2").arg(originalPath, error));
    // m_saveDone is emptied before the call. A callback that saves again stores its own there, and
    // clearing it afterwards would lose that one.
    if (auto done = std::exchange(m_saveDone, {}))
        done(ok, error);
}

