/*
 * Tells markers from data in JPEG bytes by looking at what follows an 0xFF, without decoding. The
 * searches jump from one 0xFF to the next with memchr and leave runs of fill bytes to pastFill().
 * Positions are offsets into `b`, and the end bounds are exclusive.
 */
#include "utils/picture/qal_jpeg_markers.h"

#include <cstring>

namespace qalpic {

// The three codes left out lie in the same range but are no frames: 0xC4 defines Huffman tables,
// 0xC8 is reserved and 0xCC sets arithmetic conditioning.
bool QALJpegMarkers::isStartOfFrame(int marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

qint64 QALJpegMarkers::pastFill(const uchar* b, qint64 pos, qint64 n)
{
    constexpr quint64 ones = ~quint64(0);
    while (n - pos >= 64) {
        quint64 all = ones;
        for (int i = 0; i < 8; ++i) {
            quint64 word;
            std::memcpy(&word, b + pos + 8 * i, 8);
            all &= word;
        }
        if (all != ones)
            break;
        pos += 64;
    }
    while (pos < n && b[pos] == 0xFF)
        ++pos;
    return pos;
}

qint64 QALJpegMarkers::nextMarker(const uchar* b, qint64 from, qint64 end)
{
    while (from < end) {
        const void* ff = std::memchr(b + from, 0xFF, size_t(end - from));
        if (!ff)
            return end;
        const qint64 at = static_cast<const uchar*>(ff) - b;
        // An 0xFF followed by another 0xFF is returned too, even if a zero comes after the run;
        // the caller has to look past the fill.
        if (at + 1 < end && b[at + 1] == 0x00) {
            from = at + 2;
            continue;
        }
        return at;
    }
    return end;
}

QALJpegMarkers::ScanEnd QALJpegMarkers::scanEnd(const uchar* b, qint64 pos, qint64 limit, qint64 stop, qint64& loose,
                                                qint64 maxLoose)
{
    static constexpr uchar stuffedRun[8] = {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00};
    ScanEnd end;
    while (pos + 1 < limit) {
        if (pos >= stop) {
            end.cut = true;
            break;
        }
        // An FF in the last byte ends nothing: the scan runs to `limit`.
        const qint64 searched = qMin(limit - 1, stop);
        const void* ff = std::memchr(b + pos, 0xFF, size_t(searched - pos));
        if (!ff) {
            if (searched == limit - 1) {
                pos = limit;
                break;
            }
            // Here `searched` is `stop`, so the next turn reports the cut.
            pos = searched;
            continue;
        }
        pos = static_cast<const uchar*>(ff) - b;
        qint64 at = pos + 1;
        if (b[at] == 0xFF) {
            // One byte more than the allowance is looked at, enough to prove an excess: with 3
            // left and the first FF at 10, the search ends at 15, and reaching it means 4 fill
            // bytes.
            at = pastFill(b, at, qMin(limit, at + (maxLoose - loose) + 1));
            if (at >= limit) {
                pos = limit;
                break;
            }
            if (loose + (at - pos - 1) > maxLoose) {
                end.tooLoose = true;
                break;
            }
        }
        const int next = b[at];
        if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7))
            break; // the scan ends; fill bytes before its marker are passed over as any
        loose += at - pos - 1;
        pos = at + 1;
        while (qMin(limit, stop) - pos >= 8 && std::memcmp(b + pos, stuffedRun, 8) == 0)
            pos += 8;
    }
    end.pos = qMin(pos, limit);
    return end;
}

} // namespace qalpic
