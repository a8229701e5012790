#pragma once

// The picture model every chart computes: what to draw and where, in the
// chart's own pixels. A widget paints it on screen; the report export paints
// the same model off screen, so both show the same thing.

#include "app/app_export.h"

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QVector>

class QPainter;

struct QALChartTextStyle {
    int pixelSize = 14;
    int weight = 400; // CSS-like weight
    QColor color = QColor(0x33, 0x33, 0x33);
    double lineHeight = 1.5;
    QString family; // "" = the application font
};

struct QALChartText {
    QString text;
    // Top-left corner of the text's line box (pixelSize x lineHeight high).
    QPointF topLeft;
    QALChartTextStyle style;
    // When not empty the text is aligned inside this box instead.
    QRectF box;
    Qt::Alignment alignment = Qt::AlignCenter;
};

struct QALChartLine {
    QLineF line;
    QColor color;
    double width = 1.0;
};

struct QALChartPolyline {
    QVector<QPointF> points;
    QColor color;
    double width = 0.0; // 0: one device pixel
};

struct QALChartPicture {
    QSize size;
    // Drawn in this order: image, lines, polylines, dots, texts.
    QImage image;
    QRectF imageRect;
    QVector<QALChartLine> lines;
    QVector<QALChartPolyline> polylines;
    QVector<QPointF> dots;
    double dotRadius = 2.5;
    QColor dotColor;
    QVector<QALChartText> texts;

    // The texts as shown, in order (for checks and diagnostics).
    QStringList textList() const;
};

// The blue of chart lines and dots.
inline const QColor kQALChartBlue = QColor(0x00, 0x7A, 0xFF);
// The grey of chart axes.
inline const QColor kQALChartAxisColor = QColor(0xCC, 0xCC, 0xCC);

APP_EXPORT void paintChartPicture(QPainter& painter, const QALChartPicture& picture);
// The picture drawn on white at its own size.
APP_EXPORT QImage renderChartPicture(const QALChartPicture& picture);

// Number formatting shared by the chart labels: `decimals` fixed decimals,
// C-style digits whatever the locale (axis labels are not prose).
APP_EXPORT QString qalChartNumber(double value, int decimals);
// Width of a text in a style, in pixels.
APP_EXPORT double qalChartTextWidth(const QString& text, const QALChartTextStyle& style);
// Keeps the end of a row of axis labels inside the canvas: the unit moves
// left to fit `canvasWidth`, and the last label moves left to stay clear of
// the unit. Positions that fit stay as they are.
APP_EXPORT void qalChartFitRowEnd(QALChartText& lastLabel, QALChartText& unit, double canvasWidth);
// The localised "no data" text centred in `box`.
APP_EXPORT QALChartText qalChartNoDataText(const QRectF& box);
