// The application's own files of a first-generation record: "info.json" and
// "mark/mark.json" in the measurement folder.

#include "devices/imager/data/v0/qal_data_image_v0.h"

#include "cfg/qal_scenario_type_convert.h"
#include "utils/qal_json.h"
#include "utils/qal_logger.h"
#include "utils/qal_safe_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Maps the record's fields to JSON and back. saveData builds both documents from the current
// fields and writes info.json before mark/mark.json. When loading, _loadInfoJsonFile has to come
// before _loadMarkJsonFile, because the scene it sets selects which scene values are taken from
// mark.json. Enumerations are stored as indices, so reordering an enumeration changes the meaning
// of saved files. Missing keys are tolerated, while null or unconvertible values throw.
[[noreturn]] void failJson(const QString& message) { throw std::runtime_error(message.toStdString()); }

// The value of `key` as a T: `fallback` when the key is absent; null or a
// value that does not convert throws.
template <typename T>
T readKey(const QALJson& object, const char* key, T fallback)
{
    const auto it = object.find(key);
    if (it == object.end())
        return fallback;
    if (it->is_null())
        failJson(QStringLiteral("%1 is null").arg(QLatin1String(key)));
    std::optional<T> v = asT<T>(*it);
    if (!v)
        failJson(QStringLiteral("%1: cannot convert %2").arg(QLatin1String(key), qalJsonTextForm(*it)));
    return *v;
}

// The key holds the enumerator's index. An absent key counts as index 0 and is converted like a
// stored one; `fallback` goes to qalEnumFromIndex, not to readKey.
template <QALEnum E>
E readEnum(const QALJson& object, const char* key, E fallback)
{
    return qalEnumFromIndex<E>(readKey<long long>(object, key, 0), fallback);
}

QString readKeyText(const QALJson& object, const char* key, const QString& fallback = QString())
{
    return readKey<QString>(object, key, fallback);
}

// Throws for a file that cannot be opened, for malformed or empty text (from the parser) and for
// valid JSON that is not an object, such as a list. The callers can therefore look up keys without
// checking the document's type again.
QALJson parseObject(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        failJson(QStringLiteral("无法读取文件: ") + file.errorString());
    const QByteArray bytes = file.readAll();
    QALJson doc = QALJson::parse(bytes.constData(), bytes.constData() + bytes.size());
    QALLoggerManager::debug(QStringLiteral("文件存在   ") + path + QStringLiteral("   ") + QString::fromUtf8(bytes));
    if (!doc.is_object())
        failJson(QStringLiteral("不是JSON对象"));
    return doc;
}

// Every real must reach the file as a number: nan or an infinity would be
// written as null, which no later load accepts.
void checkFinite(const QALJson& value, const QString& where)
{
    if (value.is_number_float() && !std::isfinite(value.get<double>()))
        failJson(QStringLiteral("无效的数值: ") + where);
    // Descends into lists and objects alike. `where` grows only by object keys, since it.key()
    // throws on a list's iterator: a bad number in a point is reported under
    // "mark.json.detectionPoints." and its key, without the point's position.
    if (value.is_structured())
        for (auto it = value.begin(); it != value.end(); ++it)
            checkFinite(*it, value.is_object() ? where + QLatin1Char('.') + QString::fromStdString(it.key()) : where);
}

// Written whole to a temporary file beside the target, then renamed over it:
// a crash never leaves a cut-off file that later loads would trip over.
void writeJsonFile(const QString& path, const QALJson& value)
{
    // Checked before anything is written, so a bad number leaves the file on disk as it was.
    checkFinite(value, QFileInfo(path).fileName());
    const std::string text = value.dump();
    QString why;
    if (!QALSafeFile::save(path, QByteArray::fromStdString(text), &why))
        failJson(QStringLiteral("写入文件失败 ") + path + QStringLiteral(": ") + why);
}

} // namespace

