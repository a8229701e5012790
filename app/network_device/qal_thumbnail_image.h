#pragma once

#include "app/app_export.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

// A device's thumbnail bytes as a picture of the size shown. The bytes come
// from the network: the picture's size is read from its header before any
// pixel, a picture beyond a sane bound is refused undecoded (a small file
// may announce gigabytes of pixels), and the rest is scaled as it is read,
// so that only pictures of the shown size are kept.
class APP_EXPORT QALThumbnailImage {
public:
    static constexpr int maxSide = 4096;
    static constexpr qint64 maxPixels = qint64(maxSide) * maxSide;

    // The picture scaled on reading to cover `shown` (never enlarged); a null
    // image for bytes that are no picture or one beyond the bound.
    static QImage decode(const QByteArray& bytes, const QSize& shown);

    // The picture of `bytes` at `shown`, decoded again only when either
    // changed since the last call.
    const QImage& image(const QByteArray& bytes, const QSize& shown);

    // Pictures decoded by this class in the process so far.
    static int decodeCount();

private:
    QByteArray m_from;
    QSize m_shown;
    QImage m_image;
    bool m_done = false;
};
