// Second-generation measurements: one ".qdat" archive per scene, image or
// video, as the device exports them.

#include "samplegen/sample_gen.h"

#include "testsupport/doa_fixture.h"
#include "testsupport/watchdog.h"

#include <QDir>

#include <nlohmann/json.hpp>

namespace samplegen {

namespace {

using Json = nlohmann::ordered_json;

// Text of the scene as the device names it.
const char* sceneLabel(Scene scene)
{
    // Indexed by the value of Scene without a range check, so the order must follow the enum. A
    // new scene needs an entry here and in sceneName().
    static const char* const labels[] = {"基础", "电力", "气体", "机械", "声级计", "阀门"};
    return labels[int(scene)];
}

// Builds frames that are all alike, since nothing in the loop depends on the frame number. At
// least one frame is written, even if the spec asks for none.
QByteArray doaFile(const SecondGenerationSpec& spec)
{
    testsupport::DoaFileSpec file;
    file.resRows = 64;
    file.resCols = 48;
    file.imgRows = 600;
    file.imgCols = 960;
    file.fftLen = 1024;
    for (int i = 0; i < std::max(1, spec.frames); ++i) {
        std::vector<testsupport::DoaBlob> blobs;
        // Each peak goes in twice, here as a blob for doaFrame() and below as an entry of the
        // frame's peak list, so both give the same value and position.
        for (const PeakSpec& p : spec.peaks)
            blobs.push_back({p.value, float(p.row), float(p.col), 3.0f});
        testsupport::DoaFrameSpec frame = testsupport::doaFrame(file, blobs);
        int id = 0;
        for (const PeakSpec& p : spec.peaks)
            frame.peaks.push_back({p.value, p.row, p.col, id++, 0, 0});
        // The first peak is taken as the maximum without comparing, so a spec has to list its
        // strongest peak first, as defaultPeaks() does. Without peaks the field stays as
        // doaFrame() left it.
        if (!spec.peaks.empty())
            frame.maxSpl = {spec.peaks.front().value, spec.peaks.front().row, spec.peaks.front().col};
        // The same distance as in info.json; change both together.
        frame.distance = 2.0f;
        file.frames.push_back(std::move(frame));
    }
    return testsupport::makeDoaFile(file);
}

std::string text(const QString& s) { return s.toStdString(); }

} // namespace

QString sceneName(Scene scene)
{
    static const char* const names[] = {"base", "power", "gas", "mechanical", "soundLevelMeter", "valve"};
    return QString::fromLatin1(names[int(scene)]);
}

// Strongest first, as doaFile() expects. The positions lie inside its grid of 64 rows and 48
// columns, the first one at the middle.
std::vector<PeakSpec> defaultPeaks() { return {{0.01f, 32, 24}, {0.001f, 10, 40}, {0.0001f, 50, 5}}; }

// An unknown mode is not an error and gets the rate of mode 0.
int sampleRate(int cardMode)
{
    switch (cardMode) {
    case 1: return 192000;
    case 2: return 208000;
    default: return 96000;
    }
}

// Sets a full list of defaults, adapts a few of them to the scene and applies the overrides last.
// The ordered JSON type keeps the keys in the order they are set here.
QByteArray secondGenerationInfoJson(const SecondGenerationSpec& spec)
{
    const bool gas = spec.scene == Scene::gas;
    Json j;
    j["dateTime"] = "2024-03-15 10:20:30";
    j["albumName"] = "20240315";
    j["fileName"] = text(spec.fileName);
    j["showName"] = text(spec.showName.isEmpty() ? spec.fileName : spec.showName);
    j["version"] = "1.0.0";
    j["deviceId"] = "SN000001";
    j["deviceName"] = "CAM-X";
    j["deviceType"] = "CAM-X";
    j["manufacturerName"] = "MAKER";
    j["scenarioName"] = sceneLabel(spec.scene);
    j["scenarioMode"] = int(spec.scene);
    j["cardMode"] = spec.cardMode;
    j["language"] = 1;
    j["currency"] = 0;
    j["currencyList"] = {1.0,  7.25,  157.08, 1.37,    32.26, 83.27, 91.62, 0.92, 0.79, 7.82,
                         10.62, 0.91, 32.26,  3.96, 18.56, 1.51,  16830.0, 85.07, 5.44};
    j["zoomVal"] = 1.0;
    j["frequencyDown"] = 20.0; // kHz, as the camera writes it
    j["frequencyUp"] = 40.0;
    j["showWaveForm"] = true;
    j["showFFT"] = true;
    // On in the power scene, the one whose recording gets the bursts locked to 50 Hz.
    j["showPRPD"] = spec.scene == Scene::power;
    j["showSpectrogram"] = true;
    // Goes with mark/mark1.jpg, which secondGenerationMembers() adds under the same condition. No
    // second to fourth mark photo is made, so those flags stay false.
    j["firstMarkPhoto"] = spec.withMark;
    j["secondMarkPhoto"] = false;
    j["thirdMarkPhoto"] = false;
    j["fourthMarkPhoto"] = false;
    j["dynamicRange"] = 6.0;
    j["threshold"] = 60.0;
    j["multiPoints"] = 2;
    j["selectedPointIndex"] = 1;
    j["multiPointsEnable"] = true;
    j["nephogramColor"] = 0;
    j["focusMode"] = false;
    j["focusWindowRadius"] = 0;
    j["focusOutSideShowEnable"] = false;
    j["steadyMode"] = false;
    j["offscreenMode"] = false;
    j["ultrasonicListening"] = false;
    j["ultrasonicListeningFreq"] = 0.0;
    j["distanceUnit"] = 0;
    j["distance"] = 2.0;
    // These fit the strongest and the weakest of defaultPeaks() and do not follow spec.peaks. A
    // spec with other peaks has to set them through infoOverride.
    j["maxdBSpl"] = 91.5;
    j["maxdBSplExtern"] = 51.5;
    // Values of a record without infrared. infraredMembers() overrides this flag, the size and the
    // two extreme temperatures.
    j["uvcCameraConnected"] = false;
    j["uvcCameraManufacturerName"] = "";
    j["uvcCameraWidth"] = 384;
    j["uvcCameraHeight"] = 288;
    j["uvcColor"] = 0;
    j["uvcTempeRange"] = 0;
    j["uvcTempeRangeMin"] = -20;
    j["uvcTempeRangeMax"] = 120;
    j["uvcTempUnit"] = 0;
    for (const char* key : {"uvcDistance", "uvcEmissivity", "uvcHumidity", "uvcRectification",
                            "uvcAmbientTemperature", "uvcReflectionTemperature", "uvcReversal",
                            "uvcCenterTemperature", "uvcMaxX", "uvcMaxY", "uvcMaxTemperature", "uvcMinX", "uvcMinY",
                            "uvcMinTemperature", "calibrationX", "calibrationY", "calibrationSx", "calibrationSy",
                            "calibrationRx", "calibrationRy"})
        j[key] = 0.0;
    j["gasCost"] = 0.0;
    j["gasType"] = 0;
    j["gasCostUnit"] = 0;
    // The gas figures are filled in for the gas scene and are zero elsewhere, but the keys are
    // present in every scene.
    j["gasSpecificPower"] = gas ? 6.0 : 0.0;
    j["gasSpecificPowerUnit"] = 0;
    j["gasPrice"] = gas ? 0.2 : 0.0;
    j["gasCo2Coefficient"] = 0.6;
    j["gasEnergyCost"] = gas ? 0.1 : 0.0;
    j["gasAutoDistanceEnable"] = false;
    j["gasPressure"] = gas ? 600.0 : 0.0;
    j["gasPressureUnit"] = 0;
    j["gasLeakage"] = 0.0;
    j["gasLeakageUnit"] = 0;
    j["gasLeakageBaseCoefficient"] = 0.0;
    j["gasLeakageCompensationCoefficient"] = 0.0;
    j["gasLeakyType"] = gas ? 1 : 0;
    j["gasWorkingHours"] = 8760.0;
    j["gasWorkingHoursUnit"] = 0;
    j["powerACFrequency"] = 0;
    j["prpdType"] = 0;
    j["prpdPercentage"] = 0.0;
    j["multFrequencyList"] = Json::array();
    // The five entries run from frequencyDown to frequencyUp, 20 to 40 in steps of 5, so a change
    // of that range concerns this list too.
    for (double hz : {20.0, 25.0, 30.0, 35.0, 40.0})
        j["multFrequencyList"].push_back(Json{{"value", hz}, {"enable", false}});
    j["multFrequencyValue"] = 0.0;
    j["multFrequencySingleMode"] = false;
    j["playProgressValue"] = 0.0;
    j["uvcPlayProgressValue"] = 0.0;
    // Runs last so that an override beats any default. An existing key keeps its place and a new
    // one is appended. The text must be valid JSON, or parse() throws: 60.0 becomes a number,
    // while a string needs its own quotes inside the text.
    for (const auto& [key, value] : spec.infoOverride)
        j[key] = Json::parse(value);
    return QByteArray::fromStdString(j.dump());
}

// The valve keys are written for every scene but get real values in the valve scene alone. What
// belongs to the other scenes goes into the nested "info" object.
QByteArray secondGenerationMarkJson(const SecondGenerationSpec& spec)
{
    Json j;
    j["assertName"] = "Compressor 3";
    j["assertId"] = "A-003";
    j["severity"] = 1;
    j["maintenanceRequired"] = 0;
    j["maintenanceLevel"] = 1;
    j["maintenanceSuggestion"] = "tighten flange";
    j["description"] = "synthetic " + sceneName(spec.scene).toStdString() + " sample";
    j["faultAnalysis"] = "";
    j["faultHanding"] = "";
    j["weather"] = "sunny";
    const bool valve = spec.scene == Scene::valve;
    j["valveNo"] = valve ? "V-07" : "";
    j["valveMediumIndex"] = 0;
    j["valvePressure"] = valve ? 350.0 : 0.0;
    j["valvePressureUnit"] = 0;
    j["valveSensorType"] = 0;
    j["valveType"] = valve ? 5 : 0;
    j["valveTestDuration"] = valve ? 30 : 0;
    j["valveThreshold1"] = valve ? 1.0 : 0.0;
    j["valveThreshold2"] = valve ? 2.0 : 0.0;
    j["valveTestResultType"] = valve ? 2 : 0;
    // Braces around plain numbers make a JSON array, so the key holds a list in both cases and
    // never null.
    j["valveTestResult"] = valve ? Json{1.5, 2.5, 3.0} : Json::array();
    j["valveFaultAnalysis"] = "";
    j["valveFaultHanding"] = "";
    j["valveSeverity"] = 0;
    j["valveLocation"] = valve ? "boiler room" : "";
    j["valveMaintenanceRequired"] = 1;
    j["valveMaintenanceLevel"] = 2;
    // Starts as an object so that scenes without details of their own write {} and not null.
    Json info = Json::object();
    switch (spec.scene) {
    case Scene::power:
        info = Json{{"voltage", 110.0}, {"voltageUnit", 0}, {"phaseType", 0}, {"assertType", "transformer"}};
        break;
    case Scene::gas:
        // The pressure and the leak type repeat those of info.json for this scene; keep the two in
        // step.
        info = Json{{"gasType", 0}, {"gasPressure", 600.0}, {"gasPressureUnit", 0}, {"gasLeakyType", 1}};
        break;
    case Scene::mechanical: info = Json{{"assertType", "pump"}, {"speed", 1480.0}, {"speedUnit", 0}}; break;
    default: break;
    }
    j["info"] = info;
    return QByteArray::fromStdString(j.dump());
}

// Collects the whole record in memory. Most names start with the file name, so it must match the
// archive's. The media choose between two videos and two pictures, and the marks and the valve
// table are added on their own conditions.
Members secondGenerationMembers(const SecondGenerationSpec& spec)
{
    const testsupport::WatchdogPause own;
    const QString f = spec.fileName;
    const int rate = sampleRate(spec.cardMode);
    Members m;
    m["info.json"] = secondGenerationInfoJson(spec);
    m[".thumbnail.jpg"] = picture(320, 200, f + "thumbnail");
    // One rate serves both the samples and the header; a mismatch would shift the pitch and the
    // length. The hash of the file name seeds the noise, so records with different names normally
    // differ in it.
    m[f + ".wav"] = floatWav(toneSamples(spec.seconds, rate, spec.scene == Scene::power, qHash(f)), rate);
    m[f + ".doa"] = doaFile(spec);
    if (spec.media == Media::video) {
        // The energy-map video and the camera video, as long as the audio.
        m[f + ".mp4"] = mp4Video(spec.seconds, 320, 180);
        m[f + "_ccd.mp4"] = mp4Video(spec.seconds, 320, 180);
    } else {
        m[f + "_0.jpg"] = picture(960, 600, f + "cloud");
        m[f + "_1.jpg"] = picture(960, 600, f + "photo");
    }
    if (spec.withMark) {
        m["mark/mark.json"] = secondGenerationMarkJson(spec);
        // The mark recording does not depend on the card mode: half a second at 16000 Hz, 8000
        // samples, with a fixed seed and no bursts, whose 20 kHz would be above half this rate.
        m["mark/mark.wav"] = floatWav(toneSamples(0.5, 16000, false, 7), 16000);
        m["mark/mark1.jpg"] = picture(320, 200, f + "mark1");
    }
    // Depends on the scene alone, so the table is present even when the marks are left out.
    if (spec.scene == Scene::valve)
        m["valveTable.png"] = picture(480, 300, f + "valve", "PNG");
    return m;
}

// Returns an empty string if the folder cannot be created or the archive cannot be written. The
// folder is made first because the archive is written straight into it.
QString writeSecondGeneration(const QString& outDir, const SecondGenerationSpec& spec)
{
    if (!QDir().mkpath(outDir))
        return {};
    const QString path = QDir(outDir).filePath(spec.fileName + ".qdat");
    return writeZip(path, secondGenerationMembers(spec)) ? path : QString();
}

QStringList generateSecondGenerationSet(const QString& outDir)
{
    QStringList out;
    int n = 0;
    for (Scene scene : {Scene::base, Scene::power, Scene::gas, Scene::mechanical, Scene::soundLevelMeter, Scene::valve}) {
        for (Media media : {Media::image, Media::video}) {
            SecondGenerationSpec spec;
            spec.scene = scene;
            spec.media = media;
            // The counter runs across scenes and media, so images get even numbers and videos odd
            // ones: IMG_20240315_102000 for the first scene up to VID_20240315_102011 for the
            // last.
            spec.fileName = QStringLiteral("%1_20240315_1020%2")
                                .arg(media == Media::image ? "IMG" : "VID")
                                .arg(n++, 2, 10, QLatin1Char('0'));
            const QString path = writeSecondGeneration(outDir, spec);
            // A failed archive is left out and the loop goes on, so a caller notices it by a list
            // shorter than the expected 12 paths.
            if (!path.isEmpty())
                out << path;
        }
    }
    return out;
}

} // namespace samplegen