// The key names are the contract with _loadInfoJsonFile, and a change must be made in both.
// Several differ from their fields: infoFileName is "fileName", sp is "gasSpecificPower", gasValue
// is "gasPrice", ec is "gasEnergyCost" and leakPressure is "gasPressure". Text goes through
// toStdString, which gives the UTF-8 that JSON output needs.
QALJson QALDataImageV0::toInfoJson() const
{
    QALJson o = QALJson::object();
    o["dateTime"] = dateTime.get().toStdString();
    o["albumName"] = albumName.get().toStdString();
    o["fileName"] = infoFileName.get().toStdString();
    o["showName"] = showName.get().toStdString();
    o["version"] = version.get().toStdString();
    o["deviceId"] = deviceId.get().toStdString();
    o["deviceName"] = deviceName.get().toStdString();
    o["deviceType"] = infoDeviceType.get().toStdString();
    o["djiType"] = djiType.get();
    o["scenarioName"] = scenarioName.get().toStdString();
    o["scenarioMode"] = qalIndex(scenarioMode.get());
    o["cardMode"] = qalIndex(cardMode.get());
    o["currencyLabel"] = currencyLabel.get().toStdString();
    o["frequencyDown"] = frequencyDown.get();
    o["frequencyUp"] = frequencyUp.get();
    o["showWaveForm"] = showWaveForm.get();
    o["showFFT"] = showFFT.get();
    o["showPRPD"] = showPRPD.get();
    o["firstMarkPhoto"] = firstMarkPhoto.get();
    o["secondMarkPhoto"] = secondMarkPhoto.get();
    o["thirdMarkPhoto"] = thirdMarkPhoto.get();
    o["fourthMarkPhoto"] = fourthMarkPhoto.get();
    o["fifthMarkPhoto"] = fifthMarkPhoto.get();
    o["showSpectrogram"] = showSpectrogram.get();
    o["dynamicRange"] = dynamicRange.get();
    o["threshold"] = threshold.get();
    // Stored counting from one, unlike the other enumerations: index 2 is written as 3, and the
    // loader takes 1 off again.
    o["multiPoints"] = qalIndex(multiPoints.get()) + 1;
    o["selectedPointIndex"] = selectedPointIndex.get();
    o["multiPointsEnable"] = multiPointsEnable.get();
    o["nephogramColor"] = qalIndex(nephogramColor.get());
    o["focusMode"] = focusMode.get();
    o["focusWindowRadius"] = focusWindowRadius.get();
    o["focusOutSideShowEnable"] = focusOutSideShowEnable.get();
    o["distanceUnit"] = qalIndex(distanceUnit.get());
    o["distance"] = distance.get();
    o["maxdBSplash"] = maxdBSplash.get().toStdString();
    o["gasCost"] = gasCost.get();
    o["gasType"] = gasType.get().toStdString();
    // A constant with no field behind it; _loadInfoJsonFile does not read it.
    o["gasCostUnit"] = 0;
    o["gasSpecificPower"] = sp.get();
    o["gasSpecificPowerUnit"] = qalIndex(gasSpecificPowerUnit.get());
    o["gasPrice"] = gasValue.get();
    o["gasEnergyCost"] = ec.get();
    o["gasAutoDistanceEnable"] = gasAutoDistanceEnable.get();
    o["gasPressure"] = leakPressure.get();
    o["gasPressureUnit"] = qalIndex(gasPressureUnit.get());
    o["gasLeakage"] = gasLeakage.get();
    // Written for the file's sake only: on loading, the level is calculated again from gasLeakage.
    o["gasLeakageLevel"] = gasLeakageLevel.get();
    o["gasLeakageUnit"] = qalIndex(gasLeakageUnit.get());
    o["gasLeakageCompensationCoefficient"] = gasLeakageCompensationCoefficient;
    o["gasLeakyType"] = qalIndex(gasLeakyType.get());
    o["gasWorkingHours"] = gasWorkingHours.get();
    o["gasWorkingHoursUnit"] = qalIndex(gasWorkingHoursUnit.get());
    o["powerACFrequency"] = qalIndex(powerACFrequency.get());
    // Only a pick replaces the file's own values: the analysis' type is made
    // again on every load.
    const std::optional<QALPRPDChoice>& chosen = prpdChoice.get();
    // Type and share are taken from the same source, so a picked type is never stored with the
    // file's old share. Without a pick, the pair that was read goes back unchanged.
    o["prpdType"] = qalIndex(chosen ? chosen->type : prpdType);
    o["prpdPercentage"] = chosen ? chosen->percent : prpdPercentage;
    // The key is written only for a pick. Its absence tells the loader that the pair above is not
    // the user's choice, and prpdChoice then stays empty.
    if (chosen)
        o["prpdTypeChosen"] = true;
    o["playProgressValue"] = playProgressValue.get();
    return o;
}

