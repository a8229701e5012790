#pragma once

#include <QtGlobal>

namespace qalpic {

// The one rule that tells apart, in a JPEG's bytes, a stuffed 0xFF of coded
// data (0xFF 0x00), fill bytes (0xFF before a marker) and a marker.
class QALJpegMarkers {
public:
    static bool isStartOfFrame(int marker);
    // The first byte from `pos` that is no fill byte (0xFF), or `n`: a run of
    // them is passed over 64 bytes a step, not a byte a turn of the walk.
    static qint64 pastFill(const uchar* b, qint64 pos, qint64 n);
    // The first FF of the next marker from `from` (stuffed bytes are data,
    // fill bytes part of the marker), or `end`.
    static qint64 nextMarker(const uchar* b, qint64 from, qint64 end);
};

} // namespace qalpic
