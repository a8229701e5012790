#pragma once

#include "app/app_export.h"

#include <QAbstractVideoSurface>
#include <QImage>

// Receives decoded frames and keeps the last one as an image, so that our own
// widgets can paint, scale and capture it.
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
    void frameArrived();

private:
    QImage m_image;
    qint64 m_startTime = -1;
    qint64 m_endTime = -1;
};