// Builds the "info" block of mark.json for the current scene. The four power values are written
// nowhere else, so a record saved in another scene does not keep its voltage, unit, phase or
// assertType. The four gas values also stand in info.json.
QALJson QALDataImageV0::scenarioInfo() const
{
    QALJson o = QALJson::object();
    switch (scenarioMode.get()) {
    case QALScenarioSceneModeType::power:
        o["voltage"] = voltage.get();
        o["voltageUnit"] = qalIndex(voltageUnit.get());
        o["phaseType"] = qalIndex(phaseType.get());
        o["assertType"] = assertType.get().toStdString();
        break;
    case QALScenarioSceneModeType::gas:
        o["gasType"] = gasType.get().toStdString();
        o["gasPressure"] = leakPressure.get();
        o["gasPressureUnit"] = qalIndex(gasPressureUnit.get());
        o["gasLeakyType"] = qalIndex(gasLeakyType.get());
        break;
    // The base scene gives an empty object, not null; _loadMarkJsonFile refuses an "info" that is
    // not an object.
    default:
        break;
    }
    return o;
}

// Holds the findings, the scene block and the whole point table. Each point's format is that of
// QALImagePointV0::toJson, which fromJson reads back.
QALJson QALDataImageV0::toMarkJson() const
{
    QALJson o = QALJson::object();
    o["assertName"] = assertName.get().toStdString();
    o["assertId"] = assertId.get().toStdString();
    o["faultSite"] = faultSite.get().toStdString();
    o["severity"] = qalIndex(severity.get());
    o["maintenanceRequired"] = qalIndex(maintenanceRequired.get());
    o["maintenanceLevel"] = qalIndex(maintenanceLevel.get());
    o["maintenanceSuggestion"] = maintenanceSuggestion.get().toStdString();
    o["description"] = description.get().toStdString();
    o["faultAnalysis"] = faultAnalysis.get().toStdString();
    o["faultHanding"] = faultHanding.get().toStdString();
    o["weather"] = weather.get().toStdString();
    o["info"] = scenarioInfo();
    // Made as a list from the start: a default value would be null when there are no points, and
    // the loader accepts only a list here.
    QALJson points = QALJson::array();
    for (const QALImagePointV0& p : detectionPoints)
        points.push_back(p.toJson());
    o["detectionPoints"] = std::move(points);
    return o;
}

// Errors do not leave this method as exceptions: those thrown by the helpers and by the JSON
// library are caught, logged and returned as text.
bool QALDataImageV0::saveData(QString* error)
{
    try {
        writeJsonFile(joinPath(dataDir, QStringLiteral("info.json")), toInfoJson());
        const QString markDir = joinPath(dataDir, QStringLiteral("mark"));
        // A folder straight from the device may have no "mark" folder yet; mkpath also succeeds
        // when it already exists.
        if (!QDir().mkpath(markDir))
            failJson(QStringLiteral("无法创建目录 ") + markDir);
        writeJsonFile(joinPath(markDir, QStringLiteral("mark.json")), toMarkJson());
        // Reached only after both files were written, so a failure in either keeps the edits
        // marked as unsaved.
        isModified = false;
        return true;
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        QALLoggerManager::error(QStringLiteral("保存V0数据失败: ") + fileName + QStringLiteral(", 错误: ") + text);
        // The caller may pass no `error`; the log has the text in either case.
        if (error)
            *error = text;
        return false;
    }
}

