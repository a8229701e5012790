/*
 * Shows a record as a row of tools above its photo or video, with the energy picture, labels, zoom
 * label and GPS line laid over it. The sliders and the colour box change the record's fields and
 * ask the render queue for a new picture, while the card watches the fields whose texts the row
 * displays and rebuilds the row when they change. The layers are children of an overlay: the photo
 * widget itself, or a separate translucent widget given to the video player. Resizes of the card
 * or the overlay lay them out again.
 */
#include "pages/workpage/report/card/qal_acoustics_imager_card.h"

#include "utils/qal_enum.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/painter/qal_doa_render_queue.h"
#include "devices/imager/painter/qal_max_spl_widget.h"
#include "devices/imager/painter/qal_neo_image_widget.h"
#include "devices/imager/painter/qal_zoom_label_widget.h"
#include "pages/workpage/report/card/qal_report_card_logic.h"
#include "utils/button/qal_elevated_icon_button.h"
#include "utils/tooltip/qal_tooltip.h"
#include "utils/videoPlayer/qal_video_player.h"
#include "utils/widget/qal_select_box_icon.h"
#include "utils/widget/qal_slider_button.h"
#include "utils/widget/qal_slider_widget.h"
#include "utils/widget/qal_text.h"
#include "utils/picture/qal_picture_reader.h"
#include "utils/qal_tr.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

const QColor kToolBorder(0x4A, 0x55, 0x66);
const QColor kToolFace(0x02, 0x0D, 0x1F);

// Keeps the order of the values, so index i in a select box is the label of value i.
QStringList labelsOf(auto values)
{
    QStringList out;
    for (auto v : values)
        out << qalLabel(v);
    return out;
}

} // namespace

// ---- photo -----------------------------------------------------------------

QALAcousticPhotoWidget::QALAcousticPhotoWidget(const QString& photoPath, Observable<double>* scale, QWidget* parent)
    : QWidget(parent), m_scale(scale)
{
    // Whole: the card zooms into it. Under a page's budget, as the export,
    // and off the window's thread: the card paints without it till it comes.
    QALPictureReader::readLater(photoPath, {}, QALPictureBudget::page(), this,
                                [this](const QImage& photo, const QString& refusal) {
                                    m_photo = photo;
                                    // A reason is kept only when no photo came, so a message is
                                    // not drawn over a good picture.
                                    m_refusal = photo.isNull() ? refusal : QString();
                                    update();
                                });
    // Without a scale nothing is watched and paintEvent draws at 1.0.
    if (scale)
        m_watch = scale->watch([this](double) { update(); });
}

QALAcousticPhotoWidget::~QALAcousticPhotoWidget() = default;

// Covers the rectangle without distortion, then zooms around its centre. A 400x300 image in an
// 800x450 rectangle takes the larger of 2.0 and 1.5, becomes 800x600 and loses 75 px at the top
// and at the bottom before any zoom.
void QALAcousticPhotoWidget::paintCover(QPainter& p, const QRectF& rect, const QImage& image, double scale)
{
    // A null image has zero width and height, which the divisions below could not take.
    if (image.isNull() || rect.isEmpty())
        return;
    const double s = std::max(rect.width() / image.width(), rect.height() / image.height());
    QSizeF size(image.width() * s, image.height() * s);
    QRectF target(rect.center() - QPointF(size.width() / 2, size.height() / 2), size);
    p.save();
    // Set before the transform, so the clip keeps its size while the image is scaled.
    p.setClipRect(rect);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The three calls act on the image in reverse: centre to the origin, scale, and back. The
    // centre of the rectangle therefore stays put at any scale.
    p.translate(rect.center());
    p.scale(scale, scale);
    p.translate(-rect.center());
    p.drawImage(target, image);
    p.restore();
}

// An empty reason gives an empty text, which paintRefusal takes as nothing to draw.
QString QALAcousticPhotoWidget::refusalText(const QString& refusal)
{
    if (refusal.isEmpty())
        return {};
    return qalTr(QStringLiteral("照片无法读取")) + QStringLiteral(": ") + QALPictureReader::refusalInWords(refusal);
}

