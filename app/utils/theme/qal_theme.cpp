/*
 * Styles scroll bars, paints the layered shadow under pop-ups and scales animation times. A scroll
 * bar gets a style sheet and an event filter that flips the property the sheet selects on. A
 * shadow is built from the entries of kLayers: paint() derives a box from the card for each, takes
 * a blurred image from its cache or has blurredRect() make it, and draws it in slices or whole.
 * The margins are fixed numbers that depend on kLayers and on the blur's reach, so change them
 * together.
 */
#include "utils/theme/qal_theme.h"

#include "utils/theme/qal_window_blend.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <qdrawutil.h>
#include <QVariant>

#include <cmath>

namespace {

// Sets the "hovered" property that the style sheet reads, and re-polishes
// so that the new thumb colour is drawn at once.
class ScrollbarHoverWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            auto* bar = static_cast<QWidget*>(watched);
            bar->setProperty("hovered", event->type() == QEvent::Enter);
            bar->style()->unpolish(bar);
            bar->style()->polish(bar);
            bar->update();
        }
        // False lets the bar still handle the event itself; the filter only observes.
        return false;
    }
};

QString colourText(const QColor& c)
{
    // The #AARRGGBB form keeps the alpha, which the plain name would drop.
    return c.name(QColor::HexArgb);
}

struct ShadowLayer {
    qreal opacity;
    qreal dy;
    qreal blur;
    // Pixels added on each side of the card; a negative value shrinks it, so a 200 px wide card at
    // -8 gives a 184 px box.
    qreal spread;
};
constexpr ShadowLayer kLayers[] = {{0.08, 6, 16, -8}, {0.05, 9, 28, 0}, {0.03, 12, 48, 16}};

// A blurred rounded rectangle, drawn once per size into an image: a box blur
// run three times approximates the Gaussian that the look asks for.
QImage blurredRect(QSize box, qreal radius, int blur, qreal opacity)
{
    const int pad = blur;
    QImage img(box + QSize(2 * pad, 2 * pad), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(pad, pad, box.width(), box.height()), radius, radius);
        p.fillPath(path, QColor(0, 0, 0, int(255 * opacity)));
    }
    // Three passes carry ink at most 3 * r outwards: blur 48 gives r = 8 and a reach of 24, well
    // inside the padding of 48.
    const int r = qMax(1, blur / 6);
    const int w = img.width(), h = img.height();
    std::vector<int> tmp(size_t(qMax(w, h)));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            // The row is overwritten in place, so its old alpha is copied first. Alpha alone is
            // enough because the shape is black.
            for (int x = 0; x < w; ++x)
                tmp[size_t(x)] = qAlpha(line[x]);
            int acc = 0;
            // The sum starts with the window around pixel 0; positions beyond the edge repeat the
            // edge pixel.
            for (int x = -r; x <= r; ++x)
                acc += tmp[size_t(qBound(0, x, w - 1))];
            for (int x = 0; x < w; ++x) {
                const int a = acc / (2 * r + 1);
                line[x] = qRgba(0, 0, 0, a);
                // Slides the window by one, so the cost per pixel doesn't grow with r. With r = 8,
                // going from x = 20 to 21 adds pixel 29 and drops pixel 12.
                acc += tmp[size_t(qMin(w - 1, x + r + 1))] - tmp[size_t(qMax(0, x - r))];
            }
        }
        // The same blur down the columns; a row pass followed by a column pass equals a square box
        // blur, at far less cost.
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y)
                tmp[size_t(y)] = qAlpha(reinterpret_cast<QRgb*>(img.scanLine(y))[x]);
            int acc = 0;
            for (int y = -r; y <= r; ++y)
                acc += tmp[size_t(qBound(0, y, h - 1))];
            for (int y = 0; y < h; ++y) {
                reinterpret_cast<QRgb*>(img.scanLine(y))[x] = qRgba(0, 0, 0, acc / (2 * r + 1));
                acc += tmp[size_t(qMin(h - 1, y + r + 1))] - tmp[size_t(qMax(0, y - r))];
            }
        }
    }
    return img;
}

bool g_animations = true;

} // namespace

QALScrollbarTheme QALTheme::scrollbarThemeData()
{
    // The defaults in the struct's declaration are the kit's theme.
    return {};
}