// Sets every field it covers: a key missing from the file puts the default in place and does not
// keep the earlier value. A value that does not convert ends the load at that point, with the
// fields before it already replaced; the error is logged with the path and thrown on.
void QALDataImageV0::_loadInfoJsonFile()
{
    const QString path = joinPath(dataDir, QStringLiteral("info.json"));
    try {
        const QALJson o = parseObject(path);
        dateTime.set(readKeyText(o, "dateTime"));
        albumName.set(readKeyText(o, "albumName"));
        infoFileName.set(readKeyText(o, "fileName"));
        // Falls back to the file name, which must therefore be read first.
        showName.set(readKeyText(o, "showName", infoFileName.get()));
        version.set(readKeyText(o, "version"));
        deviceId.set(readKeyText(o, "deviceId"));
        deviceName.set(readKeyText(o, "deviceName"));
        infoDeviceType.set(readKeyText(o, "deviceType"));
        djiType.set(readKey<int>(o, "djiType", 0));
        scenarioName.set(readKeyText(o, "scenarioName"));
        // For a drone the stored "scenarioMode" is not even looked at. The scene set here also
        // decides which values _loadMarkJsonFile takes from the "info" block. scenarioName stays
        // as the file has it.
        if (deviceType == QALDeviceType::drone) {
            QALLoggerManager::info(QStringLiteral("检测到无人机设备，强制设置为电力模式"));
            scenarioMode.set(QALScenarioSceneModeType::power);
        } else {
            scenarioMode.set(readEnum(o, "scenarioMode", QALScenarioSceneModeType::base));
        }
        cardMode.set(readEnum(o, "cardMode", QALAcquisitionCardSamplesType::k96000));
        currencyLabel.set(readKeyText(o, "currencyLabel", QStringLiteral("$")));
        frequencyDown.set(readKey<double>(o, "frequencyDown", 0.0));
        frequencyUp.set(readKey<double>(o, "frequencyUp", 0.0));
        showWaveForm.set(readKey<bool>(o, "showWaveForm", false));
        showFFT.set(readKey<bool>(o, "showFFT", false));
        showPRPD.set(readKey<bool>(o, "showPRPD", false));
        firstMarkPhoto.set(readKey<bool>(o, "firstMarkPhoto", false));
        secondMarkPhoto.set(readKey<bool>(o, "secondMarkPhoto", false));
        thirdMarkPhoto.set(readKey<bool>(o, "thirdMarkPhoto", false));
        fourthMarkPhoto.set(readKey<bool>(o, "fourthMarkPhoto", false));
        fifthMarkPhoto.set(readKey<bool>(o, "fifthMarkPhoto", false));
        showSpectrogram.set(readKey<bool>(o, "showSpectrogram", false));
        // A missing key gives 0.0, not the 0.5 that a new record starts with; distance below
        // likewise becomes 0.0 where a new record has 1.0.
        dynamicRange.set(readKey<double>(o, "dynamicRange", 0.0));
        threshold.set(readKey<double>(o, "threshold", 0.0));
        // Must be set before the test below. When it is false, the stored "multiPoints" is ignored
        // and the mode becomes unlimit; when it is true, a stored 1 becomes index 0, which is also
        // the result for a missing key.
        multiPointsEnable.set(readKey<bool>(o, "multiPointsEnable", false));
        if (multiPointsEnable.get())
            multiPoints.set(
                qalEnumFromIndex(readKey<long long>(o, "multiPoints", 1) - 1, QALScenarioMultiPointType::one));
        else
            multiPoints.set(QALScenarioMultiPointType::unlimit);
        selectedPointIndex.set(readKey<int>(o, "selectedPointIndex", 1));
        nephogramColor.set(readEnum(o, "nephogramColor", QALScenarioNephogramColorType::rainbow));
        focusMode.set(readKey<bool>(o, "focusMode", false));
        focusWindowRadius.set(readKey<int>(o, "focusWindowRadius", 0));
        focusOutSideShowEnable.set(readKey<bool>(o, "focusOutSideShowEnable", false));
        distanceUnit.set(readEnum(o, "distanceUnit", QALDistanceUnitType::m));
        distance.set(readKey<double>(o, "distance", 0.0));
        // Kept as text, because "N/A" stands for a level that is not there.
        maxdBSplash.set(readKeyText(o, "maxdBSplash", QStringLiteral("N/A")));
        gasCost.set(readKey<double>(o, "gasCost", 0.0));
        gasType.set(readKeyText(o, "gasType"));
        sp.set(readKey<double>(o, "gasSpecificPower", 0.0));
        gasSpecificPowerUnit.set(readEnum(o, "gasSpecificPowerUnit", QALScenarioSceneGasSpecificPowerUnitType::min));
        gasValue.set(readKey<double>(o, "gasPrice", 0.0));
        ec.set(readKey<double>(o, "gasEnergyCost", 0.0));
        gasAutoDistanceEnable.set(readKey<bool>(o, "gasAutoDistanceEnable", false));
        leakPressure.set(readKey<double>(o, "gasPressure", 0.0));
        gasPressureUnit.set(readEnum(o, "gasPressureUnit", QALLeakQPressureUnitType::kpa));
        // Must be set before the level, which is derived from it; the stored "gasLeakageLevel" is
        // not read. A leak of 0.5 per second is rated as 30 per minute.
        gasLeakage.set(readKey<double>(o, "gasLeakage", 0.0));
        // The level is that of the leak per minute, as a camera's point
        // gives it (gasLeakage is per second).
        gasLeakageLevel.set(QALScenarioTypeConvert::calculateLeakageLevel(gasLeakage.get() * 60.0));
        gasLeakageUnit.set(readEnum(o, "gasLeakageUnit", QALLeakQLeakRateUnitType::milliliterPerSeconds));
        gasLeakageCompensationCoefficient = readKey<double>(o, "gasLeakageCompensationCoefficient", 0.0);
        gasLeakyType.set(readEnum(o, "gasLeakyType", QALScenarioSceneGasLeakyType::none));
        gasWorkingHours.set(readKey<double>(o, "gasWorkingHours", 0.0));
        gasWorkingHoursUnit.set(readEnum(o, "gasWorkingHoursUnit", QALScenarioSceneGasWorkingHoursUnitType::year));
        powerACFrequency.set(readEnum(o, "powerACFrequency", QALScenarioScenePowerFrequencyType::f50));
        // Kept apart from prpdChoice even when nothing was picked, so that the next save can write
        // the same pair back.
        prpdType = readEnum(o, "prpdType", QALScenarioScenePowerPRPDType::none);
        prpdPercentage = readKey<double>(o, "prpdPercentage", 0.0);
        // Both branches set the choice: without the second, a pick from an earlier load of this
        // object would survive a file that has none. The pair has to be read before it is copied
        // into the choice.
        if (readKey<bool>(o, "prpdTypeChosen", false))
            prpdChoice.set(QALPRPDChoice{prpdType, prpdPercentage});
        else
            prpdChoice.set(std::nullopt);
        // Held to the range 0 to 1, the share of the recording played: a stored 1.7 becomes 1.0
        // and -0.2 becomes 0.0.
        playProgressValue.set(std::clamp(readKey<double>(o, "playProgressValue", 0.0), 0.0, 1.0));
    } catch (const std::exception& e) {
        QALLoggerManager::error(QStringLiteral("读取info.json失败: ") + QString::fromUtf8(e.what())
                                + QStringLiteral(", 路径: ") + path);
        throw;
    }
}

