/*
 * Loads one measurement folder into observable fields and keeps the values derived from them up to
 * date. A load reads the info and mark files, reads the level text from the photo of an image
 * record, and then registers the watchers, calculates the gas cost and analyses the first audio
 * window of a video. Watchers come after the files because they set isModified, and loading is not
 * an edit. Later, a new play position repeats the audio analysis and a new frame selects the
 * matching detection point. Such writes run under a guard on m_derivedWrites, the counter the
 * modification watchers test. clearMemory drops the watchers and the PRPD handle.
 */
#include "devices/imager/data/v0/qal_data_image_v0.h"

#include "cfg/qal_config.h"
#include "cfg/qal_scenario_type_convert.h"
#include "native/qal_doa_native.h"
#include "devices/imager/data/qal_data_tools.h"
#include "devices/imager/data/qal_derived_writes.h"
#include "devices/imager/data/qal_tesseract_util.h"
#include "devices/imager/data/v0/qal_data_selection_v0.h"
#include "devices/imager/data/v0/qal_device_files_v0.h"
#include "utils/qal_constant.h"
#include "utils/qal_json.h"
#include "utils/qal_logger.h"
#include "utils/qal_service_locator.h"
#include "utils/picture/qal_picture_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// The analyser's model files ship with the program, so they resolve against
// its folder rather than the working directory.
QString prpdModelDir()
{
    return qalNativeAssetsDir();
}

} // namespace

QALDataImageV0::QALDataImageV0(const QString& fileName, const QString& originalPath, const QString& dataDir,
                               QALDeviceType deviceType, QALDataFileType dataFileType, QObject* parent)
    : QALBaseData(fileName, originalPath, dataDir, deviceType, dataFileType, parent)
{
    infoFileName.set(fileName);
    showName.set(fileName);
    // cleanPath removes a trailing slash, without which fileName() would be empty: both "/a/rec1"
    // and "/a/rec1/" give "rec1".
    albumName.set(QFileInfo(QDir::cleanPath(originalPath)).fileName());
    QALLoggerManager::info(QStringLiteral("成功创建V0数据文件对象   ") + fileName + QStringLiteral("  ") + albumName.get()
                           + QStringLiteral("  ") + originalPath + QStringLiteral(" ") + dataDir + QStringLiteral("  ")
                           + qalLabel(dataFileType));
}

// The watchers capture `this` and the PRPD handle is a raw native one, so both are let go here.
QALDataImageV0::~QALDataImageV0() { clearMemory(); }

// Derives the record from the folder alone. A line starting with "DJIType:" in info.dat makes it a
// drone record; if the file is missing, cannot be opened or does not decode as UTF-8, the device
// stays firstGeneration. An .mp4 carrying the folder's name makes it a video, anything else an
// image. Nothing is loaded yet: the caller still has to call loadInfo, and owns the object when
// `parent` is null.
QALDataImageV0* QALDataImageV0::forMeasurementFolder(const QString& folder, QObject* parent)
{
    const QFileInfo info(QDir::cleanPath(folder));
    const QString name = info.completeBaseName();
    const QString dir = info.filePath();
    QALDeviceType device = QALDeviceType::firstGeneration;
    QFile dat(joinPath(dir, QStringLiteral("info.dat")));
    if (dat.open(QIODevice::ReadOnly)) {
        if (const auto text = QALDeviceFilesV0::decodeUtf8Strict(dat.readAll())) {
            for (const QString& line : QALDeviceFilesV0::splitLines(*text))
                if (line.trimmed().startsWith(QLatin1String("DJIType:"))) {
                    device = QALDeviceType::drone;
                    break;
                }
        }
    }
    const bool video = QFileInfo(joinPath(dir, name + QStringLiteral(".mp4"))).isFile();
    return new QALDataImageV0(name, dir, dir, device, video ? QALDataFileType::video : QALDataFileType::image,
                              parent);
}

