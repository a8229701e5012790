/*
 * Lays out and draws the marks over a turned infrared picture: spots, areas, the hottest and
 * coldest points and a plain rectangle. The spot and area elements scale record coordinates to the
 * form when constructed and work out there where their labels would like to be. A caller may read
 * those preferred boxes, resolve overlaps and hand back final ones, which has to happen before
 * painting because the paint methods use the stored boxes. Painters work in coordinates local to
 * their mark, so the element's paint translates first. Spot layouts also go through one static
 * cache shared by every spot element.
 */
#include "devices/imager/painter/qal_infrared_overlay.h"

#include "cfg/qal_config.h"
#include "cfg/qal_scenario_type_convert.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace qal_ir_style {
QColor maxColor() { return QColor(0xFF, 0x2D, 0x2D); }
QColor minColor() { return QColor(0x2D, 0x7D, 0xFF); }
QColor selectColor() { return QColor(0x8F, 0xA8, 0xC8); }
// The alpha 0x99 is 153 of 255, about 60 %, so the picture still shows through under the white
// text.
QColor boxColor() { return QColor(0, 0, 0, 0x99); }
QColor borderColor() { return QColor(255, 255, 255, 0x66); }
} // namespace qal_ir_style

namespace {

// Measuring and drawing both take this font. If they differed, the columns from textColumns()
// would no longer match the text drawn in them. The size is in pixels, like the fixed box sizes it
// has to fit.
QFont overlayFont()
{
    QFont f;
    f.setPixelSize(12);
    f.setWeight(QFont::Normal);
    return f;
}

// Draws one line and cuts it with an ellipsis when it is wider than the box. It replaces the
// painter's font and pen and does not restore them, so callers set their own pen again before
// drawing further shapes.
void drawText(QPainter& p, const QRectF& box, const QString& text, Qt::Alignment align)
{
    // A column can come out with no width when the other text takes the whole label, and a hidden
    // or unreadable temperature arrives as empty text.
    if (text.isEmpty() || box.width() <= 0)
        return;
    p.setFont(overlayFont());
    p.setPen(Qt::white);
    // The metrics come from the painter's font, so the font has to be set before this line.
    const QString shown = QFontMetricsF(p.font()).elidedText(text, Qt::ElideRight, box.width());
    p.drawText(box, align | Qt::TextSingleLine, shown);
}

} // namespace

// The limits are compared in Celsius and only the shown number is converted to the user's unit.
// With a range of 0 to 100, a reading of 100 is shown as it is, while 100.5 becomes ">" followed
// by the converted 100.
QString limitTempShow(double celsius, int rangeMin, int rangeMax)
{
    // NaN would fail both comparisons below and be formatted as a number; the empty text makes
    // drawText() skip it.
    if (!std::isfinite(celsius))
        return {};
    const auto unit = QALConfig::temperatureUnit()();
    if (celsius < rangeMin)
        return QStringLiteral("<") + QALScenarioTypeConvert::displayTemper(unit, rangeMin);
    if (celsius > rangeMax)
        return QStringLiteral(">") + QALScenarioTypeConvert::displayTemper(unit, rangeMax);
    return QALScenarioTypeConvert::displayTemper(unit, celsius);
}

// Maps a point of the unturned frame to the form through the quarter turn: x runs over H and is
// mirrored, y runs over W. With W = 256, H = 192 and a form of 384 x 512, the point (0, 128) gives
// dx = 192 * 384 / 192 = 384 and dy = 128 * 512 / 256 = 256. Spots and area rectangles are scaled
// without this mirroring, so the two conversions are not interchangeable.
void calLocation(TemperaturePoint& p, double w, double h, double W, double H)
{
    // Without a frame size dx and dy keep their earlier values.
    if (W <= 0 || H <= 0)
        return;
    p.dx = (H - p.x) * w / H;
    p.dy = p.y * h / W;
}

// ---- area painter ------------------------------------------------------------------------------

