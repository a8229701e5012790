#pragma once

#include "app/app_export.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QObject;

// A device's thumbnail bytes as a picture of the size shown. The bytes come
// from the network, so the work they can cause is bounded before any pixel
// is read: only JPEG and PNG are taken, told by their signature, and read
// as that format alone; the size the header announces is capped; a PNG may
// not carry more image data than its size needs, nor a JPEG more than a few
// scans; and the picture is scaled as it is read, so that only pictures of
// the shown size are kept. Painting never waits for a picture: `image`
// decodes on a pooled thread and answers the picture once it is there.
class APP_EXPORT QALThumbnailImage {
public:
    static constexpr int maxSide = 4096;
    static constexpr qint64 maxPixels = qint64(maxSide) * maxSide;
    // Progressive JPEGs of ordinary encoders take about ten.
    static constexpr int maxJpegScans = 32;

    QALThumbnailImage();
    ~QALThumbnailImage();
    QALThumbnailImage(const QALThumbnailImage&) = delete;
    QALThumbnailImage& operator=(const QALThumbnailImage&) = delete;

    // The picture scaled on reading to cover `shown` (never enlarged); a null
    // image for bytes that are refused, with the reason in `refusal`.
    static QImage decode(const QByteArray& bytes, const QSize& shown, QString* refusal = nullptr);

    // The picture of `bytes` at `shown`, or a null image while it is being
    // decoded (or was refused). A change of either starts a decode off this
    // thread; `ready` runs on `context`'s thread when its picture is there.
    const QImage& image(const QByteArray& bytes, const QSize& shown, QObject* context, std::function<void()> ready);
    bool isDecoding() const;
    // Why the last bytes were refused; empty when they were not.
    QString refusal() const;

    // Pictures decoded by this class in the process so far.
    static int decodeCount();

private:
    struct State;
    std::shared_ptr<State> m_state;
};