// First half of a load, shared by both loadInfo variants. When info.json exists it is used instead
// of _loadInfoV0File; the marks follow in either case. Exceptions end here and become false plus
// the reason, so a caller need not catch them.
bool QALDataImageV0::loadFiles(QString* error)
{
    try {
        if (QFileInfo(joinPath(dataDir, QStringLiteral("info.json"))).isFile())
            _loadInfoJsonFile();
        else
            _loadInfoV0File();
        // A failed mark.json has no log line of its own: the load's failure
        // reaches the caller with its reason.
        _loadMarkJsonFile();
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

// Second half of a load, run once the level text is set. It must follow loadFiles, since it
// branches on scenarioMode and analyses at the loaded play position.
bool QALDataImageV0::finishLoad(QString* error)
{
    try {
        _registerState();
        // The loaded values were written before the watchers were in place, so the first
        // calculation has to be asked for.
        if (scenarioMode.get() == QALScenarioSceneModeType::gas)
            recalculateCost();
        if (dataFileType == QALDataFileType::video) {
            const QString wav = wavFullName();
            if (!wav.isEmpty()) {
                // The handle has to exist before the first analysis, which passes it to
                // convertPRPDwithData. An existing handle is kept, so a second load does not leak
                // one; clearMemory releases it.
                if (scenarioMode.get() == QALScenarioSceneModeType::power && !prpdHandle)
                    prpdHandle = QALConfig::doa().CreatePRPDHandle(prpdModelDir());
                analyseAudioWindow(wav);
            }
            // Registered after the first analysis and even when there is no sound file, because
            // the detection points still have to follow the frame.
            _registerPlayState();
        }
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

// Blocks until the text is recognised. A level that cannot be read does not fail the load; only
// loadFiles or finishLoad can.
bool QALDataImageV0::loadInfo(QString* error)
{
    if (!loadFiles(error))
        return false;
    if (dataFileType == QALDataFileType::image)
        _ocrMaxdBSplash();
    return finishLoad(error);
}

// `done` may run before this call returns: a failed file load and a record that is not an image
// answer at once on the calling thread. An image answers later from the event loop, and not at all
// if the record is destroyed first, since the record is the context of the request. Until then the
// files are loaded but no watcher is registered.
void QALDataImageV0::loadInfo(LoadDone done)
{
    QString error;
    if (!loadFiles(&error)) {
        done(false, error);
        return;
    }
    if (dataFileType != QALDataFileType::image) {
        const bool ok = finishLoad(&error);
        done(ok, error);
        return;
    }
    // A drone's photo tells its rectangle by its width, read from its header
    // on the OCR thread, never the window's.
    const bool drone = deviceType == QALDeviceType::drone;
    // The values are copied because `rect` runs on the OCR thread, where the record's fields must
    // not be read; the lambda therefore does not capture `this`.
    const int dji = djiType.get(), width = imageWidth;
    const QString photo = getCameraPhoto();
    const auto rect = [drone, dji, width, photo] { return ocrRect(drone, dji, drone ? getImageWidth(photo) : width); };
    QALTesseractUtil::ocrAsync(photo, rect, this,
                               [this, done = std::move(done)](bool ready, const QString& text) {
                                   applyLevelText(ready, text);
                                   QString error;
                                   const bool ok = finishLoad(&error);
                                   done(ok, error);
                               });
}

// The rectangle of the level text in the photo, in pixels. Records that are not a drone's use one
// fixed place, whatever the type and width. For a drone the width picks the cell and the type
// picks its upper or lower position: at width 800, type 89 gives (305, 0)-(369, 18) and other
// types give (305, 54)-(369, 72).
QRectF QALDataImageV0::ocrRect(bool drone, int djiType, int imageWidth)
{
    if (!drone)
        return QRectF(QPointF(696, 57), QPointF(775, 72));
    struct Cell {
        double left, top89, right, bottom89, top, bottom;
    };
    // Used for every width not listed below, including the -1 that getImageWidth returns for an
    // unreadable photo. The initialisers follow the order of Cell, where the two values for type
    // 89 are interleaved with left and right.
    Cell c{926, 0, 1080, 46, 119, 165};
    if (imageWidth == 800)
        c = {305, 0, 369, 18, 54, 72};
    else if (imageWidth == 1024)
        c = {493, 0, 577, 30, 60, 90};
    else if (imageWidth == 1280)
        c = {617, 0, 721, 28, 80, 106};
    if (djiType == 89)
        return QRectF(QPointF(c.left, c.top89), QPointF(c.right, c.bottom89));
    return QRectF(QPointF(c.left, c.top), QPointF(c.right, c.bottom));
}

// For a drone this reads the photo's header on the calling thread and stores the width in
// imageWidth.
QRectF QALDataImageV0::levelRect()
{
    const bool drone = deviceType == QALDeviceType::drone;
    if (drone)
        imageWidth = getImageWidth(getCameraPhoto());
    return ocrRect(drone, djiType.get(), imageWidth);
}

// An empty text becomes "N/A" too, so a failed recognition and a picture without a readable level
// look the same in the field. Only the missing engine is logged here.
void QALDataImageV0::applyLevelText(bool engineReady, const QString& text)
{
    // The level is a convenience read from the picture: without the OCR
    // library or its language data the measurement still loads.
    if (!engineReady)
        QALLoggerManager::warning(QStringLiteral("OCR不可用, 最大声压级设为N/A: ") + fileName);
    maxdBSplash.set(text.isEmpty() ? QStringLiteral("N/A") : text);
}

void QALDataImageV0::_ocrMaxdBSplash()
{
    const QRectF rect = levelRect();
    if (!QALTesseractUtil::initOcr()) {
        applyLevelText(false, QString());
        return;
    }
    applyLevelText(true, QALTesseractUtil::ocr(getCameraPhoto(), rect));
}

// Makes a change of `value` set isModified, unless it happens while m_derivedWrites is above zero,
// that is, while the program itself writes values that follow from others. The subscription is
// kept in m_stateSubs and ends with it.
template <typename T>
void QALDataImageV0::markModifiedOn(Observable<T>& value)
{
    m_stateSubs.push_back(value.watch([this](const T&) {
        if (m_derivedWrites == 0)
            isModified = true;
    }));
}

void QALDataImageV0::_registerState()
{
    // Dropping the old subscriptions first keeps a repeated load from registering each watcher
    // twice.
    m_stateSubs.clear();
    m_stateSubs.push_back(isSelected.watch([this](const bool& selected) {
        QALLoggerManager::debug(QStringLiteral("全选状态更新。。。。。。。。。。。。。。。。。。。。。。。"));
        // Looked up at every change, as the service may not be registered. The record's own state
        // is passed on before the counts are compared, so that the "all selected" flag includes
        // this change. Selecting a record is not an edit and does not set isModified.
        IQALDataSelectionV0* controller = QALServices::find<IQALDataSelectionV0>();
        if (!controller)
            return;
        controller->updateContentDataList(scenarioMode.get(), fileName, selected);
        controller->setAllSelected(controller->selectedDataListLength() == controller->importedDataCount());
    }));

    markModifiedOn(dateTime);
    markModifiedOn(albumName);
    markModifiedOn(infoFileName);
    // The name and the fault location are typed on the record's page: a
    // change of either alone must be saved like any other edit.
    markModifiedOn(showName);
    markModifiedOn(faultSite);
    markModifiedOn(version);
    markModifiedOn(deviceId);
    markModifiedOn(deviceName);
    markModifiedOn(scenarioMode);
    markModifiedOn(cardMode);
    // currentFrameIndex follows the video on screen and is not stored: a
    // player that shows the stored position is not an edit.
    markModifiedOn(frequencyDown);
    markModifiedOn(frequencyUp);
    markModifiedOn(showWaveForm);
    markModifiedOn(showFFT);
    markModifiedOn(showPRPD);
    markModifiedOn(showSpectrogram);
    markModifiedOn(firstMarkPhoto);
    markModifiedOn(secondMarkPhoto);
    markModifiedOn(thirdMarkPhoto);
    markModifiedOn(fourthMarkPhoto);
    markModifiedOn(fifthMarkPhoto);
    markModifiedOn(dynamicRange);
    markModifiedOn(threshold);
    markModifiedOn(multiPoints);
    markModifiedOn(selectedPointIndex);
    markModifiedOn(multiPointsEnable);
    markModifiedOn(nephogramColor);
    markModifiedOn(focusMode);
    markModifiedOn(focusWindowRadius);
    markModifiedOn(focusOutSideShowEnable);
    markModifiedOn(distanceUnit);
    markModifiedOn(distance);
    markModifiedOn(gasCost);
    markModifiedOn(sp);
    markModifiedOn(gasSpecificPowerUnit);
    markModifiedOn(gasValue);
    // This value belongs to the configuration and not to the record, yet it enters the CO2 result,
    // so changing it marks the record as well.
    markModifiedOn(QALConfig::gasCo2Coefficient());
    markModifiedOn(ec);
    markModifiedOn(gasAutoDistanceEnable);
    markModifiedOn(gasLeakage);
    markModifiedOn(gasLeakageUnit);
    markModifiedOn(gasWorkingHours);
    markModifiedOn(gasWorkingHoursUnit);
    markModifiedOn(powerACFrequency);
    markModifiedOn(prpdChoice);
    markModifiedOn(playProgressValue);
    markModifiedOn(assertName);
    markModifiedOn(assertId);
    markModifiedOn(severity);
    markModifiedOn(maintenanceRequired);
    markModifiedOn(maintenanceLevel);
    markModifiedOn(maintenanceSuggestion);
    markModifiedOn(description);
    markModifiedOn(faultAnalysis);
    markModifiedOn(faultHanding);
    markModifiedOn(weather);
    markModifiedOn(voltage);
    markModifiedOn(voltageUnit);
    markModifiedOn(phaseType);
    markModifiedOn(assertType);
    markModifiedOn(gasType);
    markModifiedOn(leakPressure);
    markModifiedOn(gasPressureUnit);
    markModifiedOn(gasLeakyType);

    // Any input of the gas cost triggers a new calculation. The results it writes have no watcher
    // here, so it cannot trigger itself. A new input to recalculateCost needs a watcher in this
    // list too.
    auto recalc = [this](const auto&) { recalculateCost(); };
    m_stateSubs.push_back(leakPressure.watch(recalc));
    m_stateSubs.push_back(gasLeakage.watch(recalc));
    m_stateSubs.push_back(gasType.watch(recalc));
    m_stateSubs.push_back(gasValue.watch(recalc));
    m_stateSubs.push_back(sp.watch(recalc));
    m_stateSubs.push_back(ec.watch(recalc));
    m_stateSubs.push_back(QALConfig::gasCo2Coefficient().watch(recalc));
    m_stateSubs.push_back(gasWorkingHours.watch(recalc));
}

// Replaces the FFT data, and for power records the PRPD result, with those of the audio at the
// current play position. The user's own pick in prpdChoice is not touched.
void QALDataImageV0::analyseAudioWindow(const QString& wav)
{
    const QALDerivedWrites derived(m_derivedWrites);
    const QVector<float> samples =
        getWaveAudioDurationSamples(cardMode.get(), wav, playProgressValue.get(), audioVideoOffset);
    fftDataList.update([&](QVector<QVector<double>>& list) { list = convertFFTwithData(cardMode.get(), samples); });
    if (scenarioMode.get() == QALScenarioSceneModeType::power) {
        const QALPRPDDataType result =
            convertPRPDwithData(cardMode.get(), powerACFrequency.get(), prpdHandle, samples);
        prpdData.update([&](QALPRPDDataType& data) { data = result; });
    }
}

// `wav` is looked up once and copied into the watcher, so a sound file that appears later is not
// noticed until the next registration.
void QALDataImageV0::_registerPlayState()
{
    m_playSubs.clear();
    const QString wav = wavFullName();
    if (!wav.isEmpty())
        m_playSubs.push_back(playProgressValue.watch([this, wav](const double&) { analyseAudioWindow(wav); }));
    m_playSubs.push_back(currentFrameIndex.watch([this](const int& frame) { onFrameIndexChanged(frame); }));
}

// Copies the settings of one detection point into the record's fields. The distance and leak
// values are taken over only in gas mode.
void QALDataImageV0::applyPoint(const QALImagePointV0& point)
{
    frequencyDown.set(point.freqBandLow);
    frequencyUp.set(point.freqBandHigh);
    dynamicRange.set(point.dynamicRange);
    if (scenarioMode.get() == QALScenarioSceneModeType::gas) {
        // The rate is divided by 60 and rounded to two decimals through its text: a leakValue of
        // 100 gives 1.67. The level is calculated from the unrounded, undivided value, so rounding
        // cannot move a record across a level limit.
        gasLeakage.set(QString::number(point.leakValue / 60.0, 'f', 2).toDouble());
        gasLeakageLevel.set(QALScenarioTypeConvert::calculateLeakageLevel(point.leakValue));
        distance.set(point.leakDistance);
    }
}

// Finds the detection point for a video frame when the number of points differs from the number of
// frames. Frame divided by progress estimates the frame count, and the points are aligned at the
// end of the video. With 100 points, frame 30 at progress 0.5 means 60 frames, an offset of 40 and
// point 70. With more frames than points the offset is 0, and frames past the last point keep
// showing that point.
void QALDataImageV0::onFrameIndexChanged(int frame)
{
    const int n = detectionPoints.size();
    const double progress = playProgressValue.get();
    // Without points there is nothing to show, and at progress 0 the frame count cannot be
    // estimated.
    if (n == 0 || progress == 0.0)
        return;
    const double estimate = std::trunc(frame / progress);
    // A frame count that is not finite counts as 0, which puts the index at or past the end for
    // frames from 0 on and so selects the last point. The clamp below keeps the cast to qint64
    // defined.
    const double frames = std::isfinite(estimate) ? estimate : 0.0;
    const qint64 offset = std::max<qint64>(0, n - static_cast<qint64>(std::clamp(frames, -1e15, 1e15)));
    QALLoggerManager::debug(QStringLiteral("当前帧数发生变化: %1 + %2").arg(frame).arg(offset));
    // The point follows the frame shown: what the user changed is the play
    // position, which marks the record by itself.
    const QALDerivedWrites derived(m_derivedWrites);
    const qint64 index = frame + offset;
    applyPoint(index >= 0 && index < n ? detectionPoints.at(static_cast<int>(index)) : detectionPoints.last());
}

// Works out electricity use, money lost and CO2 from the leak rate. With q = 10, p = 101.325, s =
// 6, h = 8000, price 0.1, e = 1 and co2 = 0.5, electricity is 10 * 0.00006 * 6 * 8000 = 28.8, qs
// is 20, the loss is 0.0036 * 20 * 0.1 * 8000 + 28.8 = 86.4 and the emission is 14.4. The order
// matters, as loss and emission read the electricity value just set.
void QALDataImageV0::recalculateCost()
{
    if (scenarioMode.get() != QALScenarioSceneModeType::gas)
        return;
    const double p = leakPressure.get();
    const double h = gasWorkingHours.get();
    const double price = gasValue.get();
    const double s = sp.get();
    const double e = ec.get();
    const double co2 = QALConfig::gasCo2Coefficient().get();
    const double q = gasLeakage.get();
    // 60 / 1000 / 1000 evaluated left to right, as the second generation does.
    const double perMinute = 60.0 / 1000.0 / 1000.0;
    electricityConsumption.set(q * perMinute * s * h);
    // Scales the rate by absolute over atmospheric pressure, with p as pressure above atmospheric:
    // p = 0 leaves q as it is, p = 101.325 doubles it.
    const double qs = (p + 101.325) * q / 101.325;
    economicLoss.set(0.0036 * qs * price * h + electricityConsumption.get() * e);
    co2Emission.set(electricityConsumption.get() * co2);
    // Converted for the log line only; economicLoss keeps the unconverted amount.
    const double shownLoss = QALScenarioTypeConvert::display(economicLoss.get(), QALConfig::currency().get(),
                                                             QALConfig::currencyList().get());
    QALLoggerManager::debug(QStringLiteral("当前气体类型 ") + gasType.get() + QStringLiteral("  气体价值")
                            + QString::number(price) + QStringLiteral("  工况泄漏量") + QString::number(q)
                            + QStringLiteral("  标况泄漏量") + QString::number(qs) + QStringLiteral(" ")
                            + QString::number(s) + QStringLiteral(" ") + QString::number(h) + QStringLiteral(" ")
                            + QString::number(co2) + QStringLiteral(" 用电量")
                            + QString::number(electricityConsumption.get()) + QStringLiteral("  碳排放系数")
                            + QString::number(co2) + QStringLiteral("  CO2排放量")
                            + QString::number(co2Emission.get()) + QStringLiteral("  年经济损失 ")
                            + QString::number(shownLoss));
}

// Clears the flag that the markModifiedOn watchers raise.
void QALDataImageV0::setModified() { isModified = false; }

// May be called more than once: the handle is set to null after its release, so the destructor
// does not release it again and a later finishLoad can create a new one. The watchers go first, so
// that no change of the play position starts an analysis with a released handle.
void QALDataImageV0::clearMemory()
{
    m_stateSubs.clear();
    m_playSubs.clear();
    if (prpdHandle) {
        QALLoggerManager::debug(QStringLiteral("回收 PRPD 句柄  0x%1").arg(reinterpret_cast<quintptr>(prpdHandle), 0, 16));
        QALConfig::doa().ReleasePRPDHandle(prpdHandle);
        prpdHandle = nullptr;
    }
    fftDataList.update([](QVector<QVector<double>>& list) { list = {}; });
}

QString QALDataImageV0::getVideoPath() const { return joinPath(dataDir, fileName + QStringLiteral(".mp4")); }

// Photo and video share the record's file name, so both are found only while fileName matches the
// names on disk.
QString QALDataImageV0::getCameraPhoto() const { return joinPath(dataDir, fileName + QStringLiteral(".jpg")); }

// Returns -1 when the file is missing or its header cannot be read; ocrRect then falls back to its
// default cell.
int QALDataImageV0::getImageWidth(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        QALLoggerManager::error(QStringLiteral("图片文件不存在: ") + path);
        return -1;
    }
    // From the header alone: no pixel is decoded to learn a width.
    const QALPictureHeader header = QALPictureReader::headerOfFile(path, QALPictureBudget::page());
    if (!header.ok()) {
        QALLoggerManager::error(QStringLiteral("图片解码失败: ") + path);
        return -1;
    }
    // As the OCR reads it: stood as its tag says.
    return header.shownSize.width();
}

QStringList QALDataImageV0::getMarkAudioFileList() const
{
    const QString tag = joinPath(dataDir, QStringLiteral("tag"));
    const QFileInfo folder(tag);
    // exists() is false for a link whose target is gone, so the link test sends that case on to
    // the logged failure instead of treating it as a missing folder.
    if (!folder.exists() && !folder.isSymLink())
        return {};
    // Something named tag that cannot be listed hides the row as a missing
    // folder does, but is told in the log.
    if (!folder.isDir() || !QDir(tag).isReadable()) {
        QALLoggerManager::error(QStringLiteral("获取标记音频文件列表失败: ")
                                + (folder.isDir() ? QStringLiteral("文件夹不可读取: ")
                                                  : QStringLiteral("不是可列出的文件夹: "))
                                + tag);
        return {};
    }
    QFileInfoList entries =
        QDir(tag).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const QFileInfo& fi) {
                                     // Compared in lower case, so "A.WAV" is listed as well.
                                     return !fi.filePath().toLower().endsWith(QLatin1String(".wav"));
                                 }),
                  entries.end());
    // Plain comparison by character code, independent of the locale and of the order on disk:
    // "10.wav" comes before "2.wav", and "B.wav" before "a.wav".
    std::sort(entries.begin(), entries.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() < b.fileName(); });
    QStringList paths;
    for (const QFileInfo& fi : entries)
        paths << fi.filePath();
    return paths;
}

