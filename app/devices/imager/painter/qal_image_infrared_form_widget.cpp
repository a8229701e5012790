/*
 * Draws an infrared picture turned by a quarter, with its spots, areas and temperature labels, and
 * lets the mouse and the Delete key edit them. Form x runs along the camera's height and form y
 * along its width, so conversions swap the two. Painting and capture share paintContent, which
 * gets its marks from overlay. Hovering stores the cursor type of the selected mark, and a later
 * drag uses it to decide what moves. Edits go straight into the shared record and set m_changed;
 * scheduleChanged turns that flag into a delayed call of the owner's callback.
 */
#include "devices/imager/painter/qal_image_infrared_form_widget.h"

#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/painter/qal_infrared_label_layout.h"
#include "devices/imager/painter/qal_infrared_overlay.h"
#include "utils/qal_tr.h"
#include "utils/picture/qal_picture_reader.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// The photo is decoded to cover this square at most: larger than any form.
constexpr int kPhotoSide = 2048;

// Returns the first selected mark, or a null pointer when none is selected, so callers test the
// result before use. They ask the spots first and the areas second, so a selected spot wins over a
// selected area.
template <typename List>
auto firstSelected(const List& list)
{
    const auto it = std::find_if(list.begin(), list.end(), [](const auto& m) { return m->isSelected(); });
    return it == list.end() ? typename List::value_type{} : *it;
}

} // namespace

QALImageInfraredFormWidget::QALImageInfraredFormWidget(const QString& photoPath, QALDataImageV1* record,
                                                       std::function<void()> onChanged, QWidget* parent)
    : QWidget(parent), m_photoPath(photoPath), m_record(record), m_onChanged(std::move(onChanged))
{
    // Keyboard focus only on a click: showing the page must not steal it.
    setFocusPolicy(Qt::ClickFocus);
    // Without tracking, move events come only while a button is held, and the hover read-out and
    // cursor shape would stand still.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (!photoPath.isEmpty()) {
        // An outside picture: decoded on the pictures' pool, no larger than a
        // form is ever drawn, and turned here once it has come.
        m_photoPending = true;
        QALPictureReader::readLater(photoPath, QSize(kPhotoSide, kPhotoSide), QALPictureBudget::page(), this,
                                    [this](const QImage& photo, const QString&) {
                                        // Pending and refused are kept apart, so paintContent
                                        // writes its missing-picture text only once the read has
                                        // failed, not while it is still under way.
                                        m_photoPending = false;
                                        m_photoRefused = photo.isNull();
                                        if (!photo.isNull())
                                            m_photo = photo.transformed(QTransform().rotate(90),
                                                                        Qt::SmoothTransformation);
                                        update();
                                        // The form's look changed: its capture is made again.
                                        m_changed = true;
                                        scheduleChanged();
                                        emit photoSettled();
                                    });
    }
    // A null record is allowed: the photo is still loaded, but nothing is watched and the form
    // paints its no-data text.
    if (!record)
        return;
    auto& ir = record->infraredData;
    auto repaint = [this](const auto&) { update(); };
    // The pixels of an estimated frame follow the frame: the read-out changes.
    ir.estimating.watch(this, repaint);
    ir.spList.watch(this, repaint);
    ir.areaList.watch(this, repaint);
    ir.showGlobalMaxMin.watch(this, repaint);
    ir.cursorMode.watch(this, repaint);
    // The camera size sets the form's proportions, so the layout must ask for the height again; a
    // repaint alone would keep the old shape.
    record->uvcCameraWidth.watch(this, [this](int) { updateGeometry(); update(); });
    record->uvcCameraHeight.watch(this, [this](int) { updateGeometry(); update(); });
    record->uvcTempeRangeMin.watch(this, repaint);
    record->uvcTempeRangeMax.watch(this, repaint);
}

QALImageInfraredFormWidget::~QALImageInfraredFormWidget() = default;

// With a 256 x 192 camera a width of 576 gives 576 * 256 / 192 = 768. Without a usable camera size
// the form is square.
int QALImageInfraredFormWidget::heightForWidth(int w) const
{
    if (!m_record || m_record->uvcCameraHeight() <= 0 || m_record->uvcCameraWidth() <= 0)
        return w;
    return qRound(w * double(m_record->uvcCameraWidth()) / m_record->uvcCameraHeight());
}

QSize QALImageInfraredFormWidget::sizeHint() const { return {576, heightForWidth(576)}; }

