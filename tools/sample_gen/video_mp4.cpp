// Playable MP4 files for the samples, written by the encoder program
// sample_video (FFmpeg, in video/), which this library runs.

#include "samplegen/sample_gen.h"

#include "testsupport/watchdog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <mutex>
#include <tuple>

namespace samplegen {

namespace {

QString encoderProgram()
{
    // Beside the running program (an installed generator), else where the
    // build put it.
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/sample_video");
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
    return QStringLiteral(SAMPLEGEN_VIDEO_TOOL);
}

} // namespace

QByteArray mp4Video(double seconds, int width, int height)
{
    const testsupport::WatchdogPause own;
    // Every sample of one size and length gets the same video; running the
    // encoder once per kind keeps the generator quick.
    static std::mutex lock;
    static std::map<std::tuple<double, int, int>, QByteArray> done;
    const std::lock_guard<std::mutex> guard(lock);
    const auto key = std::make_tuple(seconds, width, height);
    if (auto it = done.find(key); it != done.end())
        return it->second;

    QTemporaryDir dir;
    if (!dir.isValid())
        return {};
    const QString out = dir.filePath(QStringLiteral("video.mp4"));
    QProcess encoder;
    encoder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    encoder.start(encoderProgram(), {out, QString::number(seconds, 'g', 10), QString::number(width),
                                     QString::number(height)});
    if (!encoder.waitForFinished(120000) || encoder.exitStatus() != QProcess::NormalExit || encoder.exitCode() != 0)
        return {};
    QFile in(out);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = in.readAll();
    if (!bytes.isEmpty())
        done[key] = bytes;
    return bytes;
}

} // namespace samplegen
