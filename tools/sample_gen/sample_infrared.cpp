/*
 * Turns an InfraredSpec into the extra members of an infrared record and archives them together
 * with an ordinary second-generation record. generateInfraredSet() chooses the specs,
 * writeInfrared() creates the folder and the archive, and infraredMembers() adds the temperature
 * file, the picture or video and the optional marks to what secondGenerationMembers() returns. The
 * temperatures and the photo are both computed from the extreme positions in the spec, so their
 * hot and cold places agree.
 */
#include "samplegen/sample_infrared.h"

#include "testsupport/watchdog.h"

#include <QBuffer>
#include <QDir>
#include <QImage>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace samplegen {

namespace {

// Side of a grid square in pixels. It is a multiple of the 8 pixel JPEG block, so the edges of a
// patch fall on block edges.
constexpr int patch = 16;

// Writes the high byte first. Values outside 16 bits are clamped instead of wrapping, and negative
// ones keep their two's complement bits: 555 gives 02 2B, -5 gives FF FB.
void appendValue(QByteArray& out, int value)
{
    const auto v = static_cast<quint16>(static_cast<qint16>(std::clamp(value, -32768, 32767)));
    out.append(static_cast<char>(v >> 8));
    out.append(static_cast<char>(v & 0xff));
}

// Rounds to the nearest tenth, where a plain cast would cut towards zero: -0.26 degrees gives -3.
int tenths(double degrees) { return static_cast<int>(std::lround(degrees * 10.0)); }

// Writes the first `count` values, at most 10; the short layout is a prefix of the long one.
// Columns come before rows. The default spec gives 0, 2000, 1000, 555, 400, 2400, 182 for frame 0.
// Positions above 3276 would be clamped once multiplied by 10.
void appendHeader(QByteArray& out, const InfraredSpec& s, int frame, int count)
{
    const int values[10] = {0, s.maxCol * 10, s.maxRow * 10, tenths(s.tMax + frame),
                            s.minCol * 10, s.minRow * 10, tenths(s.tMin + frame), 0, 0, 0};
    for (int i = 0; i < count; ++i)
        appendValue(out, values[i]);
}

// Integer division compares grid squares, not distances. The default hottest pixel (row 100,
// column 200) selects rows 96 to 111 and columns 192 to 207, so it need not be in the middle of
// its patch.
bool inPatch(int row, int col, int patchRow, int patchCol)
{
    return row / patch == patchRow / patch && col / patch == patchCol / patch;
}

} // namespace

double infraredPixelTemperature(const InfraredSpec& s, int frame, int row, int col)
{
    // A hot and a cold blob over 25 degrees, far enough apart not to touch.
    const double spread = 2.0 * 20.0 * 20.0;
    const double dHot = std::pow(row - s.maxRow, 2) + std::pow(col - s.maxCol, 2);
    const double dCold = std::pow(row - s.minRow, 2) + std::pow(col - s.minCol, 2);
    // Both exponentials are 1 at their own centre and fade with distance. At the default hot pixel
    // the cold term is exp(-56.5), practically nothing, which leaves 25 + 30.5 = 55.5; 20 pixels
    // away it is about 43.5.
    const double t = 25.0 + (s.tMax - 25.0) * std::exp(-dHot / spread) - (25.0 - s.tMin) * std::exp(-dCold / spread);
    return tenths(t + frame) / 10.0;
}

int infraredPictureLevel(const InfraredSpec& s, int row, int col)
{
    // The hot patch is tested first and wins if both extremes share a grid square.
    if (inPatch(row, col, s.maxRow, s.maxCol))
        return 255;
    if (inPatch(row, col, s.minRow, s.minCol))
        return 0;
    return 128;
}

// Frames follow each other without a separator. A default full frame takes 384 x 288 + 10 = 110602
// values, 221204 bytes; a header-only frame takes 14 bytes. Zero frames give an empty array.
QByteArray infraredTemperatureData(const InfraredSpec& s)
{
    QByteArray out;
    for (int p = 0; p < s.frames; ++p) {
        if (s.layout == InfraredLayout::headerOnly) {
            appendHeader(out, s, p, 7);
            continue;
        }
        appendHeader(out, s, p, 10);
        for (int r = 0; r < s.height; ++r)
            for (int c = 0; c < s.width; ++c)
                appendValue(out, tenths(infraredPixelTemperature(s, p, r, c)));
    }
    return out;
}