// Unlike heightForWidth this is not rounded, and it gives 0 without a camera height, which
// convertInfraredCorY takes as its sign to return 0.
double QALImageInfraredFormWidget::formHeight() const
{
    if (!m_record || m_record->uvcCameraHeight() <= 0)
        return 0.0;
    return width() * double(m_record->uvcCameraWidth()) / m_record->uvcCameraHeight();
}

// Maps form pixels to frame units along the camera's height: with a form width of 576 and a camera
// height of 192, px 288 becomes 96. The result is not limited to the frame.
double QALImageInfraredFormWidget::convertInfraredCorX(double px) const
{
    const double w = formWidth();
    return (w > 0 && m_record) ? px / w * m_record->uvcCameraHeight() : 0.0;
}

double QALImageInfraredFormWidget::convertInfraredCorY(double py) const
{
    const double h = formHeight();
    return (h > 0 && m_record) ? py / h * m_record->uvcCameraWidth() : 0.0;
}

// Limits each edge by itself without reordering them, so a rectangle drawn backwards stays
// backwards. The limits must be in the rectangle's own units: form pixels while drawing, frame
// units while dragging an area.
QALInfraredRect QALImageInfraredFormWidget::trimInfraredRect(QALInfraredRect r, double maxX, double maxY)
{
    auto clamp = [](double v, double hi) { return v < 0 ? 0.0 : (v > hi ? hi : v); };
    return {clamp(r.left, maxX), clamp(r.top, maxY), clamp(r.right, maxX), clamp(r.bottom, maxY)};
}

QString QALImageInfraredFormWidget::readoutText() const
{
    if (!m_record)
        return {};
    const double t = m_record->infraredData.findTemperature(static_cast<int>(convertInfraredCorX(m_mouse.x())),
                                                            static_cast<int>(convertInfraredCorY(m_mouse.y())));
    return limitTempShow(t, m_record->uvcTempeRangeMin(), m_record->uvcTempeRangeMax());
}

void QALImageInfraredFormWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintContent(painter);
    if (!m_record || m_record->uvcCameraWidth() <= 0 || m_record->uvcCameraHeight() <= 0 || !marksShown())
        return;
    const double w = formWidth(), h = formHeight();
    // Hover read-out and the rectangle being drawn belong to the screen only.
    const QString text = readoutText();
    if (!text.isEmpty() && rect().contains(m_mouse.toPoint())) {
        QFont f;
        f.setPixelSize(14);
        f.setWeight(QFont::Normal);
        painter.setFont(f);
        painter.setPen(Qt::white);
        // The text goes to the side with more room: with w = 576, a mouse at 100 puts it at 116
        // and one at 300 puts it at 250.
        const double x = m_mouse.x() + (m_mouse.x() >= w / 2 ? -50 : 16);
        const double y = m_mouse.y() + (m_mouse.y() >= h / 2 ? -16 : 16);
        painter.drawText(QRectF(x, y, 200, 20), Qt::AlignLeft | Qt::AlignTop, text);
    }
    QALMoveAreaPainter(m_drawRect).paint(painter);
}

// The marks of one paint, built anew on each call of overlay. The placed boxes in labels keep the
// order they were handed in: spots, then each area's name followed by its temperature boxes, then
// the two global extremes.
struct QALImageInfraredFormWidget::Overlay {
    std::vector<QALPointWidget> spots;
    std::vector<QALAreaWidget> areas;
    std::optional<QALAreaPainter> global;
    QVector<QRectF> labels;
};

