/*
 * Paints the picture model that the charts fill in, onto a given painter or into a new image, and
 * supplies the text helpers used while a chart is laid out. Measuring and painting both build
 * their font in chartFont, so a width computed during layout belongs to the font that is later
 * drawn. Later layers cover earlier ones, which puts curves above the grid and texts on top.
 */
#include "charts/qal_chart_picture.h"

#include "utils/qal_tr.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

QFont chartFont(const QALChartTextStyle& style)
{
    QFont font;
    if (!style.family.isEmpty())
        font.setFamily(style.family);
    // Pixels, not points: the layout is in pixels and must not shift with the screen's DPI.
    font.setPixelSize(style.pixelSize);
    // QFont weights run 0..99; the CSS scale maps 400 to Normal and 700 to Bold.
    font.setWeight(style.weight >= 700 ? QFont::Bold : style.weight >= 500 ? QFont::DemiBold : QFont::Normal);
    return font;
}

} // namespace

QStringList QALChartPicture::textList() const
{
    QStringList list;
    for (const QALChartText& t : texts)
        list << t.text;
    return list;
}

void paintChartPicture(QPainter& painter, const QALChartPicture& picture)
{
    // Pairs with the restore at the end, so the caller's pen, brush, font and hints survive.
    painter.save();
    if (!picture.image.isNull() && !picture.imageRect.isEmpty()) {
        // One band per image pixel: scaled without smoothing, as blocks.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(picture.imageRect, picture.image);
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const QALChartLine& l : picture.lines) {
        QPen pen(l.color, l.width);
        // Qt's default square cap would lengthen a line by half its width at both ends, past the
        // plot edge.
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(l.line);
    }
    for (const QALChartPolyline& p : picture.polylines) {
        if (p.points.size() < 2)
            continue;
        QPen pen(p.color, p.width);
        // Width 0 becomes a cosmetic pen, which stays one device pixel wide even when the painter
        // is scaled.
        pen.setCosmetic(p.width <= 0.0);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.drawPolyline(p.points.constData(), int(p.points.size()));
    }
    if (!picture.dots.isEmpty()) {
        // Without a pen the dots have exactly dotRadius; an outline would enlarge them.
        painter.setPen(Qt::NoPen);
        painter.setBrush(picture.dotColor);
        for (const QPointF& c : picture.dots)
            painter.drawEllipse(c, picture.dotRadius, picture.dotRadius);
        painter.setBrush(Qt::NoBrush);
    }
    for (const QALChartText& t : picture.texts) {
        painter.setFont(chartFont(t.style));
        painter.setPen(t.style.color);
        if (!t.box.isEmpty()) {
            painter.drawText(t.box, int(t.alignment), t.text);
            continue;
        }
        // The line box is taller than the glyphs; they sit in its middle.
        const double lineBox = t.style.pixelSize * t.style.lineHeight;
        // A 14 px text with line height 1.5 gets a 21 px box. The width is just ample room, since
        // the text starts at the left edge.
        painter.drawText(QRectF(t.topLeft.x(), t.topLeft.y(), 4000.0, lineBox),
                         int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip), t.text);
    }
    painter.restore();
}

QImage renderChartPicture(const QALChartPicture& picture)
{
    // An empty or unset size becomes 1 x 1, because a painter cannot begin on a null image.
    QImage image(picture.size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintChartPicture(painter, picture);
    painter.end();
    return image;
}

QString qalChartNumber(double value, int decimals)
{
    if (!std::isfinite(value))
        return value < 0 ? QStringLiteral("-∞") : QStringLiteral("∞");
    // The sign is judged on the formatted text: -0.04 with one decimal gives "-0.0" and becomes
    // "0.0", while -0.06 keeps its sign as "-0.1".
    QString s = QString::number(value, 'f', decimals);
    // "-0.0" reads as a sign error on an axis.
    if (s.startsWith(QLatin1Char('-')) && s.toDouble() == 0.0)
        s.remove(0, 1);
    return s;
}

double qalChartTextWidth(const QString& text, const QALChartTextStyle& style)
{
    return QFontMetricsF(chartFont(style)).horizontalAdvance(text);
}

void qalChartFitRowEnd(QALChartText& lastLabel, QALChartText& unit, double canvasWidth)
{
    // The unit is placed first because the label's limit depends on it. On a 400 px canvas a 7 px
    // unit at 396 moves to 392; a 20 px label may then start at 369 at most.
    const double unitWidth = qalChartTextWidth(unit.text, unit.style);
    unit.topLeft.setX(std::min(unit.topLeft.x(), canvasWidth - unitWidth - 1.0));
    const double labelWidth = qalChartTextWidth(lastLabel.text, lastLabel.style);
    lastLabel.topLeft.setX(std::min(lastLabel.topLeft.x(), unit.topLeft.x() - labelWidth - 3.0));
}

QALChartText qalChartNoDataText(const QRectF& box)
{
    QALChartText t;
    t.text = qalTr(QStringLiteral("暂无数据"));
    t.style.color = QColor(0x99, 0x99, 0x99);
    t.box = box;
    t.alignment = Qt::AlignCenter;
    return t;
}