void QALTheme::applyScrollbarTheme(QAbstractScrollArea* area, const QALScrollbarTheme& theme)
{
    if (!area)
        return;
    // With the flag set, a bar shows when the content overflows; without it, the area's own
    // policies stay.
    if (theme.thumbAlwaysVisible) {
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    applyScrollbarTheme(area->verticalScrollBar(), theme);
    applyScrollbarTheme(area->horizontalScrollBar(), theme);
}

void QALTheme::applyScrollbarTheme(QScrollBar* bar, const QALScrollbarTheme& theme)
{
    if (!bar)
        return;
    const QString t = QString::number(theme.thickness);
    bar->setStyleSheet(
        QStringLiteral("QScrollBar { background: transparent; border: none; margin: 0; }"
                       "QScrollBar:vertical { width: %1px; } QScrollBar:horizontal { height: %1px; }"
                       "QScrollBar::handle { background: %2; border-radius: %3px; min-height: 20px; min-width: 20px; }"
                       "QScrollBar[hovered=\"true\"]::handle { background: %4; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
            .arg(t, colourText(theme.thumbColour), QString::number(theme.thumbRadius),
                 colourText(theme.thumbHoverColour)));
    bar->setProperty("hovered", false);
    if (!bar->findChild<ScrollbarHoverWatcher*>(QString(), Qt::FindDirectChildrenOnly))
        bar->installEventFilter(new ScrollbarHoverWatcher(bar));
}

QMarginsF QALPopupShadow::margins()
{
    // The widest layer: blur 48 + spread 16 reach 40 px around, offset 12 down.
    return {40, 30, 40, 52};
}

QMarginsF QALPopupShadow::windowMargins()
{
    return QALWindowBlend::available() ? margins() : QMarginsF();
}

void QALPopupShadow::paint(QPainter& painter, const QRectF& card, qreal radius)
{
    // Small blurred images drawn as nine slices: corners kept, edges and
    // centre stretched, so a window-sized card costs no more than a button.
    static QCache<QString, QPixmap> cache(256);
    for (const ShadowLayer& l : kLayers) {
        const QRectF box = card.adjusted(-l.spread, -l.spread, l.spread, l.spread).translated(0, l.dy);
        // A negative spread can use up a small card: at -8, a 16 px side leaves nothing to draw.
        if (box.width() <= 0 || box.height() <= 0)
            continue;
        const int blur = int(l.blur);
        const qreal r = qMax<qreal>(0, radius + l.spread);
        // A corner slice must hold everything that varies, so that only uniform pixels are
        // stretched. Card radius 8 in the widest layer gives r = 24, corner = 120 and side = 242.
        const int corner = int(std::ceil(r)) + 2 * blur;
        const int side = 2 * corner + 2;
        const bool sliced = box.width() >= side && box.height() >= side;
        const QSize size = sliced ? QSize(side, side)
                                  : QSize(int(std::lround(box.width())), int(std::lround(box.height())));
        // Position and offset are left out because they only move the target. Cards large enough
        // for slicing therefore share one image per layer and radius.
        const QString key = QStringLiteral("%1x%2/%3/%4/%5")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(r)
                                .arg(blur)
                                .arg(l.opacity);
        QPixmap* pm = cache.object(key);
        if (!pm) {
            pm = new QPixmap(QPixmap::fromImage(blurredRect(size, r, blur, l.opacity)));
            // The cache takes ownership; at the default cost of 1 the new entry fits the limit, so
            // pm stays valid for the drawing below.
            cache.insert(key, pm);
        }
        // Adds back the padding that blurredRect() puts around the box, so the image's box lands
        // on this one.
        const QRect target = box.adjusted(-blur, -blur, blur, blur).toAlignedRect();
        if (sliced) {
            // Slices are measured from the image's edge, padding included: corner 120 and blur 48
            // give 144 of the image's 338 px, leaving 50 to stretch.
            const QMargins m(corner + blur / 2, corner + blur / 2, corner + blur / 2, corner + blur / 2);
            qDrawBorderPixmap(&painter, target, m, *pm);
        } else {
            painter.drawPixmap(target.topLeft(), *pm);
        }
    }
}

void QALAnimations::setEnabled(bool enabled)
{
    g_animations = enabled;
}
bool QALAnimations::enabled()
{
    return g_animations;
}
int QALAnimations::duration(int ms)
{
    // Negative times are raised to 0. The switch is read on each call, so changing it doesn't
    // alter durations already handed out.
    return g_animations ? qMax(0, ms) : 0;
}
