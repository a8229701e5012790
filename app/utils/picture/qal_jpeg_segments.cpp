#include "utils/picture/qal_jpeg_segments.h"

#include "utils/picture/qal_jpeg_markers.h"
#include "utils/picture/qal_jpeg_scan_walk.h"
#include "utils/picture/qal_picture_limits.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>

namespace qalpic {

namespace {

std::atomic<bool> pictureWalkEveryScan{false};

// The orientation tag of an Exif segment's body (1 when it has none): the
// first directory's entry 0x0112, as cameras write it.
int picExifOrientation(const uchar* body, qint64 length)
{
    if (length < 6 + 8 || std::memcmp(body, "Exif\0\0", 6) != 0)
        return 1;
    const uchar* tiff = body + 6;
    const qint64 size = length - 6;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    const auto u16 = [&](qint64 at) { return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1]; };
    const auto u32 = [&](qint64 at) { return quint32(u16(little ? at + 2 : at)) << 16 | quint32(u16(little ? at : at + 2)); };
    const qint64 directory = u32(4);
    if (directory < 8 || directory + 2 > size)
        return 1;
    const int entries = u16(directory);
    for (int i = 0; i < entries; ++i) {
        const qint64 entry = directory + 2 + 12 * qint64(i);
        if (entry + 12 > size)
            break;
        if (u16(entry) != 0x0112)
            continue;
        const int value = u16(entry + 8);
        return u16(entry + 2) == 3 && value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

// A segment made anew: marker and body.
QByteArray picSegment(int marker, const QByteArray& body)
{
    QByteArray out;
    out += char(0xFF);
    out += char(marker);
    out += char((body.size() + 2) >> 8);
    out += char((body.size() + 2) & 0xFF);
    out += body;
    return out;
}

// Exif with the orientation tag alone.
QByteArray picOrientationExif(int orientation)
{
    QByteArray body("Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\0\0\0\0\0\0\0", 32);
    body[6 + 8 + 2 + 9] = char(orientation);
    return body;
}

// The tables one scan can use: the decoder's slots of each kind (4
// quantisation tables, 4 + 4 Huffman tables, 16 + 16 arithmetic conditionings,
// a restart interval and a line count). Before a scan each slot may be defined anew once, as
// edited files do; more is padding that the decoder would parse for nothing.
struct QALJpegTables {
    int quantisation = 0, huffman = 0, arithmetic = 0, restart = 0;

    // Counts the tables of a segment; the refusal when they are too many.
    QString add(int marker, const uchar* body, qint64 size)
    {
        const auto tooMany = [](const char* kind, int held) {
            return QString::fromUtf8("JPEG %1过多 (一次扫描前多于 %2 个)").arg(QString::fromUtf8(kind)).arg(2 * held);
        };
        if (marker == 0xDB) {
            for (qint64 at = 0; at < size; at += 1 + ((body[at] >> 4) ? 128 : 64))
                ++quantisation;
            if (quantisation > 2 * 4)
                return tooMany("量化表", 4);
        } else if (marker == 0xC4) {
            for (qint64 at = 0; at < size;) {
                ++huffman;
                if (size - at < 17)
                    break;
                int symbols = 0;
                for (int i = 1; i <= 16; ++i)
                    symbols += body[at + i];
                at += 17 + symbols;
            }
            if (huffman > 2 * 8)
                return tooMany("哈夫曼表", 8);
        } else if (marker == 0xCC) {
            arithmetic += int((size + 1) / 2);
            if (arithmetic > 2 * 32)
                return tooMany("算术编码条件", 32);
        } else if (marker == 0xDD || marker == 0xDC) {
            if (++restart > 2 * 2)
                return tooMany("重启间隔或行数数据段", 2);
        }
        return {};
    }
};

// The coded data a scan may hold at worst, from the frame's components and
// the coefficients each scan codes: a coefficient's first coding is paid
// once, every later scan over it a bit.
struct QALJpegCoding {
    int components = 0;
    std::array<int, 4> id{};
    std::array<int, 4> blocksPerUnit{};
    qint64 units = 0;
    // Of a coefficient's first coding: its code and value bits.
    int firstBits = 0;
    bool progressive = false;
    // Per component, whether each coefficient has had its first coding.
    std::array<std::array<bool, 64>, 4> coded{};

    // The bytes the scan of this header (the segment's body) may hold; -1
    // when the header is invalid.
    qint64 scanBytes(const uchar* body, qint64 size)
    {
        const int count = size > 0 ? body[0] : 0;
        if (count < 1 || count > 4 || size != 4 + 2 * count)
            return -1;
        // A sequential scan codes whole blocks, whatever its header says.
        const int first = progressive ? body[1 + 2 * count] : 0;
        const int last = progressive ? qMin<int>(body[2 + 2 * count], 63) : 63;
        qint64 total = 0;
        for (int i = 0; i < count; ++i) {
            int c = 0;
            while (c < components && id[c] != body[1 + 2 * i])
                ++c;
            if (c == components)
                return -1;
            qint64 bits = picJpegEndOfBandBits;
            for (int k = first; k <= last; ++k) {
                bits += coded[c][k] ? picJpegRefinementBits : firstBits;
                coded[c][k] = true;
            }
            const qint64 coded = (bits + 7) / 8;
            total += units * blocksPerUnit[c] * (coded + coded / 8 + picJpegRestartBytes);
        }
        return total;
    }
};

// Walks the segments of a JPEG: the frame's size and components, and the
// scans counted, since a picture of more than one scan is decoded through a
// buffer of all of its coefficients at full size, whatever the scale. When
// rebuilding, the decoder's stream is made of the segments that make the
// pixels: tables, frame, scans with their data, restart interval; of the
// application segments only what tells colours apart (JFIF's and Adobe's
// fixed parts) and, when the use turns the picture, its orientation. Comments,
// metadata, profiles and previews are left out, whatever their size: the
// decoder would keep each of them.
QString picScanJpeg(const QByteArray& bytes, const QALPictureBudget& budget, const QALPictureAsk& ask,
                    QALPictureHeader& out, QALPictureStream* rebuilt, QALJpegScanWalk* walk = nullptr,
                    bool* worthWalking = nullptr)
{
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 n = bytes.size();
    qint64 pos = 2;
    int scans = 0;
    bool sawFrame = false, progressive = false, sawExif = false;
    qint64 width = 0, height = 0;
    double samplesPerPixel = 0; // coefficient samples per pixel, over the components
    // What the decoder is handed is bounded by what the frame can need: the
    // segments and the tables counted, the scans' coded data by its blocks,
    // the bytes passed over between them by what an encoder writes.
    qint64 segments = 0, scanBytes = 0, maxScanBytes = 0, loose = 0, frameBlocks = 0;
    QALJpegTables tables;
    QALJpegCoding coding;
    // Where the orientation goes: after the first segments (SOI, JFIF).
    int exifAt = 1;
    if (rebuilt)
        rebuilt->add(QByteArray("\xFF\xD8", 2));
    const auto keep = [&](qint64 from, qint64 to) {
        if (rebuilt)
            rebuilt->refer(from, to);
    };
    // Passed over bytes are looked at no further than their bound: a file
    // of megabytes of them is refused without reading them all.
    const auto looseEnd = [&](qint64 from) { return qMin(n, from + (picJpegMaxLooseBytes - loose) + 1); };
    const QString tooLoose = QStringLiteral("JPEG 数据段外的字节超出其尺寸所需 (多于 %1 字节)").arg(picJpegMaxLooseBytes);
    while (pos + 1 < n) {
        if (b[pos] != 0xFF) { // stray bytes between segments, as decoders allow
            const qint64 end = looseEnd(pos);
            const void* ff = std::memchr(b + pos, 0xFF, size_t(end - pos));
            const qint64 next = ff ? static_cast<const uchar*>(ff) - b : end;
            loose += next - pos;
            if (loose > picJpegMaxLooseBytes)
                return tooLoose;
            pos = next;
            continue;
        }
        const int marker = b[pos + 1];
        if (marker == 0xFF) { // fill bytes before a marker
            const qint64 next = QALJpegMarkers::pastFill(b, pos + 1, looseEnd(pos + 1)) - 1;
            loose += next - pos;
            if (loose > picJpegMaxLooseBytes)
                return tooLoose;
            pos = next;
            continue;
        }
        if (marker == 0xD9)
            break;
        if (++segments > picMaxJpegSegments)
            return QStringLiteral("JPEG 数据段过多 (多于 %1 个)").arg(picMaxJpegSegments);
        if (marker == 0x01 || marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        if (marker == 0xD8)
            return QStringLiteral("JPEG 数据段无效");
        if (pos + 4 > n)
            break;
        const qint64 length = picBe16(b + pos + 2);
        const qint64 end = pos + 2 + length;
        const bool needed = QALJpegMarkers::isStartOfFrame(marker) || marker == 0xC4 || marker == 0xCC || marker == 0xDB ||
                            marker == 0xDD || marker == 0xDA || marker == 0xDC;
        if (needed && (length < 2 || end > n))
            return QStringLiteral("JPEG 数据段无效");
        if (end > n)
            break;
        const uchar* body = b + pos + 4;
        if (QALJpegMarkers::isStartOfFrame(marker)) {
            if (sawFrame)
                return QStringLiteral("JPEG 帧头重复");
            // Huffman coded, sequential or progressive: what cameras and
            // photo tools write. Arithmetic coding decodes many times slower
            // for the same picture, and the lossless and hierarchical
            // processes are not read at all.
            if (marker > 0xC2)
                return QStringLiteral("JPEG 编码方式不受支持 (SOF%1)").arg(marker - 0xC0);
            if (end - pos < 10)
                return QStringLiteral("JPEG 帧头无效");
            height = picBe16(b + pos + 5);
            width = picBe16(b + pos + 7);
            const int components = b[pos + 9];
            if (components < 1 || components > 4 || end - pos < 10 + 3 * components)
                return QStringLiteral("JPEG 帧头无效");
            coding.components = components;
            // A DC difference of P-bit samples takes up to P + 3 value bits,
            // any other coefficient fewer.
            coding.firstBits = picJpegCodeBits + qBound(2, int(b[pos + 4]), 16) + 3;
            int hMax = 1, vMax = 1;
            for (int c = 0; c < components; ++c) {
                const int sampling = b[pos + 11 + 3 * c];
                hMax = qMax(hMax, sampling >> 4);
                vMax = qMax(vMax, sampling & 15);
            }
            for (int c = 0; c < components; ++c) {
                const int sampling = b[pos + 11 + 3 * c];
                const int h = sampling >> 4, v = sampling & 15;
                if (h < 1 || h > 4 || v < 1 || v > 4)
                    return QStringLiteral("JPEG 采样因子无效");
                samplesPerPixel += double(h * v) / (hMax * vMax);
                coding.id[c] = b[pos + 10 + 3 * c];
                coding.blocksPerUnit[c] = h * v;
            }
            // The units of the frame, each of 8 x 8 samples of each component whole.
            coding.units = (width + 8 * hMax - 1) / (8 * hMax) * ((height + 8 * vMax - 1) / (8 * vMax));
            for (int c = 0; c < components; ++c)
                frameBlocks += coding.units * coding.blocksPerUnit[size_t(c)];
            if (walk)
                walk->bound = frameBlocks * picJpegUnwalkedBytesPerBlock;
            progressive = marker == 0xC2;
            coding.progressive = progressive;
            if (walk)
                walk->setFrame(body, progressive);
            if (width > picJpegMaxSide || height > picJpegMaxSide)
                return QStringLiteral("图片尺寸过大 (%1x%2)").arg(width).arg(height);
            if (const QString why = picSizeRefusal(width, height, budget); !why.isEmpty())
                return why;
            sawFrame = true;
        } else if (marker == 0xE0 && rebuilt && length >= 2 + 14 && std::memcmp(body, "JFIF\0", 5) == 0) {
            // Version and density; the preview left out.
            QByteArray jfif(reinterpret_cast<const char*>(body), 14);
            jfif[12] = jfif[13] = '\0';
            rebuilt->add(picSegment(0xE0, jfif));
            exifAt = rebuilt->pieces();
        } else if (marker == 0xEE && rebuilt && length >= 2 + 12 && std::memcmp(body, "Adobe", 5) == 0) {
            // Its colour transform tells YCCK from CMYK.
            rebuilt->add(picSegment(0xEE, QByteArray(reinterpret_cast<const char*>(body), 12)));
        } else if (marker == 0xE1 && !sawExif && length >= 2 + 6 && std::memcmp(body, "Exif\0\0", 6) == 0) {
            sawExif = true;
            out.orientation = picExifOrientation(body, length - 2);
        }
        if (const QString why = tables.add(marker, body, end - pos - 4); !why.isEmpty())
            return why;
        if (walk && marker == 0xC4) {
            for (qint64 at = 0, taken = 0; at < length - 2 && taken >= 0; at += taken)
                taken = QALJpegHuffman::readTable(body + at, length - 2 - at, walk->huffman);
        } else if (walk && marker == 0xDD && length == 4) {
            walk->restartInterval = picBe16(body);
        }
        if (needed)
            keep(pos, end);
        pos = end;
        if (marker != 0xDA)
            continue;
        if (!sawFrame)
            return QStringLiteral("JPEG 缺少帧头");
        if (++scans > picMaxJpegScans)
            return QStringLiteral("JPEG 扫描次数过多 (超过 %1)").arg(picMaxJpegScans);
        tables = {};
        const qint64 allowed = coding.scanBytes(body, length - 2);
        if (allowed < 0)
            return QStringLiteral("JPEG 扫描头无效");
        maxScanBytes += allowed;
        // The coded data runs up to the next marker that is neither a
        // stuffed byte nor a restart (fill bytes may come before a restart as
        // before any marker); it is looked for no further than the frame's
        // blocks can take.
        const qint64 data = pos;
        qint64 limit = qMin(n, data + (maxScanBytes - scanBytes) + 2);
        bool walked = false;
        // Where a walk lost step with the data, if it did.
        qint64 outOfStepFrom = -1;
        // Scans walked in part, once found where they end.
        const bool partly = walk && rebuilt && walk->partial;
        if (walk && rebuilt && !walk->partial) {
            const QALJpegScanWalk::Walked w = walk->scan(b, data, limit, body, *rebuilt, out.scanBytesLeftOut, loose,
                                                      picJpegMaxLooseBytes);
            out.scanBytesRead += w.reached - data;
            if (w.tooLoose)
                return tooLoose;
            walked = w.whole;
            out.scansWalked += walked ? 1 : 0;
            pos = walked ? w.end : w.kept;
            if (w.outOfStep)
                outOfStepFrom = w.kept;
        }
        // An AC refinement is not walked in part: its walk needs every
        // earlier scan of its coefficients walked, and costs more than the
        // decoder's own pass. Its data is held to what it alone can hold (a
        // bit a coefficient), not to what earlier scans left unused; past
        // that the picture is walked whole.
        const int count = body[0];
        const bool refinement = progressive && body[1 + 2 * count] != 0 && (body[3 + 2 * count] >> 4) != 0;
        // Unwalked, data past what an honest picture holds has the scans
        // walked from the start. Read in part, the scan is looked at unwalked
        // no further than what it may hand so; past that it is walked, and
        // looked at further only as far as its walk allows: whatever
        // follows its blocks costs a small multiple of what they do.
        const qint64 from = pos;
        const qint64 looseBefore = loose;
        qint64 stop = limit;
        if (partly)
            stop = refinement ? data + allowed + 1
                              : from + qMax<qint64>(0, walk->bound + 4 * walk->proven - walk->handed) + 1;
        QALJpegMarkers::ScanEnd unwalked;
        if (!walked) {
            unwalked = QALJpegMarkers::scanEnd(b, pos, limit, stop, loose, picJpegMaxLooseBytes);
            if (unwalked.tooLoose)
                return tooLoose;
            out.scanBytesRead += unwalked.pos - pos;
            pos = unwalked.pos;
        }
        const QString overScan = QStringLiteral("JPEG 扫描数据超出其尺寸所需 (多于 %1 字节)").arg(maxScanBytes);
        if (scanBytes + (pos - data) > maxScanBytes)
            return overScan;
        const bool worthAWalk =
            unwalked.cut || (refinement ? pos - data > allowed
                                        : walk && walk->handed + (pos - from) > walk->bound + 4 * walk->proven);
        if (partly && worthAWalk) {
            // The end of the scan's data, looked for on from where the look
            // stopped as the walk asks; its fill bytes counted apart, as the
            // walk counts what it passes over itself.
            struct {
                qint64 at = 0, end = -1, loose = 0;
                bool tooLoose = false;
            } search{pos, unwalked.cut ? -1 : pos, loose};
            const auto endWithin = [&](qint64 upTo) -> qint64 {
                if (search.end < 0 && !search.tooLoose && search.at < upTo) {
                    const QALJpegMarkers::ScanEnd e =
                        QALJpegMarkers::scanEnd(b, search.at, limit, qMin(upTo, limit), search.loose, picJpegMaxLooseBytes);
                    out.scanBytesRead += e.pos - search.at;
                    search.at = e.pos;
                    search.tooLoose = e.tooLoose;
                    if (!e.cut && !e.tooLoose)
                        search.end = e.pos;
                }
                return search.end >= 0 && search.end <= upTo ? search.end : -1;
            };
            loose = looseBefore;
            const QALJpegScanWalk::Walked w = walk->scan(b, data, limit, body, *rebuilt, out.scanBytesLeftOut, loose,
                                                      picJpegMaxLooseBytes, endWithin);
            out.scanBytesRead += w.reached - data;
            if (w.tooLoose || search.tooLoose)
                return tooLoose;
            out.scansWalked += w.whole ? 1 : 0;
            // A progressive picture's refinement of coefficients not walked
            // cannot be walked: all of its scans are, from the first.
            if (!w.whole && !w.stopped && progressive && worthWalking) {
                *worthWalking = true;
                return {};
            }
            if (w.outOfStep)
                outOfStepFrom = w.kept;
            if (w.whole) {
                pos = search.end >= 0 ? search.end : w.end;
            } else {
                // Stopped, or the walk could not follow the data: its end as
                // the decoder finds it, within what the frame's blocks can take.
                pos = endWithin(limit);
                if (search.tooLoose)
                    return tooLoose;
                if (pos < 0)
                    pos = limit;
            }
            if (!w.whole && !w.stopped) {
                keep(w.kept, pos);
                walk->handed += pos - w.kept;
            } else if (w.whole && w.end < pos) {
                keep(w.end, pos);
            }
        } else if (!walked) {
            keep(from, pos);
            if (partly) {
                if (!refinement)
                    walk->handed += pos - from;
                walk->forget(body);
            }
        }
        scanBytes += pos - data;
        if (scanBytes > maxScanBytes)
            return overScan;
        // Restarts out of turn put the decoder out of step with the data:
        // what follows is held to what is handed unwalked, since the walk
        // cannot tell where the decoder would stop.
        if (outOfStepFrom >= 0 && pos - outOfStepFrom > walk->bound + 4 * walk->proven)
            return QStringLiteral("JPEG 重启标记次序错误, 其后的扫描数据超出其尺寸所需 (多于 %1 字节)")
                .arg(walk->bound + 4 * walk->proven);
    }
    if (!sawFrame)
        return QStringLiteral("JPEG 缺少帧头");
    if (rebuilt) {
        if (budget.turn && out.orientation != 1)
            rebuilt->insert(exifAt, picSegment(0xE1, picOrientationExif(out.orientation)));
        rebuilt->add(QByteArray("\xFF\xD9", 2));
    }
    out.size = QSize(int(width), int(height));
    // Qt asks libjpeg for the largest of 1/1, 1/2, 1/4, 1/8 that still
    // covers the asked size, and scales the rest itself.
    const QSize asked = picScaledSize(out.size, ask.storedBox(out.size, budget, out.orientation));
    const qint64 ratio = qMin(width / asked.width(), height / asked.height());
    const qint64 denom = ratio < 2 ? 1 : ratio < 4 ? 2 : ratio < 8 ? 4 : 8;
    qint64 cost = ((width + denom - 1) / denom) * ((height + denom - 1) / denom) * 4;
    if (progressive || scans > 1) {
        const qint64 blocks = ((width + 15) / 16 * 16) * ((height + 15) / 16 * 16);
        cost += qint64(double(blocks) * samplesPerPixel * 2);
        // The walk of its scans keeps a bit a coefficient.
        if (progressive)
            cost += qint64(double(blocks) * samplesPerPixel / 8);
    }
    out.decodeBytes = cost;
    return {};
}

} // namespace

QString picReadJpeg(const QByteArray& bytes, const QALPictureBudget& budget, const QALPictureAsk& ask,
                    QALPictureHeader& out, QALPictureStream* rebuilt)
{
    // A header is read as a decode reads it, its stream let go.
    std::unique_ptr<QALPictureStream> scratch;
    if (!rebuilt) {
        scratch = std::make_unique<QALPictureStream>(bytes);
        rebuilt = scratch.get();
    }
    const QALPictureHeader before = out;
    if (!pictureWalkEveryScan.load()) {
        // Scans walked in part; a progressive picture whose scan could not
        // be walked (its coefficients' earlier scans walked in part) walked
        // whole anew.
        bool worthWalking = false;
        const auto partial = std::make_unique<QALJpegScanWalk>();
        partial->partial = true;
        const QString why = picScanJpeg(bytes, budget, ask, out, rebuilt, partial.get(), &worthWalking);
        if (!why.isEmpty() || !worthWalking)
            return why;
        rebuilt->clear();
        const qint64 read = out.scanBytesRead;
        out = before;
        out.scanBytesRead = read;
    }
    const auto walk = std::make_unique<QALJpegScanWalk>();
    return picScanJpeg(bytes, budget, ask, out, rebuilt, walk.get());
}

void picSetWalkEveryScan(bool every) { pictureWalkEveryScan = every; }

} // namespace qalpic
