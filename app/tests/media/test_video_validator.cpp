/*
 * Checks the validator on small files written to a temporary folder, each with a chosen name and
 * chosen first bytes. A file must exist, hold something, carry a supported extension and begin
 * with bytes that fit that extension, and each refusal has its own text. The second test checks
 * the description of a file, or the short text given when there is none.
 */
#include "utils/qal_video_validator.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray ftypHead()
{
    // The length of 16 is given because the leading zero byte would otherwise end the string. The
    // literal is split since the f of ftyp would be read as part of the hex escape before it.
    return QByteArray("\x00\x00\x00\x18" "ftypisom\x00\x00\x02\x00", 16) + QByteArray(32, '\0');
}

} // namespace

TEST(VideoValidator, ChecksPresenceSizeExtensionAndSignature)
{
    const QByteArray asf("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C\x10\x00", 18);
    const QByteArray ebml("\x1A\x45\xDF\xA3\x01\x00", 6);
    const QString badHeader = QStringLiteral("视频文件头部信息无效，可能文件损坏");
    struct Case {
        QString name;
        std::optional<QByteArray> bytes; // none: no file
        bool valid;
        QString message;
    };
    // Heads cut too short are refused: 15 bytes of the wmv head fail where 18 pass.
    const Case cases[] = {
        {"CLIP.MP4", ftypHead(), true, {}},
        {"a.mov", ftypHead(), true, {}},
        {"six.mp4", QByteArray("\0\0\0\0ft", 6), false, badHeader},
        {"fake.mp4", QByteArray("RIFF....WAVEfmt "), false, badHeader},
        {"a.avi", QByteArray("RIFF\x10\0\0\0AVI ", 12), true, {}},
        {"a.wmv", asf, true, {}},
        {"b.wmv", asf.left(15), false, badHeader},
        {"a.flv", QByteArray("FLV\x01"), true, {}},
        {"a.mkv", ebml, true, {}},
        {"a.webm", ebml, true, {}},
        {"a.webm", QByteArray("\x1A\x45\xDF"), false, badHeader},
        {"empty.mp4", QByteArray(), false, "视频文件为空"},
        {"missing.mp4", std::nullopt, false, "视频文件不存在"},
        {"clip.txt", QByteArray("hello"), false,
         "不支持的视频格式: .txt，支持的格式: .mp4, .avi, .mov, .wmv, .flv, .mkv, .webm"},
        {"noext", QByteArray("hello"), false,
         "不支持的视频格式: ，支持的格式: .mp4, .avi, .mov, .wmv, .flv, .mkv, .webm"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = dir.filePath(c.name);
        // a.webm comes twice, so the earlier file is cleared first.
        QFile::remove(path);
        if (c.bytes) {
            // Lives only in this block, so the file is closed and its bytes written out before the
            // check reads it.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.bytes);
        }
        const auto r = QALVideoValidator::validateVideoFile(path);
        EXPECT_EQ(r.isValid, c.valid);
        EXPECT_EQ(r.errorMessage.value_or(QString()), c.message);
    }
    EXPECT_EQ(QALVideoValidator::validateVideoFile(QString()).errorMessage, QStringLiteral("视频文件不存在"));
    // A folder is no video file.
    EXPECT_FALSE(QALVideoValidator::validateVideoFile(dir.path()).isValid);
}

TEST(VideoValidator, FileInfoHasFourLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Clip.MP4"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 1024 × 1024 bytes, exactly 1.00 MB. The name keeps its capitals while the format is shown in
    // lower case.
    f.write(QByteArray(1048576, 'x'));
    f.close();
    EXPECT_EQ(QALVideoValidator::getFileInfo(path),
              QStringLiteral("文件名: Clip.MP4\n格式: .mp4\n大小: 1.00 MB\n路径: ") + path);
    EXPECT_EQ(QALVideoValidator::getFileInfo(dir.filePath(QStringLiteral("x.mp4"))), QStringLiteral("文件不存在"));
}
