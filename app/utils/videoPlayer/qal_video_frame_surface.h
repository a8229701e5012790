#pragma once

#include "app/app_export.h"
#include "utils/qal_hand_off.h"

#include <QAbstractVideoSurface>
#include <QImage>

// Receives decoded frames and hands each on as an image, so that our own
// widgets can paint, scale and capture it. The last one is kept for readers
// on the surface's own thread.
class APP_EXPORT QALVideoFrameSurface : public QAbstractVideoSurface {
    Q_OBJECT
public:
    explicit QALVideoFrameSurface(QObject* parent = nullptr);

    QList<QVideoFrame::PixelFormat> supportedPixelFormats(
        QAbstractVideoBuffer::HandleType type = QAbstractVideoBuffer::NoHandle) const override;
    bool present(const QVideoFrame& frame) override;

    QImage image() const { return m_image; }
    // Start time of the last frame in microseconds; -1 when unknown.
    qint64 startTime() const { return m_startTime; }
    // End time of the last frame in microseconds; -1 when unknown.
    qint64 endTime() const { return m_endTime; }

signals:
    // The frame's image, its start and end in microseconds (-1 when unknown).
    void frameArrived(const QImage& image, qint64 startTime, qint64 endTime);

private:
    QImage m_image;
    qint64 m_startTime = -1;
    qint64 m_endTime = -1;
    // Made where the surface is made; taken on the thread it is moved to.
    QALHandOff m_madeHere;
};
