#pragma once

#include "app/app_export.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

class QObject;
class QThread;
class QThreadPool;

// What one use of a picture may cost. The pixels of the picture as its header
// announces them, and the bytes the decoder holds at once to make it (a PNG
// is inflated whole before it is scaled, 16 bits a sample take twice the
// room, a progressive JPEG keeps every coefficient of the full picture).
struct APP_EXPORT QALPictureBudget {
    qint64 maxPixels = 0;
    int maxSide = 0; // 0: no cap of its own
    qint64 maxDecodeBytes = 0;
    qint64 maxFileBytes = 0;
    // Whether the use stands a JPEG as its orientation tag says. One answer
    // per use, so that a photo stands the same way on screen and in the
    // documents made of it.
    bool turn = true;

    // A photo shown on a page, on screen or in the export alike.
    static QALPictureBudget page();
    // A tile, a card's small picture, a mark, a logo: whatever a page shows.
    static QALPictureBudget tile();
    // The report's cover logo the user picked (a path in a project file).
    static QALPictureBudget logo();
    // A camera's thumbnail sent over the network.
    static QALPictureBudget cameraThumbnail();
};

// What the header of a picture says, read without decoding a pixel.
struct APP_EXPORT QALPictureHeader {
    enum class Kind { none, jpeg, png };
    Kind kind = Kind::none;
    QSize size;
    // The orientation tag of a JPEG (1 to 8; 1: as stored).
    int orientation = 1;
    // The size as the use shows it: `size` stood on its side when the use
    // turns the picture by a tag of 5 to 8.
    QSize shownSize;
    // What its decode at the asked size holds at once.
    qint64 decodeBytes = 0;
    // The image data a decode inflated to check it, before the decoder saw
    // it: at most what the rows of the picture need, and one byte more.
    qint64 inflatedBytes = 0;
    // The bytes a decode handed the decoder: the chunks or segments that make
    // the pixels.
    qint64 decoderBytes = 0;
    // Of a JPEG's scans, those walked to where their blocks end, and the
    // bytes of their data past that (before a restart or after the last
    // block) that the decoder was not handed.
    int scansWalked = 0;
    qint64 scanBytesLeftOut = 0;
    // Of a JPEG's scans' data, the bytes looked at to find where each ends,
    // walked or not: what reading its header and its stream cost.
    qint64 scanBytesRead = 0;
    // Empty when the picture may be decoded under the budget.
    QString refusal;
    bool ok() const { return refusal.isEmpty(); }
};

// Every picture the program did not draw itself (a measurement's photos and
// thumbnails, marks, a valve table, a logo, a camera's thumbnail) is read
// here. JPEG (Huffman-coded, sequential or progressive) and PNG only, told by
// their signature and read as that format alone; the header is walked first,
// so that what a decode may cost is known and capped before any pixel is
// read; a PNG reaches the decoder with its pixel chunks only, its image data
// checked to end where its rows do; a JPEG with the segments that make its
// pixels only, its tables within the decoder's slots and its scans' data
// within what a coder can write for the frame's blocks, and past a few bytes
// a block walked so that nothing after a scan's last block (or a restart
// interval's last unit) reaches the decoder; chunks and segments
// are counted, and a count far past what a picture needs is refused, as are
// bytes between segments past what an encoder writes; what the decoder reads
// are the input's own bytes, never a copy of them; the picture is read scaled
// to the size it is shown at.
//
// Its parts, in this folder, and the clauses of the JPEG standard (ITU-T T.81)
// each follows:
// - qal_jpeg_markers: markers and fill bytes (B.1.1.2, B.1.1.3), the stuffed
//   zero after a coded 0xFF (B.1.1.5, F.1.2.3): the one place that tells a
//   stuffed byte, fill and a marker apart.
// - qal_jpeg_segments: the segments' walk, the frame and scan headers (B.2.2,
//   B.2.3), the tables (B.2.4.1 quantisation, B.2.4.2 Huffman, B.2.4.3
//   arithmetic conditioning, B.2.4.4 restart interval), application data
//   (B.2.4.6), the processes read (B.2.2's SOF0 to SOF2: baseline, extended
//   and progressive Huffman-coded), and the worst a scan's coded data can
//   take, from the categories of F.1.2.1 and F.1.2.2 and the bands of G.1.2.
// - qal_jpeg_huffman: the code tables from BITS and HUFFVAL (C.2, F.2.2.3),
//   and the typical tables of K.3.
// - qal_jpeg_bits: decoding a code and its value bits (F.2.2.1, F.2.2.2,
//   F.2.2.4), the bits in order with stuffing removed (F.2.2.5).
// - qal_jpeg_scan_walk: the units of a scan (A.2.2 non-interleaved, A.2.3
//   interleaved), restart intervals (B.2.1, E.2.4), progressive scans (G.1.1,
//   G.2: first DC and AC scans, end-of-band runs, successive approximation's
//   correction bits).
// - qal_png_checks: the PNG's chunks and its image data's rows (not T.81).
// - qal_picture_stream: what the decoder is handed, pieces of the input.
// - qal_picture_limits: the budgets, one value each, the walk's among them.
// Where it follows the decoder (libjpeg, as Qt reads with it) instead:
// - fill bytes before a stuffed zero are taken as the stuffed byte (0xFF 0xFF
//   0x00), and stray bytes between segments are passed over;
// - bits that are no code read as a zero symbol of 17 bits, and past a marker
//   zero bits are taken, as the decoder does on damaged data;
// - a scan whose Huffman slot no segment defines takes the typical tables of
//   K.3 (motion JPEG frames);
// - a restart marker out of turn puts the walk out of step, as it does the
//   decoder, and what follows is handed unwalked within its bound;
// - arithmetic coding, the lossless and the hierarchical processes are
//   refused, and samples of other than 8 bits are not walked: the decoder Qt
//   builds reads none of them.
class APP_EXPORT QALPictureReader {
public:
    // The header of `bytes` and what decoding it to cover `shown` (empty: at
    // full size) would cost, with the refusal when over `budget`: the checks
    // of a decode, all of them, short of its pixels. What a header passes a
    // decode reads; what a decode refuses, the header refuses.
    static QALPictureHeader header(const QByteArray& bytes, const QALPictureBudget& budget, const QSize& shown = {});
    static QALPictureHeader headerOfFile(const QString& path, const QALPictureBudget& budget,
                                         const QSize& shown = {});

