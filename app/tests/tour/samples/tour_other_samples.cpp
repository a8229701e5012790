// tour_other_samples DIR: writes into DIR a set of measurements that is valid
// but unlike the project's own samples, for the tours to run on: other names
// (none of 19 characters), no infrared, no second-generation valve or sound
// level meter record, a first photo whose map holds a single peak, and
// first-generation records only of the mechanical
// and valve scenes, which the first generation knows only from its own saved
// files. Exit code 0 when the whole set was written.

#include "samplegen/sample_gen.h"
#include "v0_exports.h"

#include "testsupport/temp_dir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A first-generation measurement folder `from` copied as `name`, with the
// application's saved files of a record of `scene` (index, label).
bool firstGenerationAs(const QString& from, const QString& exportDir, const QString& name, int scene,
                       const QString& sceneLabel, const QByteArray& savedInfo, const QByteArray& savedMark,
                       const QString& savedName)
{
    const QString oldName = QFileInfo(from).fileName();
    const QString dir = exportDir + QLatin1Char('/') + name;
    if (!testsupport::copyTree(from, dir))
        return false;
    for (const char* suffix : {".jpg", ".mp4"})
        if (QFileInfo::exists(dir + '/' + oldName + suffix) &&
            !QFile::rename(dir + '/' + oldName + suffix, dir + '/' + name + suffix))
            return false;
    QString info = QString::fromUtf8(savedInfo);
    info.replace(savedName, name);
    info.replace(QStringLiteral("\"scenarioMode\":2"), QStringLiteral("\"scenarioMode\":%1").arg(scene));
    info.replace(QStringLiteral("\"scenarioName\":\"气体\""), QStringLiteral("\"scenarioName\":\"%1\"").arg(sceneLabel));
    return QDir().mkpath(dir + QStringLiteral("/mark")) && writeAll(dir + QStringLiteral("/info.json"), info.toUtf8()) &&
           writeAll(dir + QStringLiteral("/mark/mark.json"), savedMark);
}

} // namespace

int main(int argc, char** argv)
{
    // The first-generation photos carry their level text, which needs fonts.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tour_other_samples DIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir(out).removeRecursively();

    // Second generation: a photo with a 17-character name and a single
    // peak, a video, a mechanical photo.
    struct Spec {
        const char* name;
        samplegen::Scene scene;
        samplegen::Media media;
        bool onePeak = false;
    };
    const Spec specs[] = {{"Kompressor-Halle3", samplegen::Scene::base, samplegen::Media::image, true},
                          {"TrafoSued", samplegen::Scene::power, samplegen::Media::video},
                          {"Lager2", samplegen::Scene::mechanical, samplegen::Media::image}};
    for (const Spec& s : specs) {
        samplegen::SecondGenerationSpec spec;
        spec.fileName = QString::fromUtf8(s.name);
        spec.scene = s.scene;
        spec.media = s.media;
        spec.seconds = 2.0;
        if (s.onePeak)
            spec.peaks.resize(1);
        if (samplegen::writeSecondGeneration(out + QStringLiteral("/second"), spec).isEmpty()) {
            std::fprintf(stderr, "cannot write %s\n", s.name);
            return 1;
        }
    }

    // First generation: the device's folders, saved by the application as
    // mechanical and valve records under other names.
    QTemporaryDir scratch;
    QString error;
    const QStringList written = samplegen::writeFirstGenerationExports(scratch.path() + QStringLiteral("/v0"), &error);
    const QString savedFolder = scratch.path() + QStringLiteral("/v0/V0_IMG_SAVED");
    if (written.isEmpty() || !written.contains(savedFolder)) {
        std::fprintf(stderr, "cannot write first-generation samples: %s\n", qPrintable(error));
        return 1;
    }
    const QByteArray info = readAll(savedFolder + QStringLiteral("/info.json"));
    const QByteArray mark = readAll(savedFolder + QStringLiteral("/mark/mark.json"));
    const QString exportDir = out + QStringLiteral("/first/Anlage-Nord");
    const bool ok = !info.isEmpty() && !mark.isEmpty() && QDir().mkpath(exportDir) &&
                    QFile::copy(scratch.path() + QStringLiteral("/v0/usrInfo.ini"), exportDir + QStringLiteral("/usrInfo.ini")) &&
                    firstGenerationAs(savedFolder, exportDir, QStringLiteral("PUMPE_07"), 3, QStringLiteral("机械"), info,
                                      mark, QStringLiteral("V0_IMG_SAVED")) &&
                    firstGenerationAs(scratch.path() + QStringLiteral("/v0/V0_VID_BASE"), exportDir,
                                      QStringLiteral("PUMPE_08_VIDEO"), 3, QStringLiteral("机械"), info, mark,
                                      QStringLiteral("V0_IMG_SAVED")) &&
                    firstGenerationAs(savedFolder, exportDir, QStringLiteral("VENTIL_B2"), 5, QStringLiteral("阀门"), info,
                                      mark, QStringLiteral("V0_IMG_SAVED"));
    if (!ok) {
        std::fprintf(stderr, "cannot write the first-generation set\n");
        return 1;
    }
    std::printf("%s\n", qPrintable(out));
    return 0;
}
