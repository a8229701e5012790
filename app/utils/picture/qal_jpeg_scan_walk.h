#pragma once

#include "utils/picture/qal_jpeg_bits.h"
#include "utils/picture/qal_jpeg_huffman.h"
#include "utils/picture/qal_picture_stream.h"

#include <array>
#include <functional>
#include <vector>

namespace qalpic {

// Walks the coded data of each scan as the decoder does, taking codes and
// their bits without making coefficients, to find where the scan's last
// block ends, and the last unit of each restart interval: the decoder is
// handed the data up to there and the next marker, never what lies between
// (it would walk that byte by byte to no use). Data the walk cannot read (a
// table missing, a restart out of turn, data ending early) is handed whole
// from there, as the decoder shows a damaged picture too: only bytes the
// decoder passes over are left out.
class QALJpegScanWalk {
public:
    std::array<QALJpegHuffman, 8> huffman;

    QALJpegScanWalk();
    int restartInterval = 0;
    // A scan is walked only as far as it takes to show that what is handed
    // unwalked keeps within `bound` and four times the coded data walked
    // (`proven`): padding then costs the decoder less than the codes it
    // decodes (0.65 ns a byte skipped, 5 ns and more a byte decoded).
    // `handed`: bytes handed unwalked so far.
    bool partial = false;
    qint64 bound = 0, proven = 0, handed = 0;

    // The frame; false when the walk cannot follow it (samples of other
    // than 8 bits: the decoder does not read them).
    bool setFrame(const uchar* sof, bool progressive);

    // What the walk of a scan found.
    struct Walked {
        bool whole = false;    // walked to its last block, and its data's end found
        bool stopped = false;  // partial: handed whole up to `end`, its walk enough
        bool tooLoose = false; // more passed over than `maxLoose` allows
        bool outOfStep = false; // a restart out of turn: the decoder reads on out of step
        qint64 kept = 0;       // the data from here on is not handed yet
        qint64 end = 0;        // whole or stopped: where the data ends, at its next marker
        qint64 reached = 0;    // the furthest byte looked at
    };

    // Walks the scan of this header, whose coded data starts at `data` and
    // lies within `limit`, handing `out` its data up to where its blocks end
    // and each restart marker. What lies between is passed over (fill bytes
    // before a restart too), added to `loose` and looked at no further than
    // `maxLoose` allows; `leftOut` counts what was left out of the stream.
    // Walked in part, `endWithin(upTo)` tells where the data ends when it
    // does by `upTo` (else -1), found unwalked: once what is left to there
    // keeps within what may be handed unwalked, the walk stops.
    using EndWithin = std::function<qint64(qint64 upTo)>;
    Walked scan(const uchar* b, qint64 data, qint64 limit, const uchar* sos, QALPictureStream& out, qint64& leftOut,
                qint64& loose, qint64 maxLoose, const EndWithin& endWithin = {});

    // The scan of this header handed without a walk to its end: a later
    // refinement of its coefficients is not walked.
    void forget(const uchar* sos);

private:
    enum class Kind { sequential, dcFirst, dcRefine, acFirst, acRefine };
    struct Component {
        int id = 0, h = 1, v = 1;
        qint64 blocksWide = 0, blocksHigh = 0;
        // Per block, the coefficients (in zigzag order) not zero so far: an
        // AC refinement reads a correction bit for each of them.
        std::vector<quint64> nonZero;
        bool historyGood = true;
    };
    struct Scan {
        int count = 0;
        std::array<int, 4> component{};
        std::array<const QALJpegHuffman*, 4> dc{}, ac{};
        Kind kind = Kind::sequential;
        int first = 0, last = 63;
        qint64 unitsWide = 0, unitsHigh = 0;
    };

    // The scan's kind, components, tables and units; false when the decoder
    // would refuse it or a table it needs is missing.
    bool prepare(const uchar* sos, Scan& s);

    // One unit of the scan: each of its blocks' codes and bits taken.
    bool unit(QALJpegBits& bits, const Scan& s, qint64 index, qint64& eobRun);
    bool block(QALJpegBits& bits, const Scan& s, int i, qint64 index, qint64& eobRun);

    bool m_progressive = false;
    bool m_readable = false;
    int m_components = 0;
    qint64 m_unitsWide = 0, m_unitsHigh = 0;
    std::array<Component, 4> m_component;
};

} // namespace qalpic
