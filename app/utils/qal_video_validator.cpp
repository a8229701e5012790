/*
 * Decides whether a path names a plausible video file, working from cheap checks to a read of the
 * file's start. Existence and size come first, then the extension, and only a supported extension
 * leads to the header being read and compared with that container's signature. Failures,
 * exceptions included, come back as a result with a text for the user.
 */
#include "utils/qal_video_validator.h"

#include "utils/qal_logger.h"

#include <QFile>
#include <QFileInfo>

#include <exception>

namespace {

// The ASF Header Object's GUID as it is stored in a file.
const char asfHeaderGuid[16] = {'\x30', '\x26', '\xB2', '\x75', '\x8E', '\x66', '\xCF', '\x11',
                                '\xA6', '\xD9', '\x00', '\xAA', '\x00', '\x62', '\xCE', '\x6C'};
const char ebmlMagic[4] = {'\x1A', '\x45', '\xDF', '\xA3'};

} // namespace

const QStringList& QALVideoValidator::supportedExtensions()
{
    static const QStringList list{QStringLiteral(".mp4"), QStringLiteral(".avi"), QStringLiteral(".mov"),
                                  QStringLiteral(".wmv"), QStringLiteral(".flv"), QStringLiteral(".mkv"),
                                  QStringLiteral(".webm")};
    return list;
}

QString QALVideoValidator::extensionOf(const QString& path)
{
    // "Clip.MP4" gives ".mp4" and "a.tar.gz" gives ".gz"; the dot is kept because the supported
    // list and headerMatches() compare with it.
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot).toLower();
}

bool QALVideoValidator::headerMatches(const QByteArray& head, const QString& ext)
{
    // These files begin with a four-byte box size, so the type starts at offset 4 and eight bytes
    // are needed.
    if (ext == QLatin1String(".mp4") || ext == QLatin1String(".mov"))
        return head.size() >= 8 && head.mid(4, 4) == "ftyp";
    if (ext == QLatin1String(".avi"))
        return head.size() >= 4 && head.left(4) == "RIFF";
    if (ext == QLatin1String(".wmv"))
        return head.size() >= 16 && head.left(16) == QByteArray(asfHeaderGuid, 16);
    if (ext == QLatin1String(".flv"))
        return head.size() >= 3 && head.left(3) == "FLV";
    // Both containers share this signature, so the check cannot tell one from the other.
    if (ext == QLatin1String(".mkv") || ext == QLatin1String(".webm"))
        return head.size() >= 4 && head.left(4) == QByteArray(ebmlMagic, 4);
    // An extension without a signature here passes. Each supported extension has a branch above,
    // so validateVideoFile() does not get this far.
    return true;
}

bool QALVideoValidator::_checkFileHeader(const QString& path, const QString& extension)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        QALLoggerManager::error(QStringLiteral("检查文件头部信息失败: ") + file.errorString());
        return false;
    }
    // Sixteen bytes cover the longest signature compared; a shorter file gives a shorter head,
    // which the size tests in headerMatches() turn down.
    const QByteArray head = file.read(16);
    if (head.isEmpty() && file.error() != QFileDevice::NoError) {
        QALLoggerManager::error(QStringLiteral("检查文件头部信息失败: ") + file.errorString());
        return false;
    }
    return headerMatches(head, extension);
}

QALVideoValidationResult QALVideoValidator::validateVideoFile(const QString& path)
{
    try {
        const QFileInfo info(path);
        if (path.isEmpty() || !info.exists() || !info.isFile())
            return {QStringLiteral("视频文件不存在"), false};
        // Told apart from a bad header, so the user does not read that an empty file is damaged.
        if (info.size() == 0)
            return {QStringLiteral("视频文件为空"), false};
        const QString ext = extensionOf(path);
        if (supportedExtensions().contains(ext)) {
            if (_checkFileHeader(path, ext)) {
                QALLoggerManager::debug(QStringLiteral("视频文件验证通过: ") + path);
                return {std::nullopt, true};
            }
            return {QStringLiteral("视频文件头部信息无效，可能文件损坏"), false};
        }
        return {QStringLiteral("不支持的视频格式: ") + ext + QStringLiteral("，支持的格式: ")
                    + supportedExtensions().join(QStringLiteral(", ")),
                false};
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        QALLoggerManager::error(QStringLiteral("视频文件验证异常: ") + text);
        return {QStringLiteral("文件验证失败: ") + text, false};
    }
}

QString QALVideoValidator::getFileInfo(const QString& path)
{
    try {
        const QFileInfo info(path);
        if (path.isEmpty() || !info.exists())
            return QStringLiteral("文件不存在");
        // Counted in units of 1024 * 1024 bytes: 5242880 bytes are shown as "5.00 MB".
        const double mb = double(info.size()) / 1024.0 / 1024.0;
        return QStringLiteral("文件名: ") + info.fileName() + QStringLiteral("\n格式: ") + extensionOf(path)
               + QStringLiteral("\n大小: ") + QString::number(mb, 'f', 2) + QStringLiteral(" MB\n路径: ") + path;
    } catch (const std::exception& e) {
        return QStringLiteral("获取文件信息失败: ") + QString::fromUtf8(e.what());
    }
}