QALAreaPainter::QALAreaPainter(const QALDataInfraredArea& area, const QRectF& strokeRect, const QRectF& displayRect,
                               bool global, bool showTemperatures, int rangeMin, int rangeMax)
    : m_area(area), m_stroke(strokeRect), m_display(displayRect), m_global(global), m_show(showTemperatures),
      m_min(rangeMin), m_max(rangeMax)
{
}

// Turns form coordinates into ones local to the display rectangle, with the cross two pixels right
// of and below the scaled point. With dx = 100 and a display starting at 80 the cross stands at
// 22.
QPointF QALAreaPainter::crossPosition(const TemperaturePoint& p) const
{
    return {p.dx - m_display.left() + 2, p.dy - m_display.top() + 2};
}

// The preferred box, in the painter's local coordinates. It takes no notice of boxes set by
// placeTemperatureBoxes(), so a layout can ask for it again at any time and get the same answer.
QRectF QALAreaPainter::temperatureBox(const TemperaturePoint& p) const
{
    const QPointF c = crossPosition(p);
    // The value goes above the cross when there is room, else below. A cross at y = 63 gives 53 >
    // 52 and a box top of 33; at y = 62 the test fails and the top is 74.
    const double top = (c.y() - 10 > 52) ? c.y() - 30 : c.y() + 12;
    // The box stays inside the form: near its edges it is pushed inwards.
    const double pw = m_stroke.width();
    double left = c.x() - boxWidth / 2;
    // The edge tests use p.dx in form coordinates, because the form's edge matters here and not
    // the area's, while the result is local again. The push away from the right edge applies to
    // the global marks only.
    if (p.dx < 10)
        left = p.dx - m_display.left();
    else if (p.dx > m_display.left() + pw - 10 && m_global)
        left = pw - boxWidth;
    return {left, top, boxWidth, boxHeight};
}

// Both boxes are expected in the painter's local coordinates, not the form's. Without this call
// each value is drawn at its preferred box.
void QALAreaPainter::placeTemperatureBoxes(const QRectF& maxBox, const QRectF& minBox)
{
    m_maxBox = maxBox;
    m_minBox = minBox;
}

// The point is recognised by its address, not its value, so that a maximum and a minimum at the
// same place still get their own boxes. Callers must pass the area's own member; a copy would fall
// through to the preferred box.
QRectF QALAreaPainter::shownBox(const TemperaturePoint& p) const
{
    if (&p == &m_area.maxPoint && m_maxBox)
        return *m_maxBox;
    if (&p == &m_area.minPoint && m_minBox)
        return *m_minBox;
    return temperatureBox(p);
}

// The hollow form leaves the middle open: four arms of 8 pixels around an 8 x 8 square. The solid
// form is two lines of 24 pixels, so both reach 12 pixels from the centre. The value box is
// painted after the cross and covers it where they overlap.
void QALAreaPainter::drawCross(QPainter& painter, const TemperaturePoint& p, const QColor& color, bool hollow) const
{
    const QPointF c = crossPosition(p);
    const double x = c.x(), y = c.y();
    painter.setPen(QPen(color, 2.45));
    painter.setBrush(Qt::NoBrush);
    if (hollow) {
        painter.drawLine(QPointF(x - 12, y), QPointF(x - 4, y));
        painter.drawLine(QPointF(x + 4, y), QPointF(x + 12, y));
        painter.drawLine(QPointF(x, y - 12), QPointF(x, y - 4));
        painter.drawLine(QPointF(x, y + 4), QPointF(x, y + 12));
        painter.drawRect(QRectF(QPointF(x - 4, y - 4), QPointF(x + 4, y + 4)));
    } else {
        painter.drawLine(QPointF(x - 12, y), QPointF(x + 12, y));
        painter.drawLine(QPointF(x, y - 12), QPointF(x, y + 12));
    }
    const QRectF box = shownBox(p);
    painter.setPen(Qt::NoPen);
    painter.setBrush(qal_ir_style::boxColor());
    painter.drawRoundedRect(box, 6, 6);
    drawText(painter, box, limitTempShow(p.temperature, m_min, m_max), Qt::AlignCenter);
}