// Builds the marks for the current form size, has all their labels placed together and hands the
// boxes back. It is empty without a usable camera size or when marks are hidden.
QALImageInfraredFormWidget::Overlay QALImageInfraredFormWidget::overlay() const
{
    Overlay o;
    if (!m_record || m_record->uvcCameraWidth() <= 0 || m_record->uvcCameraHeight() <= 0 || !marksShown())
        return o;
    const double w = formWidth(), h = formHeight();
    const double W = m_record->uvcCameraWidth(), H = m_record->uvcCameraHeight();
    const int rmin = m_record->uvcTempeRangeMin(), rmax = m_record->uvcTempeRangeMax();
    auto& ir = m_record->infraredData;
    for (const auto& sp : ir.spList())
        o.spots.emplace_back(*sp, w, h, W, H, rmin, rmax, temperaturesShown());
    for (const auto& area : ir.areaList()) {
        // Must come before the labels are gathered: the dx and dy read further down belong to
        // these points at the current form size.
        calLocation(area->minPoint, w, h, W, H);
        calLocation(area->maxPoint, w, h, W, H);
        o.areas.emplace_back(*area, w, h, W, H, rmin, rmax, temperaturesShown());
    }
    if (ir.showGlobalMaxMin() && ir.hasTemperatures() && globalShown()) {
        ir.calculateMaxMinArea();
        if (ir.globalArea) {
            calLocation(ir.globalArea->minPoint, w, h, W, H);
            calLocation(ir.globalArea->maxPoint, w, h, W, H);
            o.global.emplace(*ir.globalArea, QRectF(0, 0, w, h), QRectF(), true, true, rmin, rmax);
        }
    }

    // All labels by one layout, spots first (their side is the user's
    // choice), then the areas' names and temperatures, then the extremes.
    QVector<QALInfraredLabelLayout::Label> labels;
    // The order of these entries must match the hand-back at the end, which walks the results by a
    // running index. With two spots and one area with two temperatures, 0 and 1 are the spots, 2
    // the name, 3 and 4 the maximum and minimum, and 5 and 6 the global extremes.
    for (const QALPointWidget& s : o.spots)
        labels.push_back({s.labelBox(), s.spotPosition()});
    for (std::size_t i = 0; i < o.areas.size(); ++i) {
        const QALAreaWidget& a = o.areas[i];
        const QRectF r = a.displayRect();
        labels.push_back({a.nameBox(), QPointF(r.center().x(), r.top())});
        // The maximum's box, then the minimum's, each beside its cross.
        const QVector<QRectF> boxes = a.temperatureBoxes();
        const auto& area = ir.areaList()[i];
        for (int k = 0; k < boxes.size(); ++k) {
            const TemperaturePoint& p = k == 0 ? area->maxPoint : area->minPoint;
            labels.push_back({boxes[k], QPointF(p.dx + 2, p.dy + 2), true});
        }
    }
    if (o.global) {
        for (const TemperaturePoint* p : {&ir.globalArea->maxPoint, &ir.globalArea->minPoint})
            labels.push_back({o.global->temperatureBox(*p), o.global->crossPosition(*p), true});
    }
    // The marks the labels keep off: crosses (a spot's is smaller) and the
    // frame lines of the areas.
    QVector<QRectF> marks, lines;
    // The second argument is half the side of the square to keep free: 10 makes a 20 x 20 square
    // round the point.
    const auto cross = [&marks](QPointF c, double half) { marks << QRectF(c - QPointF(half, half), c + QPointF(half, half)); };
    for (const QALPointWidget& s : o.spots)
        cross(s.spotPosition(), 10);
    for (const QALAreaWidget& a : o.areas) {
        const QRectF r = a.displayRect();
        // Four strips, each 2 pixels wide and centred on a frame line, so the inside of an area is
        // not itself marked as taken.
        lines << QRectF(r.left() - 1, r.top() - 1, r.width() + 2, 2) << QRectF(r.left() - 1, r.bottom() - 1, r.width() + 2, 2)
              << QRectF(r.left() - 1, r.top() - 1, 2, r.height() + 2) << QRectF(r.right() - 1, r.top() - 1, 2, r.height() + 2);
    }
    if (temperaturesShown())
        for (const auto& area : ir.areaList())
            for (const TemperaturePoint* p : {&area->maxPoint, &area->minPoint})
                cross(QPointF(p->dx + 2, p->dy + 2), 13);
    if (o.global)
        for (const TemperaturePoint* p : {&ir.globalArea->maxPoint, &ir.globalArea->minPoint})
            cross(o.global->crossPosition(*p), 13);
    o.labels = QALInfraredLabelLayout::place(labels, QRectF(0, 0, w, h), marks, lines);

    int k = 0;
    // Same order as the labels were pushed in; a label added on one side only would shift the
    // boxes of the marks after it.
    for (QALPointWidget& s : o.spots)
        s.placeLabelBox(o.labels[k++]);
    for (QALAreaWidget& a : o.areas) {
        const QRectF name = o.labels[k++];
        const int n = a.temperatureBoxes().size();
        a.placeLabels(name, o.labels.mid(k, n));
        k += n;
    }
    if (o.global)
        o.global->placeTemperatureBoxes(o.labels[k], o.labels[k + 1]);
    return o;
}

QVector<QRectF> QALImageInfraredFormWidget::labelRects() const { return overlay().labels; }

