#include "tour_support.h"

#include "samplegen/sample_gen.h"
#include "samplegen/sample_infrared.h"
#include "v0_exports.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>

namespace tour {

QString outputDir()
{
    QString dir = qEnvironmentVariable("TARVIK_TOUR_OUT");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../tour");
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

void shot(QWidget* widget, const QString& name)
{
    widget->grab().save(outputDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QStringList samples(bool firstGeneration, const QString& scratch)
{
    const QString given = qEnvironmentVariable("TARVIK_TOUR_SAMPLES");
    QStringList paths;
    if (!given.isEmpty()) {
        QDirIterator it(given, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (!firstGeneration && info.isFile() && info.suffix().compare("qdat", Qt::CaseInsensitive) == 0)
                paths << info.absoluteFilePath();
            // A first-generation measurement folder sits beside usrInfo.ini.
            if (firstGeneration && info.isDir() && QFileInfo::exists(info.absolutePath() + "/usrInfo.ini") &&
                QFileInfo::exists(info.absoluteFilePath() + "/info.dat"))
                paths << info.absoluteFilePath();
        }
        paths.sort();
        return paths;
    }
    if (firstGeneration)
        return samplegen::writeFirstGenerationExports(scratch + QStringLiteral("/v0"));
    return samplegen::generateSecondGenerationSet(scratch + QStringLiteral("/v1")) +
           samplegen::generateInfraredSet(scratch + QStringLiteral("/v1ir"));
}

} // namespace tour
