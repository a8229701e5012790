/*
 * Fills a directory with sample measurement folders, each built from one Measurement description.
 * The entry point at the end writes a root ini file, collects the descriptions in a list and
 * passes them one by one to writeMeasurement, which gets text, sound, photo and video content from
 * the helpers and stores it. Failures in writeBytes and writePhoto travel up as exceptions, and
 * the entry point turns them into an empty list and an error text. The saved measurement has to
 * stay last in the list, because its extra files go into the last folder.
 */
#include "v0_exports.h"

#include "testsupport/watchdog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextCodec>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace samplegen {

// From the generator's own header, which this file cannot include whole (its
// scene type differs).
QByteArray mp4Video(double seconds, int width, int height);

namespace {

// Creates missing parent folders, so callers can name nested paths such as tag/note1.txt directly.
// An existing file is truncated. A short write throws just like a failed open; empty content
// passes, since writing 0 bytes returns 0.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error(("cannot write " + path).toStdString());
}

void writeText(const QString& path, const QString& text) { writeBytes(path, text.toUtf8()); }

// Used for the itemInfo.ini files; the other text files go through writeText as UTF-8.
QByteArray gbk(const QString& text) { return QTextCodec::codecForName("GBK")->fromUnicode(text); }

// A camera photo with the level text burnt in where the device puts it.
void writePhoto(const QString& path, int width, int height, const QRect& textRect, const QString& level)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(QColor(70, 90, 110));
    // Light band behind the text, as the device draws it.
    const QRect band = textRect.adjusted(-4, -3, 4, 3).intersected(img.rect());
    // QRect edges are inclusive, hence the <= in both loops. For drone type 89 the text starts at
    // row 0 and the band would begin at row -3; the intersection above keeps setPixel inside the
    // image.
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            img.setPixel(x, y, qRgb(255, 255, 255));
    // Painting needs the fonts of a GUI application; without one (the
    // command-line generator) the photo carries no level text.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // Some scenery, kept away from the text.
        p.setBrush(QColor(150, 120, 60));
        p.setPen(Qt::NoPen);
        // At 1280x720 the ellipse is centred on (426, 480) with radii 160 and 90, so it begins
        // near row 390. No rectangle from levelRect reaches below row 164.
        p.drawEllipse(QPoint(width / 3, height * 2 / 3), width / 8, height / 8);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        // The largest size whose text still fits the rectangle.
        for (int size = textRect.height() - 2; size >= 8; --size) {
            // The handheld rectangle is 79 by 15 pixels, so the search starts at size 13 and
            // accepts text of up to 77 by 13. If no size fits, the loop ends with the font at 8
            // pixels.
            font.setPixelSize(size);
            const QRect box = QFontMetrics(font).tightBoundingRect(level);
            if (box.width() <= textRect.width() - 2 && box.height() <= textRect.height() - 2)
                break;
        }
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(textRect, Qt::AlignCenter, level);
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!img.save(path, "JPG", 95))
        throw std::runtime_error(("cannot write " + path).toStdString());
}

// Mono 96 kHz float32 WAV with a canonical 44-byte header: a tone with
// discharge-like pulses every half mains cycle.
QByteArray wavFile(int seconds, int format)
{
    const int rate = 96000;
    const int samples = rate * seconds;
    // Format 1 is 16-bit PCM; any other value is stored as 32-bit float, for which the caller
    // passes 3, the WAV code for float samples.
    const int bytesPerSample = format == 1 ? 2 : 4;
    QByteArray data(samples * bytesPerSample, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        double v = 0.3 * std::sin(2 * M_PI * 1000 * t);
        // rate / 100 is 960 samples or 10 ms, half a cycle at 50 Hz, and the first 20 samples of
        // each such stretch are raised by 0.5. The sum peaks at 0.8, about 26214 as a 16-bit
        // value, so the conversion below cannot overflow.
        if (i % (rate / 100) < 20)
            v += 0.5;
        if (format == 1)
            qToLittleEndian<qint16>(qint16(std::lround(v * 32767)), data.data() + 2 * i);
        else
            qToLittleEndian<float>(float(v), data.data() + 4 * i);
    }
    QByteArray h(44, '\0');
    // Both helpers write little-endian at a fixed offset whatever the host's byte order is.
    // Together with the memcpy calls they cover all 44 bytes.
    auto put32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, h.data() + at); };
    auto put16 = [&](int at, quint16 v) { qToLittleEndian<quint16>(v, h.data() + at); };
    memcpy(h.data(), "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36 plus the samples. One
    // second of 16-bit sound has 192000 data bytes, so 192036 is stored here.
    put32(4, 36 + data.size());
    memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, quint16(format));
    put16(22, 1);
    put32(24, rate);
    put32(28, rate * bytesPerSample);
    // With a single channel, one sample is also one whole block, so the block size equals the
    // sample size.
    put16(32, quint16(bytesPerSample));
    put16(34, quint16(8 * bytesPerSample));
    memcpy(h.data() + 36, "data", 4);
    put32(40, data.size());
    return h + data;
}