void QALImageInfraredFormWidget::paintContent(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = formWidth(), h = formHeight();
    if (!m_record || m_record->uvcCameraWidth() <= 0 || m_record->uvcCameraHeight() <= 0) {
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, qalTr(QStringLiteral("无红外数据")));
        return;
    }
    const QRectF box(0, 0, w, h);
    QPainterPath clip;
    clip.addRoundedRect(box, 8, 8);
    painter.save();
    painter.setClipPath(clip);
    const QImage picture = turnedPicture();
    if (!picture.isNull()) {
        // The stretched picture stays centred: with w = 576 and a stretch of 1.25 it is 720 wide
        // and starts at -72, and the clip cuts off both sides.
        const double sw = w * pictureStretch();
        painter.drawImage(QRectF((w - sw) / 2, 0, sw, h), picture);
    } else {
        painter.fillRect(box, QColor(0x20, 0x20, 0x20));
        if (m_photoRefused) {
            painter.setPen(QColor(0x99, 0x99, 0x99));
            painter.drawText(box, Qt::AlignCenter, qalTr(QStringLiteral("图片缺失")));
        }
    }
    // Lifts the rounded clip before the marks are drawn, so labels and crosses near a corner are
    // not cut by it.
    painter.restore();

    const Overlay o = overlay();
    for (const QALPointWidget& s : o.spots)
        s.paint(painter);
    for (const QALAreaWidget& a : o.areas)
        a.paint(painter);
    if (o.global)
        o.global->paint(painter);
}

QImage QALImageInfraredFormWidget::capture() const
{
    const QSize size(width(), qMax(1, qRound(formHeight())));
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintContent(painter);
    return image;
}

void QALImageInfraredFormWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
    scheduleSettle();
}

void QALImageInfraredFormWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    scheduleSettle();
}

// Puts the check off until control is back in the event loop and folds a burst of resize and show
// events into one check.
void QALImageInfraredFormWidget::scheduleSettle()
{
    if (m_settlePending)
        return;
    m_settlePending = true;
    QTimer::singleShot(0, this, [this] {
        m_settlePending = false;
        if (isVisible())
            settleLabelSides();
    });
}

// Gives a spot back to automatic placement when its chosen label side is not the one it gets at
// the current form size. The choice is overwritten in the record, so it does not return when the
// form grows again.
void QALImageInfraredFormWidget::settleLabelSides()
{
    if (!m_record || m_record->uvcCameraWidth() <= 0 || m_record->uvcCameraHeight() <= 0)
        return;
    const double w = formWidth(), h = formHeight();
    const double W = m_record->uvcCameraWidth(), H = m_record->uvcCameraHeight();
    auto& ir = m_record->infraredData;
    bool reset = false;
    for (const auto& sp : ir.spList()) {
        const QALSpUserPosition chosen = sp->userPosition();
        if (chosen == QALSpUserPosition::auto_)
            continue;
        if (QALPointWidget(*sp, w, h, W, H, 0, 0, false).position() != chosen) {
            sp->userPosition.set(QALSpUserPosition::auto_);
            reset = true;
        }
    }
    if (!reset)
        return;
    ir.spList.refresh();
    m_changed = true;
    update();
    scheduleChanged();
}

void QALImageInfraredFormWidget::mousePressEvent(QMouseEvent* event)
{
    const QPointF pos = event->localPos();
    m_lastDrag = pos;
    m_dragging = event->button() == Qt::LeftButton;
    if (!m_record || !m_dragging)
        return;
    if (tapArrow(pos)) {
        // The tap is used up: the release that follows returns early and so neither selects nor
        // adds a mark.
        m_dragging = false;
        return;
    }
    if (m_record->infraredData.cursorMode() == 2) {
        const auto r = trimInfraredRect({pos.x(), pos.y(), pos.x(), pos.y()}, formWidth(), formHeight());
        m_drawRect = r.toRectF();
        update();
    }
}

void QALImageInfraredFormWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->localPos();
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        hover(pos);
        return;
    }
    if (m_record && m_record->infraredData.cursorMode() == 2) {
        // The press point stays as left and top while right and bottom follow the mouse, so
        // drawing up or left gives a negative height or width.
        const auto r = trimInfraredRect({m_drawRect.left(), m_drawRect.top(), pos.x(), pos.y()}, formWidth(),
                                        formHeight());
        m_drawRect = QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom));
    }
    m_mouse = pos;
    const QPointF step = pos - m_lastDrag;
    m_lastDrag = pos;
    onPanUpdate(step);
}

