#pragma once

// Small writers of pictures, hostile ones among them: each a few hundred
// bytes or kilobytes that announce far more than they hold.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

#include <zlib.h>

#include <utility>

namespace craft {

inline QByteArray encoded(const QImage& image, const char* format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image))
        return {};
    return bytes;
}

inline QByteArray be32(quint32 v)
{
    QByteArray b(4, Qt::Uninitialized);
    qToBigEndian(v, b.data());
    return b;
}

inline quint32 crc32(const QByteArray& data)
{
    return quint32(::crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
}

inline QByteArray chunk(const QByteArray& type, const QByteArray& data)
{
    return be32(quint32(data.size())) + type + data + be32(crc32(type + data));
}

// A zlib stream of `raw` (Qt's length prefix taken off).
inline QByteArray zlib(const QByteArray& raw) { return qCompress(raw, 9).mid(4); }

// `size` zero bytes deflated on their own and flushed to a byte's end, with
// their checksum: such pieces follow one another in any number.
inline std::pair<QByteArray, uLong> deflatedZeros(qint64 size, int flush = Z_FULL_FLUSH)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_RLE);
    const QByteArray in(int(size), '\0');
    QByteArray out(int(deflateBound(&z, uLong(size))) + 64, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, flush);
    out.truncate(out.size() - int(z.avail_out));
    deflateEnd(&z);
    return {out, adler32(1, reinterpret_cast<const Bytef*>(in.constData()), uInt(in.size()))};
}

// A zlib stream of `count` zero bytes, made in moments however large: pieces
// of 16 MiB and of 64 KiB of zeros, each compressed once a process, repeated
// (about a thousand to one).
inline QByteArray zeros(qint64 count)
{
    static const auto big = deflatedZeros(16 << 20);
    static const auto small = deflatedZeros(64 << 10);
    static const QByteArray last = deflatedZeros(0, Z_FINISH).first;
    QByteArray stream("\x78\xDA", 2);
    stream.reserve(int(big.first.size() * (count >> 24) + small.first.size() * 256 + 1024));
    uLong sum = 1;
    for (qint64 i = 0; i < count >> 24; ++i) {
        stream += big.first;
        sum = adler32_combine(sum, big.second, 16 << 20);
    }
    for (qint64 i = 0; i < (count & 0xFFFFFF) >> 16; ++i) {
        stream += small.first;
        sum = adler32_combine(sum, small.second, 64 << 10);
    }
    if (const qint64 rest = count & 0xFFFF) {
        const auto [piece, pieceSum] = deflatedZeros(rest);
        stream += piece;
        sum = adler32_combine(sum, pieceSum, rest);
    }
    return stream + last + be32(quint32(sum));
}

// The bytes of the rows (with their filter bytes) that a PNG of this shape
// inflates to, over the seven passes when interlaced.
inline qint64 pngRawBytes(qint64 width, qint64 height, int bitsPerPixel, bool interlaced)
{
    if (!interlaced)
        return ((width * bitsPerPixel + 7) / 8 + 1) * height;
    static const int pass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    qint64 total = 0;
    for (const auto& p : pass) {
        const qint64 cols = (width - p[0] + p[2] - 1) / p[2], rows = (height - p[1] + p[3] - 1) / p[3];
        if (cols > 0 && rows > 0)
            total += rows * ((cols * bitsPerPixel + 7) / 8 + 1);
    }
    return total;
}

// A PNG of that shape (colour 0: grey, 2: RGB) with `before` between the
// header and the image data; `data` the zlib stream of its pixels (empty:
// zeros of the right length).
inline QByteArray png(int width, int height, int depth, int colour, bool interlaced = false,
                      const QByteArray& before = {}, const QByteArray& data = {})
{
    const int channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
    QByteArray header = be32(quint32(width)) + be32(quint32(height));
    header += char(depth);
    header += char(colour);
    header += QByteArray(2, '\0');
    header += char(interlaced ? 1 : 0);
    const QByteArray pixels =
        data.isEmpty() ? zlib(QByteArray(int(pngRawBytes(width, height, channels * depth, interlaced)), '\0')) : data;
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + before + chunk("IDAT", pixels) +
           chunk("IEND", {});
}

// Chunks of text and of a colour profile around a zlib stream.
inline QByteArray zTxt(const QByteArray& text) { return chunk("zTXt", QByteArray("Comment\0\0", 9) + text); }
inline QByteArray iTxt(const QByteArray& text)
{
    return chunk("iTXt", QByteArray("Comment\0\1\0\0\0", 12) + text);
}
inline QByteArray iCcp(const QByteArray& profile) { return chunk("iCCP", QByteArray("icc\0\0", 5) + profile); }