// Expects the painter's origin at the mark's top-left corner, since the frame is drawn from (0,
// 0).
void QALAreaPainter::paint(QPainter& painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The global marks have neither a frame nor selection handles. The early return needs its own
    // restore() to balance the save() above.
    if (m_global) {
        if (m_show) {
            drawCross(painter, m_area.maxPoint, qal_ir_style::maxColor(), true);
            drawCross(painter, m_area.minPoint, qal_ir_style::minColor(), true);
        }
        painter.restore();
        return;
    }
    const QRectF r(0, 0, m_stroke.width(), m_stroke.height());
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r);
    if (m_show) {
        drawCross(painter, m_area.maxPoint, qal_ir_style::maxColor(), false);
        drawCross(painter, m_area.minPoint, qal_ir_style::minColor(), false);
    }
    // The handles sit 6 pixels inside the frame: a 12 pixel tick at the middle of each edge and a
    // bracket in each corner.
    if (m_area.isSelected()) {
        painter.setPen(QPen(qal_ir_style::selectColor(), 2));
        const double l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
        const double mx = r.center().x(), my = r.center().y();
        painter.drawLine(QPointF(l + 6, my - 6), QPointF(l + 6, my + 6));
        painter.drawLine(QPointF(rt - 6, my - 6), QPointF(rt - 6, my + 6));
        painter.drawLine(QPointF(mx - 6, t + 6), QPointF(mx + 6, t + 6));
        painter.drawLine(QPointF(mx - 6, b - 6), QPointF(mx + 6, b - 6));
        // The signs sx and sy point the two arms inwards: at the top right corner (-1, 1) draws
        // one arm to the left and one down.
        auto bracket = [&](double cx, double cy, double sx, double sy) {
            painter.drawLine(QPointF(cx, cy), QPointF(cx, cy + 6 * sy));
            painter.drawLine(QPointF(cx, cy), QPointF(cx + 6 * sx, cy));
        };
        bracket(l + 6, t + 6, 1, 1);
        bracket(rt - 6, t + 6, -1, 1);
        bracket(l + 6, b - 6, 1, -1);
        bracket(rt - 6, b - 6, -1, -1);
    }
    painter.restore();
}

// ---- area element -----------------------------------------------------------------------------

QALAreaWidget::QALAreaWidget(const QALDataInfraredArea& area, double w, double /*h*/, double /*W*/, double H,
                             int rangeMin, int rangeMax, bool showTemperatures)
    : m_area(area), m_min(rangeMin), m_max(rangeMax), m_show(showTemperatures)
{
    // One factor serves both axes because the form keeps h = w * W / H, which makes h / W equal to
    // w / H. That is why h and W are unused. With w = 384 and H = 192 the factor is 2 and a left
    // edge of 10 lands at 20.
    const double s = H > 0 ? w / H : 0.0;
    const double L = area.rect.left * s, R = area.rect.right * s, T = area.rect.top * s, B = area.rect.bottom * s;
    m_rect = QRectF(QPointF(L, T), QPointF(R, B));
    const double dw = R - L;
    const double cw = dw > labelWidth ? dw : labelWidth;
    // How far the name box sticks out beyond a frame narrower than it; 0 for a wider frame, whose
    // name then starts at the frame's left edge in all three cases below.
    const double e = cw - dw;
    const bool top = T > 52;
    double x = L - e / 2;
    // The name is centred on the frame unless that would cross a form edge. With an excess of 40
    // it starts 20 left of the frame; a frame at L = 20 or less aligns it to the left edge
    // instead, and one whose right edge reaches w - 20 aligns it to the right.
    if (L <= e / 2) {
        x = L;
        m_alignment = top ? QALUvcPointAlignment::topLeft : QALUvcPointAlignment::bottomLeft;
    } else if (R >= w - e / 2) {
        x = L - e;
        m_alignment = top ? QALUvcPointAlignment::topRight : QALUvcPointAlignment::bottomRight;
    } else {
        m_alignment = top ? QALUvcPointAlignment::topCenter : QALUvcPointAlignment::bottomCenter;
    }
    m_origin = QPointF(x, top ? T - nameHeight - gap : T);
    // The name stands above the frame only when the frame starts lower than 52 pixels; otherwise
    // it hangs below the bottom edge.
    const double nameTop = top ? T - nameHeight - gap : B + gap;
    m_nameBox = QRectF(x, nameTop, labelWidth, nameHeight);
}

