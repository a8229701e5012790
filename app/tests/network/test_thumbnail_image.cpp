#include "network_device/qal_thumbnail_image.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

// A one-colour picture: a few hundred bytes of PNG for any size.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    image.fill(0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(ThumbnailImage, PicturesAreReadAtTheSizeShownAndHugeOnesRefused)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        QSize expected;
    };
    const QSize shown(160, 130);
    const QSize refused(0, 0); // a null image
    const QList<Case> cases{
        {"large: read at the size that covers the box", png(4000, 3000), QSize(173, 130)},
        {"small: as sent", png(80, 60), QSize(80, 60)},
        {"too many pixels", png(5000, 5000), refused},
        {"a side too long", png(20000, 8), refused},
        {"no picture", "not a picture at all", refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.isEmpty());
        const QImage image = QALThumbnailImage::decode(c.bytes, shown);
        EXPECT_EQ(image.size(), c.expected);
    }
}
