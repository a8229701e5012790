#pragma once

#include "utils/picture/qal_picture_reader.h"

#include <QSize>
#include <QString>
#include <QtGlobal>

// What a picture may cost the reader, and the sizes its parts agree on: one
// value each, read by the segments' walk, the scans' walk and the PNG checks.
namespace qalpic {

// libjpeg's own limit on a side.
constexpr qint64 picJpegMaxSide = 65500;
// Progressive JPEGs of ordinary encoders take about ten scans; each is a pass
// over every coefficient of the picture.
constexpr int picMaxJpegScans = 32;
// Segments of any kind: a picture has a few dozen, a large one with its
// metadata in pieces of 64 KB a few thousand.
constexpr qint64 picMaxJpegSegments = 65536;
// What a coder can write for one block (8 x 8 samples of one component) in
// one scan, at worst. A Huffman code is 16 bits at most, and the value bits
// after it as many as a coefficient of the samples' precision needs (11 for
// 8-bit samples), so a coefficient coded for the first time takes 27 bits, a
// zero amid a run no more than its share of a run code; a refinement scan of
// a progressive picture adds a bit a coefficient (its correction bit, or its
// share of a run), and a coefficient that turns non-zero there spends less
// than its first scan had; an end-of-band code with its run's bits takes 30
// bits once a block a scan. A coded byte that comes out as 0xFF is stuffed
// with a zero: about one in 256 of a photo's coded data, and one in eight is
// allowed; a restart marker (2 bytes and a byte's padding) may end each unit
// of one block or more. A sequential picture of 8-bit samples thus takes at
// most 250 bytes a block (the noisiest photo at the highest quality about
// 62), a progressive one that and about 16 bytes a refinement scan: data
// past it would only cost the decoder its walk to the next marker.
constexpr int picJpegCodeBits = 16;
constexpr int picJpegRefinementBits = 1;
constexpr int picJpegEndOfBandBits = 30;
constexpr qint64 picJpegRestartBytes = 3;
// Coded data a block, over all of a picture's scans, handed to the decoder
// unwalked. The walk of a scan costs about what the decoder's own reading of
// its codes does (most of a small decode's time), so it runs only where the
// data passes this. Below it, padding costs the decoder 0.65 ns a byte: at
// most 10 ns a block, against the 16 ns a block of a smooth photo's decode
// at a tile's size (3000x3000, 212,064 blocks: 3.5 ms; padded to this bound
// 5.1 ms). Photos of ordinary detail code 3 to 15 bytes a block and are
// handed whole; those of fine detail at a high quality (up to about 100) are
// walked in part (see QALJpegScanWalk::partial).
constexpr qint64 picJpegUnwalkedBytesPerBlock = 16;
constexpr qint64 picMpx = 1024 * 1024;
// Bytes outside segments and scans (fill bytes, 0xFF, before a marker, and
// stray bytes a decoder passes over), all told: encoders write none, or a few
// before a marker; a run of megabytes of them would only cost their walk.
constexpr qint64 picJpegMaxLooseBytes = 65536;
// The most a decode can hold at once for a pixel: a progressive CMYK JPEG's
// output (4 bytes), every coefficient of its four components (8) and its copy
// turned (4); or a 16-bit PNG read whole and converted once more to be scaled
// (16). A little more for blocks padded to whole units.
constexpr qint64 picWorstBytesPerPixel = 17;

inline quint32 picBe32(const uchar* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }
inline int picBe16(const uchar* p) { return p[0] << 8 | p[1]; }

QString picMegabytes(qint64 bytes);
// The pixels and the side of the announced picture against the budget.
QString picSizeRefusal(qint64 width, qint64 height, const QALPictureBudget& budget);
// A picture stood on its side by its tag covers the box turned, as stored.
bool picTurnsSideways(const QALPictureBudget& budget, int orientation);
QSize picStoredBox(const QSize& shown, const QALPictureBudget& budget, int orientation);
// The size Qt's readers are asked for: covering `shown`, never enlarged.
QSize picScaledSize(const QSize& size, const QSize& shown);

// The size a picture is asked at: covering `box` (empty: full size), or
// within it, aspect kept, when its size is known only once its header is read.
struct QALPictureAsk {
    QSize box;
    bool within = false;

    // The box the stored picture (before its turn) is read to cover.
    QSize storedBox(const QSize& size, const QALPictureBudget& budget, int orientation) const;
};

} // namespace qalpic