// Takes the findings from mark.json if it exists, otherwise from info.json, and changes nothing if
// neither does. scenarioMode must be set already. Apart from the point list, errors are not caught
// here: a malformed file or value goes to the caller as an exception.
void QALDataImageV0::_loadMarkJsonFile()
{
    const QString markPath = joinPath(joinPath(dataDir, QStringLiteral("mark")), QStringLiteral("mark.json"));
    const QString infoPath = joinPath(dataDir, QStringLiteral("info.json"));
    if (QFileInfo(markPath).isFile()) {
        const QALJson o = parseObject(markPath);
        assertName.set(readKeyText(o, "assertName"));
        assertId.set(readKeyText(o, "assertId"));
        faultSite.set(readKeyText(o, "faultSite"));
        severity.set(readEnum(o, "severity", QALSeverityLevelType::normal));
        maintenanceRequired.set(readEnum(o, "maintenanceRequired", QALMaintenanceDefinedType::required));
        maintenanceLevel.set(readEnum(o, "maintenanceLevel", QALMaintenanceLevelType::high));
        maintenanceSuggestion.set(readKeyText(o, "maintenanceSuggestion"));
        // A missing key gives empty text, so a description already in the record, such as one
        // joined from the tag notes, does not survive a mark.json without it.
        description.set(readKeyText(o, "description"));
        faultAnalysis.set(readKeyText(o, "faultAnalysis"));
        faultHanding.set(readKeyText(o, "faultHanding"));
        weather.set(readKeyText(o, "weather"));

        const auto points = o.find("detectionPoints");
        // Without this key the points already in the record stay as they are.
        if (points != o.end()) {
            // Errors in the point list stop here: they are logged, and the scene block below is
            // still read.
            try {
                if (!points->is_array())
                    failJson(QStringLiteral("detectionPoints 不是列表"));
                // Collected in a local list first, so that a bad entry halfway leaves
                // detectionPoints as it was and not half filled.
                QList<QALImagePointV0> list;
                for (const QALJson& entry : *points)
                    list.append(QALImagePointV0::fromJson(entry));
                detectionPoints = list;
                QALLoggerManager::info(QStringLiteral("从mark.json成功读取") + QString::number(list.size())
                                       + QStringLiteral("个检测点数据"));
                // The points stay the camera's table, as it wrote them (a
                // video's frames follow it). Once the record is saved, its
                // band, leak and distance are those of info.json, which
                // hold what the user typed: the first point gives them only
                // to a record read from the camera's files.
                if (!list.isEmpty() && !QFileInfo(infoPath).isFile())
                    applyPoint(list.first());
            } catch (const std::exception& e) {
                QALLoggerManager::error(QStringLiteral("读取检测点数据失败: ") + QString::fromUtf8(e.what()));
            }
        }

        const auto info = o.find("info");
        // A missing block is accepted and changes nothing. One of the wrong type throws outside
        // the inner try and so ends the load, unlike a bad point list.
        if (info != o.end()) {
            if (!info->is_object())
                failJson(QStringLiteral("info 不是对象: ") + qalJsonTextForm(*info));
            // The record's scene decides what is read, not the keys in the block: in the base
            // scene nothing is taken, whatever the block holds.
            if (scenarioMode.get() == QALScenarioSceneModeType::power) {
                voltage.set(readKey<double>(*info, "voltage", 0.0));
                voltageUnit.set(readEnum(*info, "voltageUnit", QALVoltageUnitType::kV));
                phaseType.set(readEnum(*info, "phaseType", QALPowerPhaseType::phaseA));
                assertType.set(readKeyText(*info, "assertType"));
                QALLoggerManager::debug(QStringLiteral("voltage.value     ") + qalDoubleText(voltage.get())
                                        + QStringLiteral(" ") + qalEnumText(voltageUnit.get()) + QStringLiteral(" ")
                                        + qalEnumText(phaseType.get()) + QStringLiteral(" ") + assertType.get());
            } else if (scenarioMode.get() == QALScenarioSceneModeType::gas) {
                // These four were also read from info.json, and the values here win because this
                // method runs later. That includes the defaults: a block without "gasPressure"
                // sets the pressure to 0.0.
                gasType.set(readKeyText(*info, "gasType"));
                leakPressure.set(readKey<double>(*info, "gasPressure", 0.0));
                gasPressureUnit.set(readEnum(*info, "gasPressureUnit", QALLeakQPressureUnitType::kpa));
                gasLeakyType.set(readEnum(*info, "gasLeakyType", QALScenarioSceneGasLeakyType::none));
            }
        }
        // Once mark.json exists, info.json is not asked for findings, even for keys that mark.json
        // lacks.
        return;
    }
    // With neither file there is nothing to read, and values such as those from the device's files
    // remain.
    if (!QFileInfo(infoPath).isFile())
        return;
    // Files of an older writer kept these findings at the top of info.json.
    const QALJson o = parseObject(infoPath);
    // Only the findings listed here are taken; assertName, faultSite, description, weather and the
    // points keep what they had.
    severity.set(readEnum(o, "severity", QALSeverityLevelType::normal));
    faultAnalysis.set(readKeyText(o, "faultAnalysis"));
    faultHanding.set(readKeyText(o, "faultHanding"));
    maintenanceRequired.set(readEnum(o, "maintenanceRequired", QALMaintenanceDefinedType::required));
    maintenanceLevel.set(readEnum(o, "maintenanceLevel", QALMaintenanceLevelType::high));
    // Read whatever the scene is, unlike the block in mark.json. A missing key sets 0.0 over a
    // voltage the record already had.
    voltage.set(readKey<double>(o, "voltage", 0.0));
    voltageUnit.set(readEnum(o, "voltageUnit", QALVoltageUnitType::kV));
    phaseType.set(readEnum(o, "phaseType", QALPowerPhaseType::phaseA));
    assertType.set(readKeyText(o, "assertType"));
}