// Builds a painter with the final boxes, moved from form coordinates to the frame's own. Any list
// that does not hold exactly two boxes leaves the values at their preferred places.
QALAreaPainter QALAreaWidget::areaPainter() const
{
    QALAreaPainter p(m_area, m_rect, m_rect, false, m_show, m_min, m_max);
    if (m_temperatureBoxes.size() == 2)
        p.placeTemperatureBoxes(m_temperatureBoxes[0].translated(-m_rect.topLeft()),
                                m_temperatureBoxes[1].translated(-m_rect.topLeft()));
    return p;
}

// Returns the preferred boxes in form coordinates, maximum first. The order matters: areaPainter()
// reads index 0 as the maximum's box and index 1 as the minimum's when they come back through
// placeLabels().
QVector<QRectF> QALAreaWidget::temperatureBoxes() const
{
    if (!m_show)
        return {};
    const QALAreaPainter p = areaPainter();
    return {p.temperatureBox(m_area.maxPoint).translated(m_rect.topLeft()),
            p.temperatureBox(m_area.minPoint).translated(m_rect.topLeft())};
}

// Takes form coordinates and has to be called before paint() to have an effect. It changes only
// where the labels are drawn; the frame and the crosses stay.
void QALAreaWidget::placeLabels(const QRectF& nameBox, const QVector<QRectF>& temperatureBoxes)
{
    m_nameBox = nameBox;
    m_temperatureBoxes = temperatureBoxes;
}

void QALAreaWidget::paint(QPainter& painter) const
{
    painter.save();
    painter.setPen(QPen(qal_ir_style::borderColor(), 1));
    painter.setBrush(qal_ir_style::boxColor());
    painter.drawRect(m_nameBox);
    drawText(painter, m_nameBox.adjusted(6, 4, -6, -4), m_area.name(), Qt::AlignCenter);
    // The name box is in form coordinates and is drawn before this shift; the area painter needs
    // its origin at the frame's corner.
    painter.translate(m_rect.topLeft());
    areaPainter().paint(painter);
    painter.restore();
}

// ---- spot element -----------------------------------------------------------------------------

namespace {

struct CachedPosition {
    QALUvcPointAlignment alignment;
    QALSpUserPosition position;
    QPointF offset;
    qint64 time;
};

// One table for all spot elements, kept between their lifetimes so that an element rebuilt for the
// next repaint finds its layout. It has no lock, so spots have to be laid out on one thread.
QHash<QString, CachedPosition>& positionCache()
{
    static QHash<QString, CachedPosition> cache;
    return cache;
}

void cleanExpiredCache(qint64 now)
{
    auto& cache = positionCache();
    // erase() returns the following entry, so the loop must not advance the iterator itself after
    // removing one.
    for (auto it = cache.begin(); it != cache.end();)
        it = (now - it->time > 1000) ? cache.erase(it) : std::next(it);
}

} // namespace

// Whether a label on this side would stay inside the form for a spot at (X, Y). It needs 114
// pixels sideways and 80 vertically, and top and bottom need the sideways room on both sides: in a
// form 400 wide, X may run from 114 to 286. Left and right check only their own side horizontally,
// but both directions vertically. Auto gives false, so callers have to test for it separately.
bool QALPointWidget::fits(QALSpUserPosition side, double X, double Y, double w, double h)
{
    constexpr double sideways = 90 + 8 + 16, vertical = 48 + 32;
    switch (side) {
    case QALSpUserPosition::top:
        return Y - vertical >= 0 && X - sideways >= 0 && X + sideways <= w;
    case QALSpUserPosition::bottom:
        return Y + vertical <= h && X - sideways >= 0 && X + sideways <= w;
    case QALSpUserPosition::left:
        return X - sideways >= 0 && Y - vertical >= 0 && Y + vertical <= h;
    case QALSpUserPosition::right:
        return X + sideways <= w && Y - vertical >= 0 && Y + vertical <= h;
    case QALSpUserPosition::auto_:
        break;
    }
    return false;
}