void QALAcousticPhotoWidget::paintRefusal(QPainter& p, const QRectF& rect, const QString& refusal)
{
    const QString text = refusalText(refusal);
    if (text.isEmpty() || rect.isEmpty())
        return;
    // Across the top, clear of the peak labels' usual place in the middle
    // and of the GPS line at the bottom.
    const QRectF band = rect.adjusted(12, 12, -12, 0);
    p.save();
    QFont font = p.font();
    font.setPixelSize(14);
    p.setFont(font);
    // Measured with the band and flags of the drawText below, so the dark backing fits the wrapped
    // text with 8 px to spare at the sides and 4 px above and below.
    const QRectF needed =
        p.boundingRect(band, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text).adjusted(-8, -4, 8, 4);
    p.fillRect(needed, QColor(0, 0, 0, 160));
    p.setPen(Qt::white);
    p.drawText(band, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
    p.restore();
}

void QALAcousticPhotoWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Visible until the photo arrives, and behind the message when it is refused.
    p.fillRect(rect(), QColor(0x20, 0x20, 0x20));
    paintCover(p, rect(), m_photo, m_scale ? m_scale->get() : 1.0);
    paintRefusal(p, rect(), m_refusal);
}

// ---- GPS line --------------------------------------------------------------

QALGpsLine::QALGpsLine(QALDataImageV1* record, QWidget* parent) : QWidget(parent), m_record(record)
{
    // Clicks pass through to the widgets underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const auto again = [this](const auto&) {
        place();
        update();
    };
    if (record) {
        m_watch.push_back(record->gpsValid.watch(again));
        m_watch.push_back(record->gpsLongitude.watch(again));
        m_watch.push_back(record->gpsLatitude.watch(again));
        m_watch.push_back(record->gpsAltitude.watch(again));
    }
    // The line is placed by hand, not by a layout, so it has to hear of its parent's resizes.
    if (parent)
        parent->installEventFilter(this);
    place();
}

QALGpsLine::~QALGpsLine() = default;

// Empty without a record or a valid position.
QString QALGpsLine::text() const
{
    if (!m_record || !m_record->gpsValid())
        return {};
    return qal_card::gpsText(m_record->gpsLongitude(), m_record->gpsLatitude(), m_record->gpsAltitude());
}

// Runs on each change of the position fields and on each resize of the parent, since both the
// visibility and the geometry may change.
void QALGpsLine::place()
{
    setVisible(m_record && m_record->gpsValid() && parentWidget());
    if (!parentWidget())
        return;
    const int h = 20;
    // In an 800x450 parent this gives x 8, y 450 - 48 - 20 = 382 and a width of 784. The lower
    // bound keeps the width from going negative in a parent narrower than 16 px.
    setGeometry(8, parentWidget()->height() - 48 - h, std::max(0, parentWidget()->width() - 16), h);
}

bool QALGpsLine::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void QALGpsLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QFont f;
    f.setPixelSize(14);
    p.setFont(f);
    // Shortened to the widget's width; the full text goes to the tooltip when something was cut.
    const QString t = QFontMetrics(f).elidedText(text(), Qt::ElideRight, width());
    qalSetElidedToolTip(this, text(), t != text());
    p.setPen(QColor(0, 0, 0, 0xB3));
    // Four translucent black copies, each half a pixel off along a diagonal, outline the white
    // text so that it reads on a bright picture.
    for (QPointF d : {QPointF(-0.5, -0.5), QPointF(0.5, -0.5), QPointF(-0.5, 0.5), QPointF(0.5, 0.5)})
        p.drawText(QRectF(rect()).translated(d), Qt::AlignLeft | Qt::AlignVCenter, t);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, t);
}

// ---- card ------------------------------------------------------------------

QALAcousticsImagerCard::QALAcousticsImagerCard(QALDataImageV1* record, double controlHeight, double rowHeight,
                                               QWidget* parent)
    : QWidget(parent), m_record(record), m_controlHeight(controlHeight), m_rowHeight(rowHeight)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Left empty here: resizeEvent fills it, since the tools are sized from the card's width.
    m_tools = new QWidget(this);
    buildPicture();
    if (record) {
        // The controls show their own values; the tool row is rebuilt for the
        // texts of the select boxes and the frequency button.
        // Queued: a select box's own callback may be what changed the field.
        const auto rebuild = [this](const auto&) {
            // With the card as context, a rebuild still queued when the card is destroyed is
            // dropped.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // The width has not changed, so without this reset buildTools would return at
                    // once.
                    m_toolsWidth = -1;
                    buildTools(width());
                },
                Qt::QueuedConnection);
        };
        m_watch.push_back(record->nephogramColor.watch(rebuild));
        m_watch.push_back(record->multiPoints.watch(rebuild));
        m_watch.push_back(record->multiPointsEnable.watch(rebuild));
        m_watch.push_back(record->frequencyDown.watch(rebuild));
        m_watch.push_back(record->frequencyUp.watch(rebuild));
    }
}

QALAcousticsImagerCard::~QALAcousticsImagerCard() = default;

