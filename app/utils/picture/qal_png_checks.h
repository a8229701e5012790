#pragma once

#include "utils/picture/qal_picture_limits.h"
#include "utils/picture/qal_picture_reader.h"
#include "utils/picture/qal_picture_stream.h"

#include <QByteArray>
#include <QSize>
#include <QString>

namespace qalpic {

// Where a PNG's image data starts, and what its rows inflate to.
struct QALPngImageData {
    qint64 firstChunk = 0; // where the first IDAT starts
    qint64 rowBytes = 0;
};

// Walks the chunks of a PNG: the header checked, the image data bounded by
// what its size needs (deflate never grows data by more than a few bytes a
// block), and the byte stream the decoder gets rebuilt of the chunks that
// make the pixels. Text, profiles and other ancillary chunks never reach
// libpng, which would inflate each of them while only the header is read.
QString picScanPng(const QByteArray& bytes, const QALPictureBudget& budget, const QALPictureAsk& ask,
                   QALPictureHeader& out, QALPictureStream* rebuilt, QALPngImageData& imageDataOut);

// Inflates the image data (the IDAT chunks' bytes, in order, from the first
// at `firstChunk`; the chunks were checked by the walk) into a small scratch
// buffer, counting, and stops one byte past what the rows need: deflate packs
// a thousand to one, so a few megabytes of it could keep a decoder busy for
// seconds on gigabytes the picture never shows. Returns the refusal, empty
// when the data ends within the rows (a stream that is broken is left to the
// decoder to report).
QString picCheckImageData(const QByteArray& bytes, qint64 firstChunk, qint64 rowBytes, qint64* inflated);

} // namespace qalpic