// Decides which key lines and columns info.dat gets and which side files are written; base adds
// nothing of its own.
enum class V0Scene { base, gas, power };

// Describes one folder to write. The defaults give a handheld 1280x720 photo with three rows, so
// the entry point sets only what differs. The photo size has no effect when video is set.
struct Measurement {
    QString name;
    V0Scene scene = V0Scene::base;
    bool video = false;
    int pddLength = 240;  // power: 240 for 50 Hz, 200 for 60 Hz
    int djiType = -1;     // drone when >= 0
    int photoWidth = 1280;
    int photoHeight = 720;
    int rows = 3;
};

// Builds the text in a fixed order: count line, key lines, column headings, data rows. Lines end
// in CRLF, the last one included.
QString infoDat(const Measurement& m)
{
    QStringList keys;
    if (m.scene == V0Scene::gas)
        keys << QStringLiteral("LeakPressure:600") << QStringLiteral("LossUnit:1") << QStringLiteral("GasValue:0.2")
             << QStringLiteral("EC:0.5") << QStringLiteral("SP:6") << QStringLiteral("AnnualWorkTime:8760");
    if (m.scene == V0Scene::power)
        keys << QStringLiteral("PDDLength:%1").arg(m.pddLength);
    if (m.djiType >= 0)
        keys << QStringLiteral("DJIType:%1").arg(m.djiType);
    keys << QStringLiteral("rx1:0.1") << QStringLiteral("ry1:0.2");
    // Counts the key lines plus one, but not the data rows. Base has 2 keys and gives LINECOUNT3,
    // gas has 8 and gives LINECOUNT9, and a power drone has 4 and gives LINECOUNT5.
    const int n = keys.size() + 1;
    QStringList lines;
    lines << QStringLiteral("20230506123456.789\tLINECOUNT%1").arg(n);
    lines << keys;
    lines << QStringLiteral("seqNumber\tfreqBandLow\tfreqBandHigh\tdynamicRange\tmaxdBSpl\tpositionX\tpositionY\t"
                            "leakDistance\tleakLQR\tleakdBSpl\tleakValue");
    // Each row lowers the level by 1 and shifts the position by (10, -5), so the third row has
    // 63.3 at (340, 230).
    for (int r = 0; r < m.rows; ++r) {
        QStringList v = {QString::number(r + 1), QStringLiteral("20000"), QStringLiteral("40000"),
                         QStringLiteral("10"), QString::number(65.3 - r, 'f', 1), QString::number(320 + 10 * r),
                         QString::number(240 - 5 * r)};
        // Only gas rows fill the last four of the eleven columns. In other scenes a row stops
        // after positionY with seven values, although the heading line stays the same.
        if (m.scene == V0Scene::gas)
            v << QString::number(2.5 + 0.5 * r, 'f', 1) << QStringLiteral("12.3") << QStringLiteral("45.6")
              << QString::number(120 - 30 * r);
        lines << v.join(QLatin1Char('\t'));
    }
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// Gives the pixel rectangle of the level text. A QRect made from two points includes both corners,
// so the fixed handheld one is 79 wide and 15 high. Drone photos use a cell chosen by photo width.
QRect levelRect(const Measurement& m)
{
    if (m.djiType < 0)
        return QRect(QPoint(696, 57), QPoint(774, 71));
    // Right and bottom edges are exclusive here. The pair ending in 89 serves that drone type, the
    // other pair all other types.
    struct Cell {
        int left, top89, right, bottom89, top, bottom;
    };
    // This cell serves width 1920 and any width not tested below.
    Cell c{926, 0, 1080, 46, 119, 165};
    if (m.photoWidth == 800)
        c = {305, 0, 369, 18, 54, 72};
    else if (m.photoWidth == 1024)
        c = {493, 0, 577, 30, 60, 90};
    else if (m.photoWidth == 1280)
        c = {617, 0, 721, 28, 80, 106};
    const bool top = m.djiType == 89;
    // Taking one off turns the exclusive edges into inclusive corners. Width 800 with type 89
    // gives columns 305 to 368 and rows 0 to 17; type 1 keeps the columns and uses rows 54 to 71.
    return QRect(QPoint(c.left, top ? c.top89 : c.top), QPoint(c.right - 1, (top ? c.bottom89 : c.bottom) - 1));
}

void writeMeasurement(const QString& exportDir, const Measurement& m)
{
    const QString dir = exportDir + QLatin1Char('/') + m.name;
    writeText(dir + QStringLiteral("/info.dat"), infoDat(m));
    if (m.scene == V0Scene::gas)
        writeBytes(dir + QStringLiteral("/itemInfo.ini"),
                   gbk(QStringLiteral("[itemInfo]\r\ntype=0\r\n[GasLeak]\r\nairType=压缩空气\r\nfaultSite=法兰接口\r\n")));
    if (m.scene == V0Scene::power) {
        writeText(dir + QStringLiteral("/pddtemp.txt"), QString());
        writeBytes(dir + QStringLiteral("/itemInfo.ini"),
                   gbk(QStringLiteral("[itemInfo]\r\ntype=1\r\n[Electric]\r\ndistance=3.5\r\nvoltage=110\r\n"
                                      "elecUnit=kV\r\nfaultSite=母线\r\n")));
    }
    // The handheld camera writes its list picture beside the measurement.
    if (m.djiType < 0) {
        // QImage::save creates no folders, so this must come after info.dat, whose writing has
        // already made the directory.
        QImage thumbnail(320, 180, QImage::Format_RGB32);
        thumbnail.fill(m.video ? QColor(60, 110, 140) : QColor(70, 90, 110));
        thumbnail.save(dir + QStringLiteral("/.thumbnail.jpg"), "JPG");
    }
    writeText(dir + QStringLiteral("/tag/note1.txt"), QStringLiteral("现场噪声较大\n"));
    writeText(dir + QStringLiteral("/tag/Note2.TXT"), QStringLiteral("复测一次"));
    writeBytes(dir + QStringLiteral("/tag/voice1.wav"), wavFile(1, 1));
    if (m.video) {
        // The video measurements all ask for the same length and size, so after one successful
        // encoder run mp4Video answers from its cache.
        writeBytes(dir + QLatin1Char('/') + m.name + QStringLiteral(".mp4"), mp4Video(3.0, 320, 180));
        writeBytes(dir + QStringLiteral("/wav/single_pickup.wav"), wavFile(3, 3));
        writeBytes(dir + QStringLiteral("/wav/monitor.wav"), wavFile(3, 1));
    } else {
        // The text burnt in here is the same as maxdBSplash in writeSavedFiles; change the two
        // together.
        writePhoto(dir + QLatin1Char('/') + m.name + QStringLiteral(".jpg"), m.photoWidth, m.photoHeight,
                   levelRect(m), QStringLiteral("75.3dB"));
    }
}

// The files the application writes at the first save of a measurement.
void writeSavedFiles(const QString& dir, const QString& name)
{
    // One arg call replaces all three %1 marks. The name is inserted without JSON escaping, so it
    // must not contain quotes or backslashes.
    const QString info = QString::fromUtf8(
        R"({"dateTime":"2023-05-06 12:34:56.789","albumName":"%1","fileName":"%1","showName":"%1 saved",)"
        R"("version":"V1.0.5","deviceId":"SN20230001","deviceName":"CAM-1","deviceType":"CAM-1","djiType":0,)"
        R"("scenarioName":"气体","scenarioMode":2,"cardMode":0,"currencyLabel":"USD $","frequencyDown":20000.0,)"
        R"("frequencyUp":40000.0,"showWaveForm":true,"showFFT":true,"showPRPD":false,"firstMarkPhoto":false,)"
        R"("secondMarkPhoto":false,"thirdMarkPhoto":false,"fourthMarkPhoto":false,"fifthMarkPhoto":false,)"
        R"("showSpectrogram":false,"dynamicRange":10.0,"threshold":0.0,"multiPoints":2,"selectedPointIndex":1,)"
        R"("multiPointsEnable":true,"nephogramColor":1,"focusMode":false,"focusWindowRadius":0,)"
        R"("focusOutSideShowEnable":false,"distanceUnit":0,"distance":2.5,"maxdBSplash":"75.3dB","gasCost":0.0,)"
        R"("gasType":"压缩空气","gasCostUnit":0,"gasSpecificPower":6.0,"gasSpecificPowerUnit":0,"gasPrice":0.2,)"
        R"("gasEnergyCost":0.5,"gasAutoDistanceEnable":false,"gasPressure":600.0,"gasPressureUnit":0,)"
        R"("gasLeakage":2.0,"gasLeakageLevel":-0.7,"gasLeakageUnit":0,"gasLeakageCompensationCoefficient":0.0,)"
        R"("gasLeakyType":1,"gasWorkingHours":8760.0,"gasWorkingHoursUnit":0,"powerACFrequency":0,"prpdType":0,)"
        R"("prpdPercentage":0.0,"playProgressValue":0.0})")
                             .arg(name);
    // The detection point repeats the first gas row of infoDat: level 65.3 at (320, 240), distance
    // 2.5, value 120. Keep both in step.
    const QString mark = QString::fromUtf8(
        R"({"assertName":"空压机3号","assertId":"A-003","faultSite":"法兰接口","severity":1,"maintenanceRequired":0,)"
        R"("maintenanceLevel":1,"maintenanceSuggestion":"紧固法兰","description":"法兰处泄漏","faultAnalysis":"",)"
        R"("faultHanding":"","weather":"晴","info":{"gasType":"压缩空气","gasPressure":600.0,"gasPressureUnit":0,)"
        R"("gasLeakyType":1},"detectionPoints":[{"seqNumber":1,"freqBandLow":20000.0,"freqBandHigh":40000.0,)"
        R"("dynamicRange":10.0,"maxdBSpl":65.3,"positionX":320,"positionY":240,"leakDistance":2.5,"leakLQR":12.3,)"
        R"("leakdBSpl":45.6,"leakValue":120.0}]})");
    writeText(dir + QStringLiteral("/info.json"), info);
    writeText(dir + QStringLiteral("/mark/mark.json"), mark);
}

} // namespace