// A photo 800 px wide needs 450 px plus the whole part of the row height.
int QALAcousticsImagerCard::heightForWidth(int w) const
{
    // A video's player places its control band below the 16:9 picture.
    return int(m_rowHeight) + (m_video ? m_video->heightForWidth(w) : int(std::round(w * 9.0 / 16.0)));
}

QSize QALAcousticsImagerCard::sizeHint() const { return QSize(800, heightForWidth(800)); }

// Steps of 0.0001 or less are dropped, so they do not set off the watchers of the play position,
// which may reload audio. From 0.5, a report of 0.50005 changes nothing and 0.501 is stored.
void QALAcousticsImagerCard::takeProgress(QALDataImageV1& record, double p)
{
    if (std::abs(record.playProgressValue() - p) > 0.0001)
        record.playProgressValue.set(std::clamp(p, 0.0, 1.0));
}

// Replaces the whole row when the width differs from that of the last build, since each tool's
// size is a share of it. Any other reason to rebuild must reset m_toolsWidth first, as the
// constructor's watchers do.
void QALAcousticsImagerCard::buildTools(int width)
{
    if (!m_record || width <= 0 || width == m_toolsWidth)
        return;
    m_toolsWidth = width;
    for (QWidget* old : m_tools->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        // Destroyed only when control is back in the event loop, so a tool that is still handling
        // an event does not vanish under its own call.
        old->deleteLater();
    }
    // A widget holds one layout at a time, so the old one must go before the new one is made.
    // Deleting it does not delete the tools; on the first build it is null, which delete accepts.
    delete m_tools->layout();
    auto* row = new QHBoxLayout(m_tools);
    row->setContentsMargins(0, 0, 0, 0);
    // At a width of 800 the gap is 4 px and each tool's share is 128 px; the stretch ahead of the
    // tools pushes them to the right.
    row->setSpacing(std::max(1, int(width * 0.005)));
    row->addStretch(1);
    const double w = width * 0.16;
    // The callbacks below keep this bare pointer, so the record must live as long as the tools do.
    QALDataImageV1* r = m_record;

    QALSliderButton::Options dyn;
    dyn.width = w;
    dyn.min = 0.5;
    dyn.max = 40;
    dyn.decimals = 1;
    dyn.icon = QStringLiteral("images/dynamic.png");
    // The slider is given the field itself, so its callback ignores the value and only asks for a
    // new picture.
    auto* dynamic = new QALSliderButton(&r->dynamicRange, [r](double) { QALDoaRenderQueue::instance().request(r); }, dyn);
    QALTooltip::attach(dynamic, QStringLiteral("动态范围"));

    const auto colours = qalEnumValues<QALScenarioNephogramColorType>();
    auto* palette = new QALSelectBoxIcon(
        w, kToolBorder, kToolFace, qalLabel(r->nephogramColor()), labelsOf(colours),
        [r](int i, const QString&) {
            // Setting the colour also queues a rebuild of the row, which replaces this very box
            // once its callback has returned.
            r->nephogramColor.set(qalEnumFromIndex(i, QALScenarioNephogramColorType::rainbow));
            QALDoaRenderQueue::instance().request(r);
        },
        QStringLiteral("images/nephogram_color.png"));
    QALTooltip::attach(palette, QStringLiteral("声像颜色"), qalLabel(r->nephogramColor()));

    auto* frequency = new QALElevatedIconButton(qal_card::frequencyText(r->frequencyDown(), r->frequencyUp()), [] {},
                                                kToolBorder, kToolFace, w, QStringLiteral("images/range.png"));
    frequency->setFixedHeight(40);
    // The band reads whole: the button grows past its share when it must.
    frequency->setFixedWidth(std::max(int(std::lround(w)), frequency->fittingWidth()));
    QALTooltip::attach(frequency, QStringLiteral("频率范围"));

    // The text depends on both the point choice and its enable flag, which is why the constructor
    // watches the two fields.
    auto* points = new QALSelectBoxIcon(
        w, kToolBorder, kToolFace, qal_card::pointsText(r->multiPoints(), r->multiPointsEnable()),
        labelsOf(qalEnumValues<QALScenarioMultiPointType>()),
        [r](int i, const QString&) { qal_card::applyPointChoice(*r, i); }, QStringLiteral("images/multi_point.png"));
    QALTooltip::attach(points, QStringLiteral("成像点数"),
                       qal_card::pointsText(r->multiPoints(), r->multiPointsEnable()));

    QALSliderButton::Options thr;
    thr.width = w;
    thr.min = -40;
    thr.max = 120;
    thr.decimals = 0;
    thr.icon = QStringLiteral("images/threshold.png");
    auto* threshold = new QALSliderButton(&r->threshold, [r](double) { QALDoaRenderQueue::instance().request(r); }, thr);
    QALTooltip::attach(threshold, QStringLiteral("成像阈值"));

    // A chip grows past its share when its longest item would be cut, in
    // whatever language is chosen.
    for (QALSelectBoxIcon* chip : {palette, points})
        qalRetranslated(chip, [chip, w] { chip->setFixedWidth(std::max(int(std::lround(w)), chip->fittingWidth())); });
    // The order of this list is the order in the row. The casts give its elements one common type,
    // without which the loop could not deduce the list.
    for (QWidget* tool : {static_cast<QWidget*>(dynamic), static_cast<QWidget*>(palette), static_cast<QWidget*>(frequency),
                          static_cast<QWidget*>(points), static_cast<QWidget*>(threshold)}) {
        // The frequency button keeps the 40 px set above.
        if (tool != frequency)
            tool->setFixedHeight(int(m_controlHeight));
        row->addWidget(tool, 0, Qt::AlignVCenter);
        // Shown with the old ones' hiding, not a turn of the loop later: the
        // row is never drawn empty.
        tool->show();
    }
}

