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

    // Where a scan's coded data ends, read without its codes: the first FF
    // of a marker that is neither a stuffed byte nor a restart, or `limit`.
    struct ScanEnd {
        qint64 pos = 0;
        bool cut = false;      // stopped at `stop`, its end not yet found
        bool tooLoose = false; // fill bytes past what `maxLoose` allows
    };
    // From `pos`, looking no further than `stop`; fill bytes before a
    // stuffed zero or a restart are added to `loose`. Runs of stuffed bytes
    // are passed eight bytes a step.
    static ScanEnd scanEnd(const uchar* b, qint64 pos, qint64 limit, qint64 stop, qint64& loose, qint64 maxLoose);
};

} // namespace qalpic
