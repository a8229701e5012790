#include "utils/videoPlayer/qal_video_frame_surface.h"

QALVideoFrameSurface::QALVideoFrameSurface(QObject* parent) : QAbstractVideoSurface(parent) {}

QList<QVideoFrame::PixelFormat> QALVideoFrameSurface::supportedPixelFormats(QAbstractVideoBuffer::HandleType type) const
{
    if (type != QAbstractVideoBuffer::NoHandle)
        return {};
    // Formats QVideoFrame::image() converts; RGB first so no conversion is
    // needed when the decoder can deliver it.
    return {QVideoFrame::Format_RGB32,   QVideoFrame::Format_ARGB32, QVideoFrame::Format_BGR32,
            QVideoFrame::Format_RGB24,   QVideoFrame::Format_BGR24,  QVideoFrame::Format_YUV420P,
            QVideoFrame::Format_YV12,    QVideoFrame::Format_NV12,   QVideoFrame::Format_NV21,
            QVideoFrame::Format_UYVY,    QVideoFrame::Format_YUYV};
}

bool QALVideoFrameSurface::present(const QVideoFrame& frame)
{
    m_madeHere.take();
    if (!frame.isValid())
        return false;
    QImage image = frame.image();
    if (image.isNull())
        return false;
    // Detach from the decoder's buffer, which is reused for the next frame.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    else
        image = image.copy();
    m_image = std::move(image);
    m_startTime = frame.startTime();
    m_endTime = frame.endTime();
    emit frameArrived(m_image, m_startTime, m_endTime);
    return true;
}