// Called once, from the constructor. It settles which widget is the picture and which is the
// overlay; the layout code relies on the two being the same for a photo and different for a video.
void QALAcousticsImagerCard::buildPicture()
{
    QALDataImageV1* r = m_record;
    if (!r)
        return;
    // The layers: energy picture, labels and zoom label over photo or video.
    const auto makeOverlay = [this, r](QWidget* host) {
        m_energy = new QALNeoImageWidget(r, {}, {}, host);
        m_labels = new QALMaxSPLWidget(0, 0, r, host);
        m_zoom = new QALZoomLabelWidget(r, host);
    };
    if (r->dataFileType == QALDataFileType::video) {
        QALVideoPlayerCard::Params params;
        // A fileName of "a1" leads to "a1_ccd.mp4" in the data directory; the sound comes from a
        // file of its own.
        params.videoPath = QALBaseData::joinPath(r->dataDir, r->fileName + QStringLiteral("_ccd.mp4"));
        params.audioPath = r->newWavFullName();
        params.startProgress = r->playProgressValue();
        params.startFrame = 0;
        params.videoScale = &r->zoomVal;
        params.record = r;
        // Lets a progress report that arrives after the record's destruction be ignored.
        QPointer<QALDataImageV1> weak(r);
        params.onProgress = [weak](double p, int) {
            if (weak)
                takeProgress(*weak, p);
        };
        m_overlay = new QWidget;
        m_overlay->setAttribute(Qt::WA_TranslucentBackground);
        // The layers are put on the overlay before the player receives it through its parameters.
        makeOverlay(m_overlay);
        // This overlay can be resized apart from the card, so the layers follow it through
        // eventFilter.
        m_overlay->installEventFilter(this);
        params.overlay = m_overlay;
        m_video = new QALVideoPlayerCard(params, this);
        m_picture = m_video;
    } else {
        m_picture = new QALAcousticPhotoWidget(r->getCameraPhoto(), &r->zoomVal, this);
        m_overlay = m_picture;
        makeOverlay(m_picture);
    }
    m_gps = new QALGpsLine(r, m_overlay);
    // The GPS line was made last and so lies above its siblings; this puts the zoom label back on
    // top.
    m_zoom->raise();
}

// Spreads the energy picture and the labels over the whole overlay. The GPS line is left out
// because it follows the overlay through its own event filter.
void QALAcousticsImagerCard::layoutPicture()
{
    // There is no overlay when the card was made without a record.
    if (!m_overlay)
        return;
    const QSize size = m_overlay->size();
    m_energy->setGeometry(QRect(QPoint(0, 0), size));
    m_labels->setGeometry(QRect(QPoint(0, 0), size));
    m_zoom->place();
}

void QALAcousticsImagerCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_tools->setGeometry(0, 0, width(), int(m_rowHeight));
    buildTools(width());
    // The picture takes what the tool row leaves, or no height at all when the card is lower than
    // the row.
    if (m_picture)
        m_picture->setGeometry(0, int(m_rowHeight), width(), std::max(0, height() - int(m_rowHeight)));
    // A photo is its own overlay and the card puts no filter on it, so its layers are laid out
    // here, after the new geometry is set. A video's overlay reports its resizes to eventFilter
    // instead.
    if (m_overlay == m_picture)
        layoutPicture();
}

bool QALAcousticsImagerCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_overlay && event->type() == QEvent::Resize)
        layoutPicture();
    // The resize is only observed and still reaches the overlay.
    return QWidget::eventFilter(watched, event);
}
