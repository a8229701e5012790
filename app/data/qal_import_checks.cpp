/*
 * Reads import folders and their info files and reports problems through return values and error
 * strings. The folder check stops at the first member that is missing, while the two info readers
 * open a file, decode it strictly and pull out one fact. The three functions share no state.
 */
#include "data/qal_import_checks.h"

#include "devices/imager/data/v0/qal_device_files_v0.h"
#include "utils/qal_import_result.h"
#include "utils/qal_json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

bool isFile(const QString& path)
{
    // isFile() is false for a missing path and also for a folder, so a folder named like a member
    // does not pass.
    const QFileInfo info(path);
    return info.isFile();
}

} // namespace

QALQdatFolderCheck qalCheckQdatFolder(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    QALQdatFolderCheck check;
    // Records the code and path of a missing member in check as a side effect, so a caller may
    // ignore the returned bool and just return check.
    const auto require = [&](const QString& member, QALQdatFileImportErrorCode code) {
        const QString path = dir.filePath(member);
        if (isFile(path))
            return true;
        check.code = code;
        check.missingPath = path;
        return false;
    };
    // The || chain stops at the first failure, so a later member cannot overwrite the code. If
    // both name.wav and name.doa are missing, wavNotFound is reported. On this early return type
    // still has its default, image.
    if (!require(QStringLiteral(".thumbnail.jpg"), QALQdatFileImportErrorCode::thumbnailNotFound)
        || !require(name + QStringLiteral(".wav"), QALQdatFileImportErrorCode::wavNotFound)
        || !require(name + QStringLiteral(".doa"), QALQdatFileImportErrorCode::doaDataNotFound))
        return check;
    check.type = isFile(dir.filePath(name + QStringLiteral(".mp4"))) ? QALDataFileType::video : QALDataFileType::image;
    // The same rule holds here: name_1.jpg is looked for only after name_0.jpg was found, so
    // missingPath names the first gap.
    if (check.type == QALDataFileType::video)
        require(name + QStringLiteral("_ccd.mp4"), QALQdatFileImportErrorCode::cameraVideoNotFound);
    else if (require(name + QStringLiteral("_0.jpg"), QALQdatFileImportErrorCode::doaImgNotFound))
        require(name + QStringLiteral("_1.jpg"), QALQdatFileImportErrorCode::cameraImgNotFound);
    return check;
}

QALInfoFileName qalReadInfoFileName(const QString& infoJsonPath)
{
    QALInfoFileName result;
    QFile file(infoJsonPath);
    // A measurement's info.json is a few kilobytes; anything huge is not one.
    constexpr qint64 kMaxInfoBytes = qint64(16) << 20;
    // A missing file has size 0, passes this test and is reported by the open below. The limit is
    // 16 << 20, or 16777216 bytes, and keeps readAll from loading a huge file.
    if (file.size() > kMaxInfoBytes) {
        result.error = QStringLiteral("info.json过大");
        return result;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    const QByteArray bytes = file.readAll();
    // With the last argument false, a syntax error gives a discarded value instead of an
    // exception, which the next test turns into an error text.
    const QALJson json = QALJson::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        result.error = QStringLiteral("info.json不是有效的JSON对象");
        return result;
    }
    result.valid = true;
    const auto it = json.find("fileName");
    // A value that does not convert to a string gives an empty fileName, and the result stays
    // valid.
    if (it != json.end() && !it->is_null())
        result.fileName = asT<QString>(*it).value_or(QString());
    return result;
}

QALDeviceType qalFirstGenerationDeviceType(const QString& infoDatPath, QString* error)
{
    QFile file(infoDatPath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return QALDeviceType::firstGeneration;
    }
    const std::optional<QString> text = QALDeviceFilesV0::decodeUtf8Strict(file.readAll());
    if (!text) {
        if (error)
            *error = QStringLiteral("info.dat 不是UTF-8文本");
        return QALDeviceType::firstGeneration;
    }
    // The first matching line decides. Blanks before the key are trimmed, but the comparison is
    // case-sensitive.
    for (const QString& line : QALDeviceFilesV0::splitLines(*text)) {
        if (line.trimmed().startsWith(QLatin1String("DJIType:")))
            return QALDeviceType::drone;
    }
    return QALDeviceType::firstGeneration;
}
