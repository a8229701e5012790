#pragma once

#include "app/app_export.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QObject;

// A device's thumbnail bytes as a picture of the size shown, read through
// the picture reader under a camera thumbnail's budget. Painting never waits
// for a picture: `image` decodes on the pictures' own pool and answers the
// picture once it is there; a thumbnail dropped or asked again before its
// turn is not decoded.
class APP_EXPORT QALThumbnailImage {
public:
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
    // `what` names the photo in the log when its bytes are refused.
    const QImage& image(const QByteArray& bytes, const QSize& shown, const QString& what, QObject* context,
                        std::function<void()> ready);
    bool isDecoding() const;
    // Why the last bytes were refused; empty when they were not.
    QString refusal() const;

    // Pictures decoded by this class in the process so far.
    static int decodeCount();

private:
    struct State;
    std::shared_ptr<State> m_state;
};
