/*
 * Paints the parts a capture is put together from: camera photo, acoustic layers and chart
 * pictures. The photo arrives later through the picture reader, and settled tells its owner. The
 * acoustic layer reads the record afresh at each paint, so a capture shows the record as it is
 * then. A chart picture keeps its image until its size changes or its render function is replaced.
 */
#include "pdf/capture/qal_pdf_capture_views.h"

#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "charts/qal_chart_export.h"
#include "devices/imager/painter/qal_max_spl_widget.h"
#include "utils/picture/qal_picture_reader.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kRadius = 8.0;

QPainterPath roundedClip(const QRectF& r)
{
    QPainterPath path;
    path.addRoundedRect(r, kRadius, kRadius);
    return path;
}

} // namespace

// ---- photo ----------------------------------------------------------------------------------

QALPdfPhotoView::QALPdfPhotoView(const QString& path, QWidget* parent) : QWidget(parent)
{
    // Under a page's budget, as the report's cards show it on screen.
    QALPictureReader::readLater(
        path, {}, QALPictureBudget::page(), this,
        [this](const QImage& image, const QString&) {
            // Both fields are set before settled goes out, so a slot asking isReady or isSettled
            // sees the new state. A null image gives settled(false).
            m_image = image;
            m_settled = true;
            update();
            emit settled(isReady());
        });
}

void QALPdfPhotoView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setClipPath(roundedClip(rect()));
    if (m_image.isNull())
        p.fillRect(rect(), QColor(0xF0, 0xF0, 0xF0));
    else
        p.drawImage(QRectF(rect()), m_image);
}

// ---- acoustic layers -----------------------------------------------------------------------

QALPdfAcousticLayer::QALPdfAcousticLayer(QALDataImageV1* record, QWidget* parent) :
    QWidget(parent), m_record(record)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

QString QALPdfAcousticLayer::gpsText(double longitude, double latitude, double altitude)
{
    // The letter carries the sign, so -120.5 gives 120.500°W and -0.0001 gives 0.000°W.
    auto part = [](double v, char pos, char neg) {
        return QString::number(std::fabs(v), 'f', 3) + QChar(0x00B0) + QLatin1Char(v >= 0 ? pos : neg);
    };
    QString alt = QString::number(altitude, 'f', 1);
    // Altitude has no letter to take its sign: -0.04 rounds to -0.0 and is printed as 0.0, while
    // -0.06 still prints as -0.1.
    if (alt == QLatin1String("-0.0"))
        alt = QStringLiteral("0.0");
    return QStringLiteral("GPS : ") + part(longitude, 'E', 'W') + QStringLiteral(", ") + part(latitude, 'N', 'S') +
           QStringLiteral(", ") + alt + QStringLiteral("m");
}

void QALPdfAcousticLayer::paintLayers(QPainter& p, const QRectF& rect, const QALDataImageV1& r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // 1. the energy picture
    const QImage& energy = r.doaImage();
    if (!energy.isNull())
        p.drawImage(rect, energy);
    // 2. the screen's own peak labels and focus circle, scaled by 0.96 about
    // the centre: the document labels exactly the peaks the card does
    p.save();
    // In a rect from 0 to 100 the left edge lands at 50 - 50 * 0.96 = 2. The inner save and
    // restore keep this scale off the GPS line.
    p.translate(rect.center());
    p.scale(0.96, 0.96);
    p.translate(-rect.center());
    QALMaxSPLWidget::paintLayer(p, rect, r);
    p.restore();
    // 3. the GPS line, outlined by four shadows so it reads on any picture
    if (r.gpsValid()) {
        QFont font = p.font();
        font.setPixelSize(14);
        font.setWeight(QFont::Normal);
        p.setFont(font);
        const QFontMetricsF fm(font);
        const QString text = fm.elidedText(gpsText(r.gpsLongitude(), r.gpsLatitude(), r.gpsAltitude()),
                                           Qt::ElideRight, rect.width() - 16);
        const QPointF at(rect.left() + 8, rect.bottom() - 48 + fm.ascent());
        p.setPen(QColor(0, 0, 0, 178));
        for (const QPointF d : {QPointF(-0.5, -0.5), QPointF(0.5, -0.5), QPointF(-0.5, 0.5), QPointF(0.5, 0.5)})
            p.drawText(at + d, text);
        p.setPen(Qt::white);
        p.drawText(at, text);
    }
    p.restore();
}

void QALPdfAcousticLayer::paintEvent(QPaintEvent*)
{
    if (!m_record)
        return;
    QPainter p(this);
    paintLayers(p, QRectF(rect()), *m_record);
}

// ---- charts --------------------------------------------------------------------------------

QALPdfChartPicture::QALPdfChartPicture(Render render, QWidget* parent) : QWidget(parent), m_render(std::move(render))
{
}

void QALPdfChartPicture::paintEvent(QPaintEvent*)
{
    // The function has to answer with an image of exactly the asked size in pixels; otherwise the
    // sizes keep differing and it runs again at each paint.
    if (m_cache.size() != size() && m_render)
        m_cache = m_render(size());
    QPainter p(this);
    if (!m_cache.isNull())
        p.drawImage(QPoint(0, 0), m_cache);
}

namespace {

template <class Record>
QALPdfChartPicture::Render renderFor(QALCaptureKind kind, Record& record)
{
    // The functions keep a bare pointer, so the record must outlive whatever holds them. A kind
    // without a chart gives an empty function, which paintEvent checks for before calling.
    Record* r = &record;
    switch (kind) {
    case QALCaptureKind::waveForm: return [r](QSize s) { return qalRenderWaveformChart(*r, s); };
    case QALCaptureKind::spectrogram: return [r](QSize s) { return qalRenderSpectrogramChart(*r, s); };
    case QALCaptureKind::fft: return [r](QSize s) { return qalRenderFFTChart(*r, s); };
    case QALCaptureKind::prpd: return [r](QSize s) { return qalRenderPRPDChart(*r, s); };
    default: return {};
    }
}

} // namespace

QALPdfChartPicture::Render QALPdfChartPicture::renderOf(QALCaptureKind kind, QALDataImageV1& record)
{
    return renderFor(kind, record);
}

QALPdfChartPicture::Render QALPdfChartPicture::renderOf(QALCaptureKind kind, QALDataImageV0& record)
{
    return renderFor(kind, record);
}
