#pragma once

#include "app/app_export.h"

#include <QColor>
#include <QMarginsF>
#include <QRectF>

class QAbstractScrollArea;
class QPainter;
class QScrollBar;
class QWidget;

// The colour roles that every control of the kit draws with.
namespace QALColors {
inline const QColor text = QColor::fromRgba(0xFF333333u); // ordinary text, dark faces, focused borders
inline const QColor textMuted = QColor::fromRgba(0xFF666666u); // unselected list entries, hovered select text
inline const QColor placeholder = QColor::fromRgba(0xFFCCCCCCu); // hints, hovered borders
inline const QColor border = QColor::fromRgba(0xFFE5E5E5u); // borders at rest, selected list entry
inline const QColor band = QColor::fromRgba(0xFFF5F5F5u); // dialog header, read-only value box
inline const QColor hoverFill = QColor::fromRgba(0xFFFAFAFAu); // hovered input or select box
inline const QColor darkHover = QColor::fromRgba(0xFF36414Au); // hovered dark buttons
inline const QColor darkPopup = QColor::fromRgba(0xFF020D1Fu); // pop-ups of the image-card controls
inline const QColor backdrop = QColor::fromRgba(0x66000000u); // behind modal dialogs
inline const QColor link = QColor::fromRgba(0xFF2196F3u);
inline const QColor tick = QColor::fromRgba(0xFF999999u);
inline const QColor white = QColor::fromRgba(0xFFFFFFFFu);
} // namespace QALColors

struct QALScrollbarTheme {
    bool thumbAlwaysVisible = true;
    int thickness = 4;
    int thumbRadius = 2;
    QColor thumbColour = QColor::fromRgba(0xFFE5E5E5u);
    QColor thumbHoverColour = QColor::fromRgba(0xFFCCCCCCu);
};

class APP_EXPORT QALTheme {
public:
    static QALScrollbarTheme scrollbarThemeData();

    // Styles both bars of `area` with `theme`. The thumb takes its hover
    // colour only while the pointer is over the bar itself.
    static void applyScrollbarTheme(QAbstractScrollArea* area, const QALScrollbarTheme& theme = scrollbarThemeData());
    static void applyScrollbarTheme(QScrollBar* bar, const QALScrollbarTheme& theme = scrollbarThemeData());
};

// The soft three-layer shadow under tooltips, pop-ups and dialog cards.
class APP_EXPORT QALPopupShadow {
public:
    // Room a widget leaves around its card so that the shadow is not clipped.
    static QMarginsF margins();
    // The room of a top-level window of its own (tool tips, menus): none where
    // the display cannot blend the shadow with what lies beneath.
    static QMarginsF windowMargins();
    // Paints the shadow of a card with corner `radius` occupying `card`.
    static void paint(QPainter& painter, const QRectF& card, qreal radius);
};

// Show and hide animations of the kit. Tests switch them off, which makes
// every duration 0 and every transition immediate.
class APP_EXPORT QALAnimations {
public:
    static void setEnabled(bool enabled);
    static bool enabled();
    // `ms`, or 0 while animations are off.
    static int duration(int ms);
};
