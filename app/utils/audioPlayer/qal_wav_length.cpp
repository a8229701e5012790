/*
 * Walks the RIFF chunks of a file from byte 12 on, keeps the byte rate found in the format chunk
 * and divides the byte count of the samples by it. The format chunk has to come before the
 * samples; otherwise there is no answer.
 */
#include "utils/audioPlayer/qal_wav_length.h"

#include <QFile>
#include <QtEndian>

namespace {

// Chunks walked before the samples; recorders write a handful.
constexpr int kMaxChunks = 64;

} // namespace

std::optional<QALTimeSpan> qalWavLength(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 length = file.size();
    const QByteArray riff = file.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return std::nullopt;
    quint32 byteRate = 0;
    qint64 pos = 12;
    for (int i = 0; i < kMaxChunks && pos + 8 <= length; ++i) {
        if (!file.seek(pos))
            return std::nullopt;
        const QByteArray header = file.read(8);
        if (header.size() < 8)
            return std::nullopt;
        // Widened to 64 bits, so a size near 4 GiB cannot overflow the position sums.
        const qint64 size = qFromLittleEndian<quint32>(header.constData() + 4);
        const qint64 body = pos + 8;
        if (header.startsWith("fmt ") && size >= 16) {
            const QByteArray fmt = file.read(16);
            if (fmt.size() < 16)
                return std::nullopt;
            byteRate = qFromLittleEndian<quint32>(fmt.constData() + 8);
        } else if (header.startsWith("data")) {
            if (byteRate == 0)
                return std::nullopt;
            // A recorder that stopped early leaves 0 (or too much) in the size.
            const qint64 rest = length - body;
            // Samples that start at byte 44 of a 176444-byte file with size 0 count as 176400
            // bytes; at 176400 bytes a second that is 1000000.
            const qint64 bytes = size == 0 || size > rest ? rest : size;
            return QALTimeSpan(bytes * 1000000 / byteRate);
        }
        // Chunks are padded to an even length: a body of 5 bytes at 20 puts the next header at 26.
        pos = body + size + (size & 1);
    }
    return std::nullopt;
}
