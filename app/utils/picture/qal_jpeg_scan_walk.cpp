/*
 * Follows a scan's Huffman codes without rebuilding coefficient values, to find where its data
 * really ends and leave padding out of the output. setFrame() must come first, as it supplies the
 * block counts; scan() then has prepare() check the header and goes through restart intervals,
 * units and blocks. In progressive files nonZero carries over from one scan to the next, because a
 * refinement's length depends on which coefficients are already coded. forget() withdraws that
 * record after an incomplete walk.
 */
#include "utils/picture/qal_jpeg_scan_walk.h"

#include "utils/picture/qal_picture_limits.h"

namespace qalpic {

QALJpegScanWalk::QALJpegScanWalk() { QALJpegHuffman::standardTables(huffman); }

// `sof` points at the precision byte, followed by height, width, component count and three bytes
// per component. The count must fit m_component. Sizes are filled in even when the precision is
// not 8 bits and the result is false.
bool QALJpegScanWalk::setFrame(const uchar* sof, bool progressive)
{
    m_progressive = progressive;
    m_readable = sof[0] == 8;
    const int components = sof[5];
    int hMax = 1, vMax = 1;
    for (int c = 0; c < components; ++c) {
        hMax = qMax(hMax, sof[7 + 3 * c] >> 4);
        vMax = qMax(vMax, sof[7 + 3 * c] & 15);
    }
    const qint64 height = picBe16(sof + 1), width = picBe16(sof + 3);
    // Rounded up to whole units: a width of 100 with hMax 2 gives (100 + 15) / 16 = 7.
    m_unitsWide = (width + 8 * hMax - 1) / (8 * hMax);
    m_unitsHigh = (height + 8 * vMax - 1) / (8 * vMax);
    m_components = components;
    for (int c = 0; c < components; ++c) {
        Component& k = m_component[size_t(c)];
        k.id = sof[6 + 3 * c];
        k.h = sof[7 + 3 * c] >> 4;
        k.v = sof[7 + 3 * c] & 15;
        // A component's own blocks, used when it is scanned alone. For width 100, hMax 2 and h 2
        // that is 100 samples and 13 blocks, whereas 7 interleaved units would hold 14.
        k.blocksWide = ((width * k.h + hMax - 1) / hMax + 7) / 8;
        k.blocksHigh = ((height * k.v + vMax - 1) / vMax + 7) / 8;
    }
    return m_readable;
}

// `kept` is the start of the bytes not yet referred to `out`. If the walk ends neither whole nor
// stopped, those from `kept` on are left to the caller.
QALJpegScanWalk::Walked QALJpegScanWalk::scan(const uchar* b, qint64 data, qint64 limit, const uchar* sos,
                                              QALPictureStream& out, qint64& leftOut, qint64& loose, qint64 maxLoose,
                                              const EndWithin& endWithin)
{
    Walked w;
    w.kept = w.reached = data;
    Scan s;
    qint64 passed = 0; // of this scan's data, left out
    if (m_readable && prepare(sos, s)) {
        qint64 at = data;
        qint64 left = s.unitsWide * s.unitsHigh;
        qint64 unit = 0;
        int restart = 0;
        while (left > 0) {
            const qint64 count = restartInterval > 0 ? qMin<qint64>(restartInterval, left) : left;
            // A restart begins on a fresh byte and ends any end-of-band run, so both the reader
            // and eobRun start anew, while `unit` runs on as the index into nonZero.
            QALJpegBits bits(b, at, limit);
            qint64 eobRun = 0;
            bool read = true;
            for (qint64 u = 0; u < count && read; ++u, ++unit) {
                read = this->unit(bits, s, unit, eobRun) && !bits.overran();
                // Asked once in 64 units. The bytes that may go unwalked are `bound` plus four for
                // each byte walked, less those already handed over: bound 1000, 500 walked and 200
                // handed leave 2800. An end within that stops the walk; otherwise it goes on.
                if (read && partial && endWithin && (unit & 63) == 63) {
                    const qint64 p = bits.end(), walked = p - data - passed;
                    const qint64 unwalked = bound + 4 * (proven + walked) - handed;
                    const qint64 end = endWithin(p + unwalked);
                    if (end >= 0 && end - p <= unwalked) {
                        proven += walked;
                        handed += end - p;
                        w.end = end;
                        w.stopped = true;
                        break;
                    }
                }
            }
            w.reached = qMax(w.reached, bits.end());
            if (!read || w.stopped)
                break;
            const qint64 last = bits.end();
            left -= count;
            // The next marker; after the last block, the first that is
            // no restart (a restart there is passed over with the rest).
            qint64 from = last, marker = limit, code = limit;
            for (;;) {
                // Bytes skipped since `last` count against the allowance, so the search range
                // shrinks with each turn.
                const qint64 room = maxLoose - loose - (from - last);
                const qint64 searched = room < 0 ? from : qMin(limit, from + room + 1);
                marker = QALJpegMarkers::nextMarker(b, from, searched);
                code = marker < limit ? QALJpegMarkers::pastFill(b, marker + 1, searched) : limit;
                w.reached = qMax(w.reached, qMin(code, searched));
                if (code >= searched && searched < limit) {
                    w.tooLoose = true;
                    return w;
                }
                // Fill bytes before a stuffed zero are data, as to the
                // decoder.
                const bool data = code < limit && b[code] == 0x00;
                // Stuffed bytes are passed over. With units left, a restart ends the search and is
                // compared with the expected one below.
                if (!data && (left > 0 || code >= limit || b[code] < 0xD0 || b[code] > 0xD7))
                    break;
                from = code + 1;
            }
            if (left == 0) {
                // Fill bytes before the marker are the segments' walk's.
                loose += marker - last;
                leftOut += marker - last;
                out.refer(w.kept, last);
                w.kept = w.end = code >= limit ? limit : marker;
                w.whole = true;
                proven += last - data - passed;
                break;
            }
            if (code >= limit || b[code] != 0xD0 + restart) {
                w.outOfStep = code < limit && b[code] >= 0xD0 && b[code] <= 0xD7;
                break;
            }
            // Restart codes cycle: after 0xD7 comes 0xD0.
            restart = (restart + 1) & 7;
            // Keeps a single 0xFF before the restart code. With the data ending at 100 and the
            // code at 105, the four bytes 100 to 103 are left out and `kept` becomes 104.
            loose += code - 1 - last;
            leftOut += code - 1 - last;
            passed += code - 1 - last;
            out.refer(w.kept, last);
            w.kept = code - 1;
            at = code + 1;
        }
    }
    if (w.stopped) {
        out.refer(w.kept, w.end);
        w.kept = w.end;
    }
    if (!w.whole)
        forget(sos);
    return w;
}

void QALJpegScanWalk::forget(const uchar* sos)
{
    // Scans starting at coefficient 0 leave nonZero alone, so their failure spoils no history.
    if (m_progressive && sos[1 + 2 * sos[0]] != 0)
        for (int i = 0; i < sos[0]; ++i)
            for (int c = 0; c < m_components; ++c)
                if (m_component[size_t(c)].id == sos[1 + 2 * i])
                    m_component[size_t(c)].historyGood = false;
}

bool QALJpegScanWalk::prepare(const uchar* sos, Scan& s)
{
    s.count = sos[0];
    const int first = sos[1 + 2 * s.count], last = sos[2 + 2 * s.count];
    const int high = sos[3 + 2 * s.count] >> 4, low = sos[3 + 2 * s.count] & 15;
    if (!m_progressive) {
        s.kind = Kind::sequential;
    } else {
        const bool dc = first == 0;
        // A DC scan holds coefficient 0 alone; an AC scan has one component and a band within 1 to
        // 63. A refinement adds exactly one bit, so high 2 demands low 1.
        if ((dc && last != 0) || (!dc && (first > last || last > 63 || s.count != 1)) ||
            (high != 0 && low != high - 1) || low > 13)
            return false;
        s.kind = dc ? (high ? Kind::dcRefine : Kind::dcFirst) : (high ? Kind::acRefine : Kind::acFirst);
        s.first = first;
        s.last = last;
    }
    for (int i = 0; i < s.count; ++i) {
        int c = 0;
        while (c < m_components && m_component[size_t(c)].id != sos[1 + 2 * i])
            ++c;
        if (c == m_components)
            return false;
        s.component[size_t(i)] = c;
        const int dc = sos[2 + 2 * i] >> 4, ac = sos[2 + 2 * i] & 15;
        const bool needsDc = s.kind == Kind::sequential || s.kind == Kind::dcFirst;
        const bool needsAc = s.kind == Kind::sequential || s.kind == Kind::acFirst || s.kind == Kind::acRefine;
        if (needsDc) {
            // A DC symbol is a bit count. At 15 or less, a 16-bit code and its value take 31 bits,
            // within the 32 that sequentialBlock() keeps in hand.
            if (dc > 3 || !huffman[size_t(dc)].defined || huffman[size_t(dc)].largest > 15)
                return false;
            s.dc[size_t(i)] = &huffman[size_t(dc)];
        }
        if (needsAc) {
            if (ac > 3 || !huffman[size_t(4 + ac)].defined)
                return false;
            s.ac[size_t(i)] = &huffman[size_t(4 + ac)];
        }
    }
    // A scan of one component is not interleaved: its units are single blocks, covering just that
    // component's own area.
    if (s.count == 1) {
        const Component& k = m_component[size_t(s.component[0])];
        s.unitsWide = k.blocksWide;
        s.unitsHigh = k.blocksHigh;
    } else {
        s.unitsWide = m_unitsWide;
        s.unitsHigh = m_unitsHigh;
    }
    if (s.kind == Kind::acFirst || s.kind == Kind::acRefine) {
        Component& k = m_component[size_t(s.component[0])];
        // Refining needs a trusted record of the earlier scans, since correction bits are present
        // only for coefficients already non-zero.
        if (s.kind == Kind::acRefine && (!k.historyGood || k.nonZero.empty()))
            return false;
        // One 64-bit word per block, bit k for coefficient k. It is created once, so later scans
        // of other bands add to it.
        if (k.nonZero.empty())
            k.nonZero.assign(size_t(k.blocksWide * k.blocksHigh), 0);
    }
    return true;
}

bool QALJpegScanWalk::unit(QALJpegBits& bits, const Scan& s, qint64 index, qint64& eobRun)
{
    if (s.count == 1)
        return block(bits, s, 0, index, eobRun);
    for (int i = 0; i < s.count; ++i) {
        const Component& k = m_component[size_t(s.component[size_t(i)])];
        // Interleaved units hold h * v blocks of each component. Index 0 will do, as prepare()
        // admits AC scans, the users of the index, with one component only.
        for (int j = k.h * k.v; j > 0; --j)
            if (!block(bits, s, i, 0, eobRun))
                return false;
    }
    return true;
}

bool QALJpegScanWalk::block(QALJpegBits& bits, const Scan& s, int i, qint64 index, qint64& eobRun)
{
    switch (s.kind) {
    case Kind::sequential:
        return bits.sequentialBlock(*s.dc[size_t(i)], *s.ac[size_t(i)]);
    case Kind::dcFirst: {
        const int size = bits.symbol(*s.dc[size_t(i)]);
        if (size < 0)
            return false;
        bits.skip(size);
        return true;
    }
    case Kind::dcRefine:
        bits.skip(1);
        return true;
    case Kind::acFirst: {
        // Inside an end-of-band run a block has no bits of its own.
        if (eobRun > 0) {
            --eobRun;
            return true;
        }
        quint64& nonZero = m_component[size_t(s.component[0])].nonZero[size_t(index)];
        const QALJpegHuffman& ac = *s.ac[0];
        for (int k = s.first; k <= s.last; ++k) {
            const int rs = bits.symbol(ac);
            if (rs < 0)
                return false;
            const int run = rs >> 4;
            if (rs & 15) {
                k += run;
                bits.skip(rs & 15);
                // Damaged data can push k past 63 (60 plus a run of 15), and a shift by 64 or more
                // is undefined.
                nonZero |= quint64(1) << qMin(k, 63);
            } else if (run == 15) {
                // Sixteen zeros: fifteen here and one by the loop's own step.
                k += 15;
            } else {
                // The run includes this block, hence the 1 taken off: run 3 with extra bits 5
                // gives 8 + 5 - 1 = 12 further blocks.
                eobRun = (qint64(1) << run) + bits.take(run) - 1;
                break;
            }
        }
        return true;
    }
    case Kind::acRefine: {
        quint64& nonZero = m_component[size_t(s.component[0])].nonZero[size_t(index)];
        int k = s.first;
        if (eobRun == 0) {
            const QALJpegHuffman& ac = *s.ac[0];
            for (; k <= s.last; ++k) {
                const int rs = bits.symbol(ac);
                if (rs < 0)
                    return false;
                int run = rs >> 4;
                const bool coded = (rs & 15) != 0;
                if (coded) {
                    // A coefficient that becomes non-zero in a refinement has just a sign bit.
                    bits.skip(1);
                } else if (run != 15) {
                    // Unlike in a first scan, this block stays counted: its remaining corrections
                    // are still to be read below, and then the run is lowered.
                    eobRun = (qint64(1) << run) + bits.take(run);
                    break;
                }
                // Zeros to pass over, each coefficient already coded
                // correcting by a bit as it is passed.
                do {
                    // The run counts only coefficients still zero. With run 1 from k = 5, where 5
                    // is coded and 6 and 7 are not, 5 takes a correction bit, 6 uses up the run
                    // and the new one lands on 7.
                    if (nonZero >> k & 1) {
                        bits.skip(1);
                    } else if (--run < 0) {
                        break;
                    }
                    ++k;
                } while (k <= s.last);
                if (coded)
                    nonZero |= quint64(1) << qMin(k, 63);
            }
        }
        if (eobRun > 0) {
            if (k <= s.last) {
                // Bits k to s.last: for 3 to 5 the mask is 0x38. Testing k first keeps both shifts
                // below 64.
                const quint64 band = (~quint64(0) >> (63 - s.last)) & (~quint64(0) << k);
                // A band can need 63 corrections, more than the 57 bits a refill guarantees, so
                // they are skipped 16 at a time.
                for (int corrections = qPopulationCount(nonZero & band); corrections > 0; corrections -= 16)
                    bits.skip(qMin(corrections, 16));
            }
            --eobRun;
        }
        return true;
    }
    }
    return false;
}

} // namespace qalpic