void QALPointWidget::clearCache() { positionCache().clear(); }
int QALPointWidget::cacheSize() { return positionCache().size(); }

QALPointWidget::QALPointWidget(const QALDataInfraredSp& spot, double w, double h, double W, double H, int rangeMin,
                               int rangeMax, bool showTemperatures)
    : m_spot(spot), m_w(w), m_h(h), m_min(rangeMin), m_max(rangeMax), m_show(showTemperatures)
{
    // The spot is scaled without mirroring. Both values must be set before layout(), which reads
    // them for the side and the offset.
    m_X = H > 0 ? spot.x * w / H : 0.0;
    m_Y = W > 0 ? spot.y * h / W : 0.0;
    layout();
}

// Finds the label side and the element's corner, from the cache or afresh, then derives the label
// and cross boxes in form coordinates. The boxes are not cached; they follow from the alignment,
// position and offset.
void QALPointWidget::layout()
{
    const QALSpUserPosition chosen = m_spot.userPosition();
    // The chosen side is part of the key, so a new choice shows at once and does not wait for an
    // old entry to expire. Name, temperature and selection are left out because they do not move
    // the element.
    const QString key = QStringLiteral("%1_%2_%3_%4_%5")
                            .arg(m_spot.x)
                            .arg(m_spot.y)
                            .arg(m_w)
                            .arg(m_h)
                            .arg(static_cast<int>(chosen));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    auto& cache = positionCache();
    // Purging waits until there are more than 100 entries and then drops only those older than a
    // second, so the table can stay larger while its entries are fresh.
    if (cache.size() > 100)
        cleanExpiredCache(now);
    const auto hit = cache.constFind(key);
    // A hit does not renew the time, so a layout is worked out again once it is 100 ms old, and
    // the insert below replaces the entry under the same key.
    if (hit != cache.constEnd() && now - hit->time < 100) {
        m_alignment = hit->alignment;
        m_position = hit->position;
        m_offset = hit->offset;
    } else {
        // A side that does not fit is shown as auto (the form resets the choice).
        m_position = (chosen != QALSpUserPosition::auto_ && fits(chosen, m_X, m_Y, m_w, m_h))
                         ? chosen
                         : QALSpUserPosition::auto_;
        // Auto puts the label above a spot lower than 68 pixels, else below it. In a form 400 wide
        // the label is aligned left up to X = 61 and right from X = 339; in a form too narrow for
        // both tests, left wins.
        const bool top = m_Y > 68;
        enum { Center, Left, Right } side = m_X <= 61 ? Left : (m_X >= m_w - 61 ? Right : Center);
        m_alignment = top ? (side == Left    ? QALUvcPointAlignment::topLeft
                             : side == Right ? QALUvcPointAlignment::topRight
                                             : QALUvcPointAlignment::topCenter)
                          : (side == Left    ? QALUvcPointAlignment::bottomLeft
                             : side == Right ? QALUvcPointAlignment::bottomRight
                                             : QALUvcPointAlignment::bottomCenter);
        // The offset is the element's top-left corner, chosen together with the cross box and cx
        // further down so that the cross lands on the spot. For bottom the cross box starts at Y -
        // 18 and the cross is drawn 20 below that, at Y + 2, the same shift as for the extremes'
        // crosses. Changing one of these numbers alone moves the cross off its spot.
        switch (m_position) {
        case QALSpUserPosition::top:
            m_offset = {m_X - 61, m_Y - 80};
            break;
        case QALSpUserPosition::bottom:
            m_offset = {m_X - 61, m_Y - 18};
            break;
        case QALSpUserPosition::left:
            m_offset = {m_X - 130, m_Y - 33};
            break;
        case QALSpUserPosition::right:
            m_offset = {m_X, m_Y - 33};
            break;
        case QALSpUserPosition::auto_:
            // The offsets pair with cx below: 61 goes with 45 for the centre and 16 with 0 for the
            // left, each leaving 16, so the cross stays on the spot while the label slides.
            m_offset = {m_X - (side == Center ? 61 : side == Left ? 16 : 106), m_Y - (top ? 80 : 18)};
            break;
        }
        cache.insert(key, {m_alignment, m_position, m_offset, now});
    }

    // Content boxes relative to the element, then moved to the form.
    QRectF label, cross;
    double cx = 45;
    switch (m_position) {
    case QALSpUserPosition::auto_: {
        // Read back from the alignment because a cache hit skips the branch where above or below
        // and the side were worked out.
        const bool top = m_alignment == QALUvcPointAlignment::topCenter ||
                         m_alignment == QALUvcPointAlignment::topLeft ||
                         m_alignment == QALUvcPointAlignment::topRight;
        const bool left = m_alignment == QALUvcPointAlignment::topLeft ||
                          m_alignment == QALUvcPointAlignment::bottomLeft;
        const bool right = m_alignment == QALUvcPointAlignment::topRight ||
                           m_alignment == QALUvcPointAlignment::bottomRight;
        cx = left ? 0 : right ? valueWidth : 45;
        label = QRectF(0, top ? 0 : crossHeight, labelSize, labelHeight);
        cross = QRectF((labelSize - valueWidth) / 2, top ? labelHeight : 0, valueWidth, crossHeight);
        break;
    }
    case QALSpUserPosition::top:
        label = QRectF(0, 0, labelSize, labelHeight);
        cross = QRectF((labelSize - valueWidth) / 2, labelHeight, valueWidth, crossHeight);
        break;
    case QALSpUserPosition::bottom:
        cross = QRectF((labelSize - valueWidth) / 2, 0, valueWidth, crossHeight);
        label = QRectF(0, crossHeight, labelSize, labelHeight);
        break;
    case QALSpUserPosition::left:
        label = QRectF(0, 0, labelSize, labelHeight);
        cross = QRectF(labelSize + 8, (labelHeight - crossHeight) / 2, 32, crossHeight);
        cx = 0;
        break;
    case QALSpUserPosition::right:
        cross = QRectF(0, (labelHeight - crossHeight) / 2, 16, crossHeight);
        label = QRectF(16, 0, labelSize, labelHeight);
        cx = 0;
        break;
    }
    m_label = label.translated(m_offset);
    m_cross = cross.translated(m_offset);
    m_cx = cx;
}