// Writes out every detection point, so the text grows with the length of the recording.
QString QALDataImageV0::toString() const
{
    QStringList points;
    for (const QALImagePointV0& p : detectionPoints)
        points << p.toString();
    return QStringLiteral("QALDataImageV0(dateTime: ") + dateTime.get() + QStringLiteral(", version: ")
           + version.get() + QStringLiteral(", deviceId: ") + deviceId.get() + QStringLiteral(", deviceName: ")
           + deviceName.get() + QStringLiteral(", rx1: ") + qalDoubleText(rx1) + QStringLiteral(", rx2: ")
           + qalDoubleText(rx2) + QStringLiteral(", rx3: ") + qalDoubleText(rx3) + QStringLiteral(", ry1: ")
           + qalDoubleText(ry1) + QStringLiteral(", ry2: ") + qalDoubleText(ry2) + QStringLiteral(", ry3: ")
           + qalDoubleText(ry3) + QStringLiteral(", pddLength: ") + QString::number(pddLength)
           + QStringLiteral(", leakPressure: ") + qalDoubleText(leakPressure.get()) + QStringLiteral(", gasValue: ")
           + qalDoubleText(gasValue.get()) + QStringLiteral(" , ec: ") + qalDoubleText(ec.get())
           + QStringLiteral(", sp: ") + qalDoubleText(sp.get()) + QStringLiteral(", detectionPoints: [")
           + points.join(QStringLiteral(", ")) + QStringLiteral("])");
}
