/*
 * Paints a record's energy picture over a layer, enlarged or reduced about the layer's centre. New
 * pictures and zoom changes ask for a repaint, and paintEvent() passes the widget's rectangle to
 * the static paintLayer(), which needs no widget.
 */
#include "devices/imager/painter/qal_neo_image_widget.h"

#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/painter/qal_acoustic_overlay_model.h"

#include <QPainter>

QALNeoImageWidget::QALNeoImageWidget(QALDataImageV1* record, std::optional<double> width,
                                     std::optional<double> height, QWidget* parent)
    : QWidget(parent), m_record(record)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A width or a height given alone is ignored.
    if (width && height)
        setFixedSize(int(*width), int(*height));
    if (record) {
        m_watch.push_back(record->doaImage.watch([this](const QImage&) { update(); }));
        m_watch.push_back(record->zoomVal.watch([this](double) { update(); }));
    }
}

QALNeoImageWidget::~QALNeoImageWidget() = default;

void QALNeoImageWidget::paintLayer(QPainter& p, const QRectF& rect, const QALDataImageV1& record)
{
    const QImage& image = record.doaImage();
    if (image.isNull())
        return;
    const double s = qal_overlay::displayScale(record.zoomVal());
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // At s = 1.5 a layer 200 wide is drawn from -50 to 250. paintLayer() does not clip this
    // overflow; paintEvent() does.
    p.translate(rect.center());
    p.scale(s, s);
    p.translate(-rect.center());
    p.drawImage(rect, image);
    p.restore();
}

void QALNeoImageWidget::paintEvent(QPaintEvent*)
{
    if (!m_record)
        return;
    QPainter p(this);
    p.setClipRect(rect());
    paintLayer(p, rect(), *m_record);
}