// Empty when temperatures are hidden or the stored value does not parse as a number. textColumns()
// then gives the temperature no room of its own.
QString QALPointWidget::temperatureText() const
{
    if (!m_show)
        return {};
    bool ok = false;
    const double t = m_spot.temperature().toDouble(&ok);
    return ok ? limitTempShow(t, m_min, m_max) : QString();
}

// The arrows that move a selected spot's label: 16 x 16 boxes centred on the label's edges, so
// half of each lies outside it. The side already chosen gets none, and a spot on auto gets all
// four. They follow labelBox(), so they have to be asked for after the label has its final place.
QMap<QALSpUserPosition, QRectF> QALPointWidget::arrowRects() const
{
    QMap<QALSpUserPosition, QRectF> arrows;
    if (!m_spot.isSelected())
        return arrows;
    const QRectF box = labelBox();
    const double s = 16;
    const QALSpUserPosition chosen = m_spot.userPosition();
    auto add = [&](QALSpUserPosition side, QPointF c) {
        if (side != chosen)
            arrows.insert(side, QRectF(c.x() - s / 2, c.y() - s / 2, s, s));
    };
    add(QALSpUserPosition::top, QPointF(box.center().x(), box.top()));
    add(QALSpUserPosition::bottom, QPointF(box.center().x(), box.bottom()));
    add(QALSpUserPosition::left, QPointF(box.left(), box.center().y()));
    add(QALSpUserPosition::right, QPointF(box.right(), box.center().y()));
    return arrows;
}