QByteArray infraredPicture(const InfraredSpec& s)
{
    QImage img(s.width, s.height, QImage::Format_RGB32);
    for (int r = 0; r < s.height; ++r)
        for (int c = 0; c < s.width; ++c) {
            const int v = infraredPictureLevel(s, r, c);
            // setPixel() takes the column first, while infraredPictureLevel() takes the row first.
            img.setPixel(c, r, qRgb(v, v, v));
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPG", 100);
    return bytes;
}

// Fixed text that does not follow the InfraredSpec: its positions and temperatures stay the same
// for another size or other extremes. The table row refers to the spot and the area by their
// names, so those have to change together.
QByteArray infraredListJson()
{
    return R"({"SpList":[{"name":"Sp1","temperature":"36.5","emissivity":"0.95","x":120.0,"y":200.0,"userPosition":0}],)"
           R"("AreaList":[{"name":"Ar1","minTemperature":20.1,"minTemperatureX":10,"minTemperatureY":20,)"
           R"("maxTemperature":55.5,"maxTemperatureX":100,"maxTemperatureY":200,"left":10.0,"top":20.0,)"
           R"("right":60.0,"bottom":80.0}],)"
           R"("ItemList":[{"targetTemperature":"Sp1","temperature":"Ar1 MAX","mark":"hot"},)"
           R"({"targetTemperature":"","temperature":"","mark":""},{"targetTemperature":"","temperature":"","mark":""},)"
           R"({"targetTemperature":"","temperature":"","mark":""}],"showGlobalMaxMin":true})";
}

Members infraredMembers(const SecondGenerationSpec& record, const InfraredSpec& ir)
{
    const testsupport::WatchdogPause own;
    SecondGenerationSpec spec = record;
    // These go into a copy of the record before secondGenerationMembers() runs, because that call
    // builds info.json from them. They replace overrides the caller gave for the same keys.
    spec.infoOverride["uvcCameraConnected"] = "true";
    spec.infoOverride["uvcCameraWidth"] = std::to_string(ir.width);
    spec.infoOverride["uvcCameraHeight"] = std::to_string(ir.height);
    // The values must be JSON text, as they are parsed again later; dump() writes 55.5 where
    // std::to_string() would write 55.500000.
    spec.infoOverride["uvcMaxTemperature"] = nlohmann::json(ir.tMax).dump();
    spec.infoOverride["uvcMinTemperature"] = nlohmann::json(ir.tMin).dump();
    Members m = secondGenerationMembers(spec);
    const QString f = spec.fileName;
    m["ir_temperature_data"] = infraredTemperatureData(ir);
    if (spec.media == Media::video)
        m[f + "_ir.mp4"] = mp4Video(spec.seconds, ir.width, ir.height);
    else
        m[f + "_ir.jpg"] = infraredPicture(ir);
    if (ir.withMarks)
        m["ir_list_data.json"] = infraredListJson();
    return m;
}

// Returns an empty string when the folder cannot be created or the archive cannot be written.
QString writeInfrared(const QString& outDir, const SecondGenerationSpec& record, const InfraredSpec& ir)
{
    if (!QDir().mkpath(outDir))
        return {};
    const QString path = QDir(outDir).filePath(record.fileName + ".qdat");
    return writeZip(path, infraredMembers(record, ir)) ? path : QString();
}

QStringList generateInfraredSet(const QString& outDir)
{
    QStringList out;
    int n = 0;
    for (Media media : {Media::image, Media::video}) {
        for (InfraredLayout layout : {InfraredLayout::fullFrame, InfraredLayout::headerOnly}) {
            SecondGenerationSpec record;
            record.media = media;
            // The counter runs through both loops, so the names stay unique: IMG_20240316_103000
            // and 103001, then VID_20240316_103002 and 103003.
            record.fileName = QStringLiteral("%1_20240316_1030%2")
                                  .arg(media == Media::image ? "IMG" : "VID")
                                  .arg(n++, 2, 10, QLatin1Char('0'));
            InfraredSpec ir;
            ir.layout = layout;
            // The default 3.0 seconds give 4 frames, for seconds 0 to 3.
            ir.frames = media == Media::video ? static_cast<int>(record.seconds) + 1 : 1;
            ir.withMarks = layout == InfraredLayout::fullFrame;
            const QString path = writeInfrared(outDir, record, ir);
            if (!path.isEmpty())
                out << path;
        }
    }
    return out;
}

} // namespace samplegen
