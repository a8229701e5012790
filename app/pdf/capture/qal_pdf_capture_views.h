#pragma once

#include "app/app_export.h"
#include "pdf/capture/qal_pdf_capture_list.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class QALDataImageV0;
class QALDataImageV1;

// A picture stretched over the widget inside rounded, clipped corners; the
// camera photo of a "cloud" capture.
class APP_EXPORT QALPdfPhotoView : public QWidget {
    Q_OBJECT
public:
    // Decodes `path` on the pictures' pool (an outside picture may take long,
    // and the window's thread never waits for it); settled(isReady()) once it
    // has come or been refused.
    explicit QALPdfPhotoView(const QString& path, QWidget* parent = nullptr);
    bool isReady() const { return !m_image.isNull(); }
    bool isSettled() const { return m_settled; }
    const QImage& image() const { return m_image; }

signals:
    void settled(bool ready);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage m_image;
    bool m_settled = false;
};

// The acoustic layers of a second-generation "cloud" capture: the energy
// picture, the numbered peak labels and the GPS line, over a transparent
// ground (the photo or the video frame lies under it).
class APP_EXPORT QALPdfAcousticLayer : public QWidget {
    Q_OBJECT
public:
    explicit QALPdfAcousticLayer(QALDataImageV1* record, QWidget* parent = nullptr);

    // The layers drawn into any painter; the one place to swap them for the
    // report pages' own overlay widgets.
    static void paintLayers(QPainter& painter, const QRectF& rect, const QALDataImageV1& record);
    // "GPS : 120.500°W, 30.250°N, 12.3m"; the sign goes into the letter, so
    // a tiny negative value never prints as "-0.000".
    static QString gpsText(double longitude, double latitude, double altitude);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPointer<QALDataImageV1> m_record;
};

// A picture drawn off screen at the widget's size: a chart of a record (the
// report's own chart renderers) or a form's capture.
class APP_EXPORT QALPdfChartPicture : public QWidget {
    Q_OBJECT
public:
    using Render = std::function<QImage(QSize)>;
    explicit QALPdfChartPicture(Render render, QWidget* parent = nullptr);
    void setRender(Render render)
    {
        m_render = std::move(render);
        m_cache = QImage();
    }

    static Render renderOf(QALCaptureKind kind, QALDataImageV1& record);
    static Render renderOf(QALCaptureKind kind, QALDataImageV0& record);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Render m_render;
    QImage m_cache;
};
