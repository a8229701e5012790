/*
 * Keeps the last requested thumbnail and renews it on the picture reader's pool. A request with
 * the same bytes and size is answered from the shared state; a different one clears that state,
 * takes a new generation number and queues a decode. The worker and the completion hold weak
 * references and compare generations, so a result for an older request or a destroyed object is
 * dropped.
 */
#include "utils/qal_thumbnail_image.h"

#include "utils/qal_run_in_pool.h"
#include "utils/qal_logger.h"
#include "utils/picture/qal_picture_reader.h"

#include <atomic>

struct QALThumbnailImage::State {
    QByteArray from;
    QSize shown;
    QImage image;
    QString refusal;
    bool started = false;
    bool decoding = false;
    // Read by the decoding thread: a picture asked again or gone is not decoded.
    std::atomic<quint64> generation{0};
};

QALThumbnailImage::QALThumbnailImage() : m_state(std::make_shared<State>()) {}

QALThumbnailImage::~QALThumbnailImage() = default;

QImage QALThumbnailImage::decode(const QByteArray& bytes, const QSize& shown, QString* refusal)
{
    return QALPictureReader::decode(bytes, shown, QALPictureBudget::cameraThumbnail(), refusal);
}

const QImage& QALThumbnailImage::image(const QByteArray& bytes, const QSize& shown, const QString& what,
                                       QObject* context, std::function<void()> ready)
{
    State& st = *m_state;
    // The bytes are shared with the entity: the same data pointer is the same
    // picture while this copy holds them.
    if (st.started && bytes.constData() == st.from.constData() && bytes.size() == st.from.size() && shown == st.shown)
        return st.image;
    st.started = true;
    st.from = bytes;
    st.shown = shown;
    // The old picture goes at once, so the caller gets a null image rather than one that belongs
    // to other bytes.
    st.image = QImage();
    st.refusal.clear();
    st.decoding = true;
    // Makes queued decodes stale: once request 2 is made, the worker of request 1 reads 2 and
    // skips its work.
    const quint64 generation = ++st.generation;

    struct Decoded {
        QImage image;
        QString refusal;
    };
    qalRunInPool(
        QALPictureReader::pool(),
        [bytes, shown, weak = std::weak_ptr<State>(m_state), generation] {
            Decoded d;
            const std::shared_ptr<State> st = weak.lock();
            if (st && st->generation.load() == generation)
                d.image = decode(bytes, shown, &d.refusal);
            return d;
        },
        context,
        [weak = std::weak_ptr<State>(m_state), generation, what, ready = std::move(ready)](const Decoded& d) {
            const std::shared_ptr<State> st = weak.lock();
            // Checked again because a new request can arrive while the worker is decoding.
            if (!st || st->generation != generation)
                return;
            st->image = d.image;
            st->refusal = d.refusal;
            // A refusal ends here too, and `started` stays set, so the same refused bytes are not
            // decoded again.
            st->decoding = false;
            if (!d.refusal.isEmpty())
                QALLoggerManager::warning(QStringLiteral("缩略图被拒绝: ") + what + QStringLiteral(": ") + d.refusal);
            if (ready)
                ready();
        });
    return st.image;
}

bool QALThumbnailImage::isDecoding() const { return m_state->decoding; }

QString QALThumbnailImage::refusal() const { return m_state->refusal; }

int QALThumbnailImage::decodeCount() { return QALPictureReader::decodeCount(); }
