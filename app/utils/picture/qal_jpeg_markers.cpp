#include "utils/picture/qal_jpeg_markers.h"

#include <cstring>

namespace qalpic {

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
        if (at + 1 < end && b[at + 1] == 0x00) {
            from = at + 2;
            continue;
        }
        return at;
    }
    return end;
}

} // namespace qalpic