// Updates the selected mark's cursor type for the point under the mouse, in frame units.
// Left-button drags do not come through here, so the type found before the press holds and a
// dragged edge does not turn into another midway.
void QALImageInfraredFormWidget::hover(const QPointF& pos)
{
    m_mouse = pos;
    if (m_record) {
        auto& ir = m_record->infraredData;
        const QPointF p(convertInfraredCorX(pos.x()), convertInfraredCorY(pos.y()));
        if (const auto sp = firstSelected(ir.spList()))
            sp->calCursorType(p);
        else if (const auto area = firstSelected(ir.areaList()))
            area->calCursorType(p);
    }
    updateCursor();
    update();
}

void QALImageInfraredFormWidget::updateCursor()
{
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (m_record) {
        auto& ir = m_record->infraredData;
        if (const auto sp = firstSelected(ir.spList()))
            shape = qalCursorShape(sp->cursorType());
        else if (const auto area = firstSelected(ir.areaList()))
            shape = qalCursorShape(area->cursorType());
    }
    setCursor(shape);
}

// Moves the selected spot, or moves or resizes the selected area, by one mouse step in form
// pixels. Changes are only marked here; the release hands them on, so the owner is not called for
// each step.
void QALImageInfraredFormWidget::onPanUpdate(const QPointF& step)
{
    if (!m_record || formWidth() <= 0 || formHeight() <= 0) {
        update();
        return;
    }
    auto& ir = m_record->infraredData;
    const double W = m_record->uvcCameraWidth(), H = m_record->uvcCameraHeight();
    // With a 256 x 192 camera in a 576 x 768 form, a step of 30 pixels is 10 frame units on either
    // axis.
    const double c = step.x() / formWidth() * H, d = step.y() / formHeight() * W;
    if (const auto sp = firstSelected(ir.spList()); sp && sp->cursorType() == QALSpCursorType::inner) {
        sp->x = std::clamp(sp->x + c, 0.0, H - 1);
        sp->y = std::clamp(sp->y + d, 0.0, W - 1);
        const double t = ir.findTemperature(static_cast<int>(sp->x), static_cast<int>(sp->y));
        sp->temperature.set(std::isfinite(t) ? QString::number(t, 'f', 1) : QString());
        ir.spList.refresh();
        m_changed = true;
        update();
        return;
    }
    if (const auto area = firstSelected(ir.areaList())) {
        QALInfraredRect r = area->rect;
        // A single edge is tested against the unmoved opposite edge, so a step that would turn the
        // area inside out is ignored rather than shortened.
        const double L = r.left + c, R = r.right + c, T = r.top + d, B = r.bottom + d;
        // Edges are tested in frame units, the units they are stored in.
        const bool okL = L < r.right && L >= 0 && L <= H;
        const bool okR = R > r.left && R >= 0 && R <= H;
        const bool okT = T < r.bottom && T >= 0 && T <= W;
        const bool okB = B > r.top && B >= 0 && B <= W;
        switch (area->cursorType()) {
        case QALAreaCursorType::left:
            if (okL) r.left = L;
            break;
        case QALAreaCursorType::right:
            if (okR) r.right = R;
            break;
        case QALAreaCursorType::top:
            if (okT) r.top = T;
            break;
        case QALAreaCursorType::bottom:
            if (okB) r.bottom = B;
            break;
        case QALAreaCursorType::topLeft:
            if (okL && okT) { r.left = L; r.top = T; }
            break;
        case QALAreaCursorType::bottomRight:
            if (okR && okB) { r.right = R; r.bottom = B; }
            break;
        case QALAreaCursorType::topRight:
            if (okR && okT) { r.right = R; r.top = T; }
            break;
        case QALAreaCursorType::bottomLeft:
            if (okL && okB) { r.left = L; r.bottom = B; }
            break;
        case QALAreaCursorType::inner:
            // Moves as a whole or not at all, so the area keeps its size at the border: with H =
            // 192, a right edge at 190 and a step of 5 would reach 195, so the step is dropped.
            if (L < R && L >= 0 && L <= H && R >= 0 && R <= H && T < B && T >= 0 && T <= W && B >= 0 && B <= W)
                r = {L, T, R, B};
            break;
        case QALAreaCursorType::basic:
            break;
        }
        // Moved edges have already passed the range tests; this pulls in edges that were stored
        // outside the frame before, and that counts as a change too.
        r = trimInfraredRect(r, H, W);
        if (!(r == area->rect)) {
            area->rect = r;
            m_changed = true;
            ir.areaList.refresh();
        }
        const auto found = ir.findRectTemperature(static_cast<int>(r.left), static_cast<int>(r.top),
                                                  static_cast<int>(r.right), static_cast<int>(r.bottom));
        if (found.found) {
            area->minPoint = found.minPoint;
            area->maxPoint = found.maxPoint;
        }
    }
    update();
}

