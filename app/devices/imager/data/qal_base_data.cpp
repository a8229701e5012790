/*
 * Builds the record's paths from its folder and base name, and finds the recording and the copy to
 * play. Second-generation audio paths are composed from the names alone, without touching the
 * disk; first-generation ones come from a search of the "wav" folder in firstGenerationWav, with a
 * different order for each getter. Each getter keeps its result in an optional of its own, so once
 * that is filled, later changes to fileName, dataDir or the folder no longer show.
 */
#include "devices/imager/data/qal_base_data.h"

#include "utils/qal_file.h"
#include "utils/qal_logger.h"

#include <exception>
#include <iterator>

QALBaseData::QALBaseData(const QString& fileName, const QString& originalPath, const QString& dataDir,
                         QALDeviceType deviceType, QALDataFileType dataFileType, QObject* parent)
    : QObject(parent),
      fileName(fileName),
      originalPath(originalPath),
      dataDir(dataDir),
      deviceType(deviceType),
      dataFileType(dataFileType)
{
}

QALBaseData::~QALBaseData() = default;

QString QALBaseData::joinPath(const QString& folder, const QString& name)
{
    // An empty folder gives the bare name, a relative path; adding the separator would make it
    // "/name", at the root.
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

bool QALBaseData::isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return false;
    // "C:x" names a file relative to a drive on Windows.
    if (name.size() >= 2 && name[1] == QLatin1Char(':') && name[0].isLetter())
        return false;
    return true;
}

QString QALBaseData::getFullName() const { return joinPath(dataDir, fileName); }

QString QALBaseData::firstGenerationWav(const char* const* order, int count, std::optional<QString>& cache)
{
    // A stored "" is a hit too: a "wav" folder that held none of the names is not searched again.
    if (cache)
        return *cache;
    try {
        const QString folder = joinPath(dataDir, QStringLiteral("wav"));
        if (!DirectoryExtension::secureExistsAsync(folder))
            return QString();
        QString found;
        // The search ends at the first hit. With "single_pickup.wav" and "monitor.wav" both there,
        // wavFullName gives the former and newWavFullName the latter.
        for (int i = 0; i < count && found.isEmpty(); ++i) {
            const QString path = joinPath(folder, QString::fromLatin1(order[i]));
            if (FileExtension::secureExistsAsync(path))
                found = path;
        }
        cache = found;
        return found;
    } catch (const std::exception& e) {
        // After an exception the cache stays empty, so the next call searches again.
        QALLoggerManager::error(QStringLiteral("获取音频文件失败: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        QALLoggerManager::error(QStringLiteral("获取音频文件失败: unknown error"));
    }
    return QString();
}

QString QALBaseData::wavFullName()
{
    if (deviceType == QALDeviceType::secondGeneration) {
        if (!_wavFullName)
            _wavFullName = joinPath(dataDir, fileName + QStringLiteral(".wav"));
        return *_wavFullName;
    }
    static const char* const order[] = {"single_pickup.wav", "single.wav", "monitor.wav"};
    return firstGenerationWav(order, int(std::size(order)), _wavFullName);
}

QString QALBaseData::newWavFullName()
{
    if (deviceType == QALDeviceType::secondGeneration) {
        if (!_newWavFullName)
            _newWavFullName = joinPath(dataDir, fileName + QStringLiteral("_new.wav"));
        return *_newWavFullName;
    }
    static const char* const order[] = {"monitor.wav", "single_pickup.wav", "single.wav"};
    return firstGenerationWav(order, int(std::size(order)), _newWavFullName);
}
