#pragma once

// Synthetic measurements for tests and for trying the application out. Every
// file is written from the file formats alone, never through the
// application's own writers, so a fault in those cannot hide in the samples.
// Writing them is a test's own work, however long a busy machine makes it:
// the test programs' watchdog does not count a call made on the window's
// thread (nothing here runs the program or an event loop).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace samplegen {

// Scene indexes as the measurement files store them.
enum class Scene { base = 0, power = 1, gas = 2, mechanical = 3, soundLevelMeter = 4, valve = 5 };
enum class Media { image, video };

QString sceneName(Scene scene);

// Three peaks of every energy-map frame: linear levels 0.01, 0.001 and
// 0.0001 (91.5, 71.5 and 51.5 dB SPL).
struct PeakSpec {
    float value;
    int row;
    int col;
};
std::vector<PeakSpec> defaultPeaks();

struct SecondGenerationSpec {
    QString fileName; // F: names the folder's files; a plain name
    QString showName; // "" means fileName
    Scene scene = Scene::base;
    Media media = Media::image;
    int cardMode = 0;      // 0: 96000 Hz, 1: 192000 Hz, 2: 208000 Hz
    double seconds = 3.0;  // audio length
    int frames = 10;       // .doa frames
    std::vector<PeakSpec> peaks = defaultPeaks();
    bool withMark = true;  // mark/mark.json (and mark/mark.wav)
    // Keys of info.json replaced after the defaults are set (JSON text values,
    // e.g. {"threshold", "60.0"}).
    std::map<std::string, std::string> infoOverride;
};

// The sample rate of a card mode.
int sampleRate(int cardMode);

// Members of the measurement folder, by relative path ("/" separated).
using Members = std::map<QString, QByteArray>;

Members secondGenerationMembers(const SecondGenerationSpec& spec);
// info.json and mark/mark.json as the device writes them (compact JSON text).
QByteArray secondGenerationInfoJson(const SecondGenerationSpec& spec);
QByteArray secondGenerationMarkJson(const SecondGenerationSpec& spec);

// A ZIP archive of the members without a top folder, stored entries.
bool writeZip(const QString& path, const Members& members);
// Writes the members under `folder` (created).
bool writeMembers(const QString& folder, const Members& members);

// F.qdat in `outDir` (archive name = fileName); returns the path or "".
QString writeSecondGeneration(const QString& outDir, const SecondGenerationSpec& spec);

// Mono IEEE-float WAV, canonical 44-byte header.
QByteArray floatWav(const std::vector<float>& samples, int rate);
// A 1 kHz tone at amplitude 0.5 with a little noise; in the power scene also
// short bursts locked to 50 Hz.
std::vector<float> toneSamples(double seconds, int rate, bool dischargeBursts, unsigned seed);
// A playable MP4 file (MPEG-4 Part 2, 25 frames per second) of
// round(seconds x 25) frames, at least one. Each frame is a blue gradient
// with a white bar of videoBarWidth columns that moves from the left edge
// (first frame) to the right edge (last frame). Encoded by the program
// sample_video; empty on failure.
QByteArray mp4Video(double seconds, int width, int height);
constexpr int videoBarWidth = 16;
inline int videoFrameCount(double seconds)
{
    return std::max(1, int(std::lround(std::max(0.0, seconds) * 25)));
}
// First column of the bar in frame `frame` of `frameCount`.
inline int videoBarColumn(int frame, int frameCount, int width)
{
    return frameCount <= 1 ? 0 : frame * (width - videoBarWidth) / (frameCount - 1);
}
// JPEG or PNG picture of the given size with a gradient and a label.
QByteArray picture(int width, int height, const QString& label, const char* format = "JPG");

// Every kind of sample the generator knows. A kind writes its files under
// `outDir` and returns their paths.
struct SampleKind {
    QString name;
    std::function<QStringList(const QString& outDir)> generate;
};
const std::vector<SampleKind>& sampleKinds();
// Every kind into `outDir`; the paths written.
QStringList generateAll(const QString& outDir);

// The second-generation set: one image and one video archive per scene.
QStringList generateSecondGenerationSet(const QString& outDir);

} // namespace samplegen
