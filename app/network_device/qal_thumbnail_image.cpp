#include "network_device/qal_thumbnail_image.h"

#include <QBuffer>
#include <QImageReader>

#include <atomic>

namespace {
std::atomic<int> decodes{0};
}

QImage QALThumbnailImage::decode(const QByteArray& bytes, const QSize& shown)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > maxSide || size.height() > maxSide ||
        qint64(size.width()) * size.height() > maxPixels)
        return {};
    ++decodes;
    if (!shown.isEmpty()) {
        const QSize covering = size.scaled(shown, Qt::KeepAspectRatioByExpanding);
        if (covering.width() < size.width() && !covering.isEmpty())
            reader.setScaledSize(covering);
    }
    return reader.read();
}

const QImage& QALThumbnailImage::image(const QByteArray& bytes, const QSize& shown)
{
    // The bytes are shared with the entity: the same data pointer is the same
    // picture while this copy holds them.
    if (!m_done || bytes.constData() != m_from.constData() || bytes.size() != m_from.size() || shown != m_shown) {
        m_from = bytes;
        m_shown = shown;
        m_image = decode(bytes, shown);
        m_done = true;
    }
    return m_image;
}

int QALThumbnailImage::decodeCount() { return decodes.load(); }