    // The size of the file's picture as `budget`'s use shows it (turned, when
    // the use turns it), from its header alone; invalid when the header
    // cannot be read or announces too many pixels.
    static QSize shownSizeOfFile(const QString& path, const QALPictureBudget& budget);

    // The picture scaled on reading to cover `shown` (never enlarged; empty:
    // full size), turned by its orientation tag when `budget` says so; a null
    // image when refused, with the reason in `refusal`. `seen`, when given,
    // gets what the reader found, the image data it inflated among it.
    static QImage decode(const QByteArray& bytes, const QSize& shown, const QALPictureBudget& budget,
                         QString* refusal = nullptr, QALPictureHeader* seen = nullptr);
    // As decode, from a file; a refusal is logged with the file's name.
    static QImage read(const QString& path, const QSize& shown, const QALPictureBudget& budget,
                       QString* refusal = nullptr);
    // As read, the picture scaled on reading to fit within `box`, its aspect
    // kept: for a use that learns the picture's size with its pixels.
    static QImage readWithin(const QString& path, const QSize& box, const QALPictureBudget& budget,
                             QString* refusal = nullptr);

    // Why a picture was refused, for the user and in the user's language:
    // the kind of a refusal that read() or decode() gave, in a few words.
    static QString refusalInWords(const QString& refusal);

    // read() on the pictures' own small pool, never on the caller's thread.
    // `done(image, refusal)` runs on `context`'s thread; when `context` is
    // gone first, a decode still queued is dropped and nothing is called.
    static void readLater(const QString& path, const QSize& shown, const QALPictureBudget& budget, QObject* context,
                          std::function<void(const QImage&, const QString&)> done);
    // readWithin() on the pool, as readLater.
    static void readWithinLater(const QString& path, const QSize& box, const QALPictureBudget& budget,
                                QObject* context, std::function<void(const QImage&, const QString&)> done);
    // The pool of readLater: one or two threads, apart from the global pool.
    static QThreadPool* pool();

    // Walks the scans of every JPEG decoded, however little coded data they
    // hold (tests: the walk of honest pictures).
    static void setWalkEveryScanForTesting(bool every);
    // Called on the decoding thread before each decode (tests).
    static void setDecodeHookForTesting(std::function<void()> hook);
    // Called with its path on the reading thread before each picture file is
    // read, for a header or a decode (tests).
    static void setFileReadHookForTesting(std::function<void(const QString&)> hook);
    // Pictures decoded (passed the checks) in the process so far.
    static int decodeCount();
    // Decodes waiting for others to give back their memory (tests).
    static int decodesWaitingForMemory();
};
