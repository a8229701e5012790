#pragma once

#include "utils/picture/qal_picture_limits.h"
#include "utils/picture/qal_picture_reader.h"
#include "utils/picture/qal_picture_stream.h"

#include <QByteArray>
#include <QSize>
#include <QString>

namespace qalpic {

// A JPEG's header and, with `rebuilt`, the stream its decoder is to get: its
// scans handed whole while their data keeps within what is handed unwalked;
// past that walked as far as needed (a progressive picture's, when a
// refinement needs it, all from the first), the decoder handed no byte past
// the blocks of a scan walked to its end.
QString picReadJpeg(const QByteArray& bytes, const QALPictureBudget& budget, const QALPictureAsk& ask,
                    QALPictureHeader& out, QALPictureStream* rebuilt);

// Walks the scans of every JPEG read, however little coded data they hold.
void picSetWalkEveryScan(bool every);

} // namespace qalpic