// Ends a press by what the cursor mode asks for: 1 adds a spot, 2 adds the drawn area, and the
// default case tries a selection. Adding sets the mode back to 0, while a failed attempt leaves
// it, so the next press can try again.
void QALImageInfraredFormWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging || event->button() != Qt::LeftButton || !m_record) {
        m_dragging = false;
        return;
    }
    m_dragging = false;
    auto& ir = m_record->infraredData;
    const QPointF pos = event->localPos();
    const double x = convertInfraredCorX(pos.x()), y = convertInfraredCorY(pos.y());
    switch (ir.cursorMode()) {
    case 1: {
        const double t = ir.findTemperature(static_cast<int>(x), static_cast<int>(y));
        if (std::isfinite(t)) {
            ir.addNewPoint(x, y, t, m_record->uvcEmissivity());
            ir.cursorMode.set(0);
            m_changed = true;
        }
        break;
    }
    case 2: {
        const QALInfraredRect r{convertInfraredCorX(m_drawRect.left()), convertInfraredCorY(m_drawRect.top()),
                                convertInfraredCorX(m_drawRect.right()), convertInfraredCorY(m_drawRect.bottom())};
        const auto found = ir.findRectTemperature(static_cast<int>(r.left), static_cast<int>(r.top),
                                                  static_cast<int>(r.right), static_cast<int>(r.bottom));
        if (found.found && m_drawRect.width() > 0 && m_drawRect.height() > 0) {
            ir.addNewArea(r, found);
            ir.cursorMode.set(0);
            m_drawRect = QRectF();
            m_changed = true;
        }
        break;
    }
    default:
        if (ir.checkSelected(x, y)) {
            m_changed = true;
            updateCursor();
        }
        break;
    }
    // A spot dragged to an edge may have left no room on its chosen side.
    settleLabelSides();
    update();
    // Also hands on the changes that onPanUpdate marked during the drag; when nothing changed, no
    // call is scheduled.
    scheduleChanged();
}

// Returns true when the press hit a side arrow of a selected spot, which tells mousePressEvent to
// go no further. Arrows answer only in cursor mode 0, so they do not get in the way of placing a
// spot or drawing an area.
bool QALImageInfraredFormWidget::tapArrow(const QPointF& pos)
{
    if (!m_record || m_record->infraredData.cursorMode() != 0)
        return false;
    auto& ir = m_record->infraredData;
    // The arrows lie where the label is drawn.
    const Overlay o = overlay();
    for (std::size_t i = 0; i < o.spots.size() && i < ir.spList().size(); ++i) {
        const auto& sp = ir.spList()[i];
        if (!sp->isSelected())
            continue;
        const auto arrows = o.spots[i].arrowRects();
        for (auto it = arrows.constBegin(); it != arrows.constEnd(); ++it) {
            if (!it.value().contains(pos))
                continue;
            // Changed after the tap's own handling has finished.
            std::weak_ptr<QALDataInfraredSp> weak = sp;
            const QALSpUserPosition side = it.key();
            QPointer<QALImageInfraredFormWidget> self(this);
            QTimer::singleShot(0, this, [weak, side, self] {
                // The spot may be deleted or the form destroyed before the timer fires, so both
                // are held weakly and tested here.
                if (auto s = weak.lock(); s && self && self->m_record) {
                    s->userPosition.set(side);
                    self->settleLabelSides();
                    self->m_record->infraredData.spList.refresh();
                    self->m_changed = true;
                    self->update();
                    self->scheduleChanged();
                }
            });
            return true;
        }
    }
    return false;
}

void QALImageInfraredFormWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Delete || !m_record) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (m_record->infraredData.deleteSelected()) {
        m_changed = true;
        updateCursor();
        update();
        scheduleChanged();
    }
}

// Calls the owner's callback 100 ms after a change. The flag is cleared when the timer starts, so
// repeated calls without a new change add no second timer, while a change made in the meantime
// gets a call of its own.
void QALImageInfraredFormWidget::scheduleChanged()
{
    if (!m_changed)
        return;
    m_changed = false;
    QTimer::singleShot(100, this, [this] {
        if (m_onChanged)
            m_onChanged();
    });
}