QStringList writeFirstGenerationExports(const QString& exportDir, QString* error)
{
    const testsupport::WatchdogPause own;
    try {
        writeText(exportDir + QStringLiteral("/usrInfo.ini"),
                  QStringLiteral("[DeviceInfo]\r\nversion=V1.0.5\r\nsn=SN20230001\r\nmodel=CAM-1\r\n"
                                 "[TestInfo]\r\noperator=tester\r\n"));
        QList<Measurement> list;
        auto add = [&](const QString& name, V0Scene scene, bool video) {
            Measurement m;
            m.name = name;
            m.scene = scene;
            m.video = video;
            list << m;
            // The pointer is meant for use before the next add, since growing the list may move
            // its elements.
            return &list.last();
        };
        add(QStringLiteral("V0_IMG_BASE"), V0Scene::base, false);
        add(QStringLiteral("V0_IMG_GAS"), V0Scene::gas, false);
        add(QStringLiteral("V0_IMG_POWER"), V0Scene::power, false);
        add(QStringLiteral("V0_IMG_POWER60"), V0Scene::power, false)->pddLength = 200;
        add(QStringLiteral("V0_VID_BASE"), V0Scene::base, true)->rows = 40;
        add(QStringLiteral("V0_VID_GAS"), V0Scene::gas, true)->rows = 40;
        add(QStringLiteral("V0_VID_POWER"), V0Scene::power, true)->rows = 40;
        for (int width : {800, 1024, 1280, 1920})
            for (int type : {89, 1}) {
                Measurement* m = add(QStringLiteral("V0_DRONE_%1_%2").arg(type).arg(width), V0Scene::power, false);
                m->djiType = type;
                m->photoWidth = width;
                m->photoHeight = width * 9 / 16;
            }
        // Nothing is added after this one, so the pointer stays valid to the end and
        // folders.last() below is this measurement's folder.
        Measurement* saved = add(QStringLiteral("V0_IMG_SAVED"), V0Scene::gas, false);
        QStringList folders;
        for (const Measurement& m : list) {
            writeMeasurement(exportDir, m);
            folders << exportDir + QLatin1Char('/') + m.name;
        }
        writeSavedFiles(folders.last(), saved->name);
        return folders;
    } catch (const std::exception& e) {
        // Folders written before the failure stay on disk; only the returned list is empty.
        if (error)
            *error = QString::fromUtf8(e.what());
        return {};
    }
}

} // namespace samplegen
