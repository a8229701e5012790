/*
 * Reads single frames of big-endian temperature values from a file and tells its two layouts apart
 * by size. readFullFrame and readHeaderFrame differ only in the frame length they pass to
 * readFrame, which checks the size, turns the frame number into a byte offset, fetches the block
 * through readBytes and decodes it into a zero-filled buffer. Failures come back as nullopt with a
 * reason, if the caller asked for one.
 */
#include "devices/imager/data/ir/qal_infrared_temperature_file.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Fills buffer[0..] with the decoded values of `bytes`.
void decodeInto(const QByteArray& bytes, std::vector<float>& buffer)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    // Bounded by both sides: a 14-byte header frame fills 7 values and leaves the rest of the
    // buffer at zero.
    const qsizetype n = std::min<qsizetype>(bytes.size() / 2, static_cast<qsizetype>(buffer.size()));
    for (qsizetype i = 0; i < n; ++i)
        buffer[static_cast<std::size_t>(i)] = QALInfraredTemperatureFile::decode(p[2 * i], p[2 * i + 1]);
}

std::optional<std::vector<float>> readFrame(const QString& path, int width, int height, int pos, qint64 frameBytes,
                                            QString* error)
{
    if (!QALInfraredTemperatureFile::validFrameSize(width, height)) {
        setError(error, QStringLiteral("unusable frame size %1 x %2").arg(width).arg(height));
        return std::nullopt;
    }
    // A negative pos reads frame 0. The product is taken in 64 bits because large files exceed
    // int.
    const qint64 offset = static_cast<qint64>(std::max(pos, 0)) * frameBytes;
    const auto bytes = QALInfraredTemperatureFile::readBytes(path, offset, frameBytes, error);
    if (!bytes)
        return std::nullopt;
    std::vector<float> buffer(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)
                                  + QALInfraredTemperatureFile::headerValues,
                              0.0f);
    decodeInto(*bytes, buffer);
    return buffer;
}

} // namespace

bool QALInfraredTemperatureFile::validFrameSize(int width, int height)
{
    // Widened before multiplying: 50000 x 50000 would overflow int and could pass the limit.
    return width > 0 && height > 0 && static_cast<qint64>(width) * height <= maxFramePixels;
}

qint64 QALInfraredTemperatureFile::fullFrameBytes(int width, int height)
{
    if (!validFrameSize(width, height))
        return 0;
    return (static_cast<qint64>(width) * height + headerValues) * 2;
}

bool QALInfraredTemperatureFile::isFullFrameLayout(qint64 fileSize, int width, int height)
{
    // At 256 x 192 a full frame is (49152 + 10) * 2 = 98324 bytes. A 98324-byte file fits only
    // that layout and a 700-byte file only the short one (50 * 14); 688268 bytes fit both, so the
    // threshold decides for full. The full > 0 test also prevents a modulo by zero.
    const qint64 full = fullFrameBytes(width, height);
    const bool fitsFull = fileSize > 0 && full > 0 && fileSize % full == 0;
    const bool fitsShort = fileSize > 0 && fileSize % shortFrameBytes == 0;
    if (fitsFull != fitsShort)
        return fitsFull;
    return fileSize > layoutSizeThreshold;
}

bool QALInfraredTemperatureFile::isFullFrameFile(const QString& path, int width, int height)
{
    // QFileInfo gives size 0 for a missing file, which ends as not full-frame.
    return isFullFrameLayout(QFileInfo(path).size(), width, height);
}

float QALInfraredTemperatureFile::decode(unsigned char high, unsigned char low)
{
    // Going through 16 bits restores the sign: FF CE is 65486, read as -50, hence -5.0 degrees; 01
    // 0E is 270, hence 27.0.
    const auto tenths = static_cast<qint16>(static_cast<quint16>((high << 8) | low));
    return static_cast<float>(tenths) / 10.0f;
}

std::optional<QByteArray> QALInfraredTemperatureFile::readBytes(const QString& path, qint64 offset, qint64 count,
                                                                QString* error)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("cannot open %1").arg(path));
        return std::nullopt;
    }
    const qint64 length = file.size();
    // Also guarantees at least one whole block, so the division below is valid and the replacement
    // offset is not negative. For 50 bytes and a count of 14, offset 42 exceeds 36 and becomes (3
    // - 1) * 14 = 28.
    if (count <= 0 || length < count) {
        setError(error, QStringLiteral("%1 holds %2 bytes, fewer than one frame of %3").arg(path).arg(length).arg(count));
        return std::nullopt;
    }
    // Frames start at multiples of `count`; a frame past the end (or one cut
    // short by a truncated file) gives the last whole frame.
    if (offset < 0 || offset > length - count)
        offset = (length / count - 1) * count;
    if (!file.seek(offset)) {
        setError(error, QStringLiteral("cannot seek to %1 in %2").arg(offset).arg(path));
        return std::nullopt;
    }
    QByteArray bytes = file.read(count);
    // read() may return less than requested, and a partial frame must not be decoded as if it were
    // whole.
    if (bytes.size() != count) {
        setError(error, QStringLiteral("short read at %1 in %2").arg(offset).arg(path));
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::vector<float>> QALInfraredTemperatureFile::readFullFrame(const QString& path, int width, int height,
                                                                            int pos, QString* error)
{
    return readFrame(path, width, height, pos, fullFrameBytes(width, height), error);
}

std::optional<std::vector<float>> QALInfraredTemperatureFile::readHeaderFrame(const QString& path, int width,
                                                                              int height, int pos, QString* error)
{
    // The buffer still has room for all W x H pixels, so an estimate can fill them in place later.
    return readFrame(path, width, height, pos, shortFrameBytes, error);
}