// Local to the cross box: the centre is at (m_cx, 20) with arms of 9 pixels, and the vertical 20
// is what the layout offsets count on.
void QALCrossPainter::paint(QPainter& painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(QPointF(m_cx - 9, 20), QPointF(m_cx + 9, 20));
    painter.drawLine(QPointF(m_cx, 11), QPointF(m_cx, 29));
    if (m_spot.isSelected()) {
        painter.setPen(QPen(qal_ir_style::selectColor(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(QPointF(m_cx - 5, 15), QPointF(m_cx + 5, 25)));
    }
    painter.restore();
}

// Splits the label between name and temperature, the temperature's need coming first. With 110
// pixels inside and a temperature needing 50, a name needing 80 gets 60 and is cut, while one
// needing 10 still gets 22.8. The temperature column takes whatever is left.
std::pair<QRectF, QRectF> QALPointWidget::textColumns() const
{
    const QRectF inner = labelBox().adjusted(6, 4, -6, -4);
    const QFontMetricsF metrics(overlayFont());
    const QString temperature = temperatureText();
    const double temperatureNeeds = temperature.isEmpty() ? 0.0 : metrics.horizontalAdvance(temperature) + 2.0;
    const double nameNeeds = metrics.horizontalAdvance(m_spot.name()) + 4.0;
    // The inner max() keeps the upper bound from falling below 22.8 when the temperature is long;
    // std::clamp is undefined for crossed bounds.
    const double name = std::clamp(nameNeeds, 22.8, std::max(22.8, inner.width() - temperatureNeeds));
    return {QRectF(inner.left(), inner.top(), name, 20), QRectF(inner.left() + name, inner.top(), inner.width() - name, 20)};
}

// Paints in form coordinates, the cross first and the label over it, with the arrows on top of
// both.
void QALPointWidget::paint(QPainter& painter) const
{
    painter.save();
    painter.translate(m_cross.topLeft());
    QALCrossPainter(m_spot, m_cx).paint(painter);
    painter.restore();

    painter.save();
    const QRectF box = labelBox();
    painter.setPen(QPen(qal_ir_style::borderColor(), 1));
    painter.setBrush(qal_ir_style::boxColor());
    painter.drawRect(box);
    const auto [nameColumn, temperatureColumn] = textColumns();
    drawText(painter, nameColumn, m_spot.name(), Qt::AlignLeft | Qt::AlignVCenter);
    drawText(painter, temperatureColumn, temperatureText(), Qt::AlignLeft | Qt::AlignVCenter);
    painter.setRenderHint(QPainter::Antialiasing);
    // Has to follow the texts, since drawText() leaves a white pen that would outline the
    // triangles.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    const auto arrows = arrowRects();
    for (auto it = arrows.constBegin(); it != arrows.constEnd(); ++it) {
        // The triangle is 10 pixels wide inside the 16 pixel box of arrowRects(), which leaves a
        // margin of 3 around what is seen.
        const QRectF r = it.value().adjusted(3, 3, -3, -3);
        QPolygonF tri;
        switch (it.key()) {
        case QALSpUserPosition::top:
            tri << QPointF(r.center().x(), r.top()) << r.bottomLeft() << r.bottomRight();
            break;
        case QALSpUserPosition::bottom:
            tri << QPointF(r.center().x(), r.bottom()) << r.topLeft() << r.topRight();
            break;
        case QALSpUserPosition::left:
            tri << QPointF(r.left(), r.center().y()) << r.topRight() << r.bottomRight();
            break;
        case QALSpUserPosition::right:
            tri << QPointF(r.right(), r.center().y()) << r.topLeft() << r.bottomLeft();
            break;
        case QALSpUserPosition::auto_:
            break;
        }
        painter.drawPolygon(tri);
    }
    painter.restore();
}

// Draws a bare frame in the painter's current coordinates. A rectangle that is empty or has its
// edges reversed draws nothing, where drawRect() would still leave a line or a mirrored frame.
void QALMoveAreaPainter::paint(QPainter& painter) const
{
    if (m_rect.left() >= m_rect.right() || m_rect.top() >= m_rect.bottom())
        return;
    painter.save();
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(m_rect);
    painter.restore();
}