// The JPEG with `count` bytes of segments of this marker (comments, APPn)
// after its start, each as long as a segment goes.
inline QByteArray padded(const QByteArray& jpeg, int marker, qint64 count)
{
    QByteArray padding;
    padding.reserve(int(count + 65537));
    QByteArray segment("\xFF", 1);
    segment += char(marker);
    segment += QByteArray("\xFF\xFF", 2);
    segment += marker == 0xE1 ? QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) : QByteArray();
    segment += QByteArray(65537 - segment.size(), 'x');
    while (padding.size() < count)
        padding += segment;
    return jpeg.left(2) + padding + jpeg.mid(2);
}

// A JPEG segment: marker, length and body.
inline QByteArray segment(int marker, const QByteArray& body)
{
    QByteArray s("\xFF", 1);
    s += char(marker);
    s += char((body.size() + 2) >> 8);
    s += char((body.size() + 2) & 0xFF);
    return s + body;
}

// The first segment of this marker in the JPEG, whole (empty: none).
inline QByteArray firstSegment(const QByteArray& jpeg, int marker)
{
    const int at = jpeg.indexOf(QByteArray("\xFF", 1) + char(marker));
    if (at < 0 || at + 4 > jpeg.size())
        return {};
    return jpeg.mid(at, 2 + (uchar(jpeg[at + 2]) << 8 | uchar(jpeg[at + 3])));
}

// The JPEG with `count` copies of `segment` after its start.
inline QByteArray repeating(const QByteArray& jpeg, const QByteArray& segment, int count)
{
    return jpeg.left(2) + segment.repeated(count) + jpeg.mid(2);
}

// The JPEG with `count` zero bytes more at the end of its last scan's data.
inline QByteArray scanPadded(const QByteArray& jpeg, qint64 count)
{
    const int end = jpeg.lastIndexOf("\xFF\xD9");
    return jpeg.left(end) + QByteArray(int(count), '\0') + jpeg.mid(end);
}

// An Exif segment whose first directory holds an orientation tag, in Intel
// byte order, after a date entry.
inline QByteArray withOrientation(const QByteArray& jpeg, int orientation)
{
    QByteArray tiff("II\x2a\0\x08\0\0\0\x02\0", 10);
    tiff += QByteArray("\x32\x01\x02\0\x14\0\0\0\x26\0\0\0", 12); // DateTime, at 38
    tiff += QByteArray("\x12\x01\x03\0\x01\0\0\0", 8) + char(orientation) + QByteArray(3, '\0');
    tiff += QByteArray(4, '\0') + QByteArray("2020:01:01 00:00:00\0", 20);
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    segment += char((body.size() + 2) >> 8);
    segment += char((body.size() + 2) & 0xFF);
    return jpeg.left(2) + segment + body + jpeg.mid(2);
}

// The JPEG with its frame header announcing another size.
inline QByteArray announcing(QByteArray jpeg, int width, int height)
{
    int sof = jpeg.indexOf("\xFF\xC0");
    if (sof < 0)
        sof = jpeg.indexOf("\xFF\xC2");
    if (sof < 0)
        return {};
    qToBigEndian(quint16(height), jpeg.data() + sof + 5);
    qToBigEndian(quint16(width), jpeg.data() + sof + 7);
    return jpeg;
}

// A baseline CMYK JPEG (Adobe, untransformed) of one flat colour: every
// block codes a zero DC difference and an end of block, one bit each.
inline QByteArray cmykJpeg(int width, int height, bool complete = true)
{
    QByteArray sof;
    sof += char(8);
    sof += char(height >> 8);
    sof += char(height & 0xFF);
    sof += char(width >> 8);
    sof += char(width & 0xFF);
    sof += char(4);
    for (int c = 0; c < 4; ++c)
        sof += QByteArray() + char(c + 1) + char(0x11) + char(0);
    QByteArray huffman(16, '\0');
    huffman[0] = 1; // one code of one bit: symbol 0
    QByteArray sos;
    sos += char(4);
    for (int c = 0; c < 4; ++c)
        sos += QByteArray() + char(c + 1) + char(0);
    sos += QByteArray("\x00\x3F\x00", 3);
    const int mcus = ((width + 7) / 8) * ((height + 7) / 8);
    return QByteArray("\xFF\xD8", 2) + segment(0xEE, QByteArray("Adobe\0\x64\0\0\0\0\0", 12)) +
           segment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\1')) + segment(0xC0, sof) +
           segment(0xC4, QByteArray(1, '\0') + huffman + QByteArray(1, '\0')) +
           segment(0xC4, QByteArray(1, '\x10') + huffman + QByteArray(1, '\0')) + segment(0xDA, sos) +
           QByteArray(complete ? mcus : 1, '\0') + QByteArray("\xFF\xD9", 2);
}

} // namespace craft
