#pragma once

#include <utility>

// Elements drawn over the turned infrared picture: temperature areas, spots,
// the whole-frame maximum and minimum, and the rectangle being dragged out.
// They only draw (and report where they draw); the forms own the input.
//
// Form coordinates: origin top-left of the shown picture, w wide, h high.
// Marks are stored in turned frame units (x 0..H across, y 0..W down).

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "devices/imager/data/ir/qal_data_infrared_area.h"
#include "devices/imager/data/ir/qal_data_infrared_sp.h"

#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector>

#include <optional>

class QPainter;


// The text of a Celsius temperature on the overlays: "<" or ">" with the
// limit outside the range, in the configured unit; empty when not finite.
APP_EXPORT QString limitTempShow(double celsius, int rangeMin, int rangeMax);

// Fills in the drawn position of a frame pixel (row, column).
APP_EXPORT void calLocation(TemperaturePoint& p, double w, double h, double W, double H);

namespace qal_ir_style {
QColor maxColor();
QColor minColor();
QColor selectColor();
QColor boxColor();
QColor borderColor();
} // namespace qal_ir_style

// One area's rectangle with its crosses; painter coordinates are relative to
// `strokeRect`'s top-left corner.
class APP_EXPORT QALAreaPainter {
public:
    static constexpr double boxWidth = 48.0;
    static constexpr double boxHeight = 18.0;

    QALAreaPainter(const QALDataInfraredArea& area, const QRectF& strokeRect, const QRectF& displayRect,
                   bool global, bool showTemperatures, int rangeMin, int rangeMax);

    // Where a point is drawn, in painter coordinates.
    QPointF crossPosition(const TemperaturePoint& p) const;
    // The temperature box of a point by the screen's rule, in painter coordinates.
    QRectF temperatureBox(const TemperaturePoint& p) const;
    // Where the boxes of the maximum and the minimum are drawn instead (the
    // overlay's label layout); painter coordinates.
    void placeTemperatureBoxes(const QRectF& maxBox, const QRectF& minBox);
    // Paints with the painter's origin at strokeRect's top-left corner.
    void paint(QPainter& painter) const;

private:
    void drawCross(QPainter& painter, const TemperaturePoint& p, const QColor& color, bool hollow) const;
    QRectF shownBox(const TemperaturePoint& p) const;

    const QALDataInfraredArea& m_area;
    QRectF m_stroke;
    QRectF m_display;
    bool m_global;
    bool m_show;
    int m_min;
    int m_max;
    std::optional<QRectF> m_maxBox, m_minBox;
};

// One area: its name box and its painted rectangle.
class APP_EXPORT QALAreaWidget {
public:
    static constexpr double labelWidth = 48.0;
    static constexpr double nameHeight = 28.0;
    static constexpr double gap = 8.0;

    QALAreaWidget(const QALDataInfraredArea& area, double w, double h, double W, double H, int rangeMin,
                  int rangeMax, bool showTemperatures);

    QALUvcPointAlignment alignment() const { return m_alignment; }
    // Top-left corner of the element in form coordinates.
    QPointF origin() const { return m_origin; }
    QRectF displayRect() const { return m_rect; }
    QRectF nameBox() const { return m_nameBox; }
    // The boxes of the area's maximum and minimum by the screen's rule, form
    // coordinates; none while temperatures are not shown.
    QVector<QRectF> temperatureBoxes() const;
    // Where the name and the temperature boxes are drawn instead (the
    // overlay's label layout); form coordinates, in temperatureBoxes' order.
    void placeLabels(const QRectF& nameBox, const QVector<QRectF>& temperatureBoxes);
    void paint(QPainter& painter) const;

private:
    QALAreaPainter areaPainter() const;

    const QALDataInfraredArea& m_area;
    int m_min, m_max;
    bool m_show;
    QRectF m_rect;
    QRectF m_nameBox;
    QVector<QRectF> m_temperatureBoxes;
    QPointF m_origin;
    QALUvcPointAlignment m_alignment = QALUvcPointAlignment::topCenter;
};

// The cross of a spot inside its 32 px high box.
class APP_EXPORT QALCrossPainter {
public:
    QALCrossPainter(const QALDataInfraredSp& spot, double crossX) : m_spot(spot), m_cx(crossX) {}
    void paint(QPainter& painter) const;

private:
    const QALDataInfraredSp& m_spot;
    double m_cx;
};

// One spot: cross and label, placed so that the label stays inside the form.
class APP_EXPORT QALPointWidget {
public:
    static constexpr double valueWidth = 90.0;
    static constexpr double crossHeight = 32.0;
    static constexpr double labelSize = 120.0;
    static constexpr double labelHeight = 60.0;

    QALPointWidget(const QALDataInfraredSp& spot, double w, double h, double W, double H, int rangeMin,
                   int rangeMax, bool showTemperatures);

    // The label position used: the spot's choice, or auto when that side
    // does not fit (placing never writes the record; the form on screen sets
    // such a spot back to auto).
    QALSpUserPosition position() const { return m_position; }
    QALUvcPointAlignment alignment() const { return m_alignment; }
    QPointF offset() const { return m_offset; }
    QPointF spotPosition() const { return {m_X, m_Y}; }
    // Form rectangles of the label box and of the cross box.
    QRectF labelRect() const { return m_label; }
    // The box drawn inside the label, form coordinates; moving it moves the
    // label (the overlay's label layout).
    QRectF labelBox() const { return m_label.adjusted(16, 16, -16, -16); }
    void placeLabelBox(const QRectF& box) { m_label = box.adjusted(-16, -16, 16, 16); }
    QRectF crossRect() const { return m_cross; }
    double crossX() const { return m_cx; }
    // The label text of the temperature field (empty when not shown).
    QString temperatureText() const;
    // The name's and the temperature's columns inside the label box, form
    // coordinates: the name takes the room its text needs, so a short name
    // is never cut while the temperature has room beside it.
    std::pair<QRectF, QRectF> textColumns() const;
    // Arrow buttons of a selected spot, form coordinates.
    QMap<QALSpUserPosition, QRectF> arrowRects() const;
    void paint(QPainter& painter) const;

    static bool fits(QALSpUserPosition side, double X, double Y, double w, double h);
    static void clearCache();
    static int cacheSize();

private:
    void layout();

    const QALDataInfraredSp& m_spot;
    double m_w, m_h;
    int m_min, m_max;
    bool m_show;
    double m_X = 0.0, m_Y = 0.0;
    QALSpUserPosition m_position = QALSpUserPosition::auto_;
    QALUvcPointAlignment m_alignment = QALUvcPointAlignment::topCenter;
    QPointF m_offset;
    QRectF m_label;
    QRectF m_cross;
    double m_cx = 0.0;
};

// The outline of the area being dragged out; nothing while it is empty.
class APP_EXPORT QALMoveAreaPainter {
public:
    explicit QALMoveAreaPainter(const QRectF& rect) : m_rect(rect) {}
    void paint(QPainter& painter) const;

private:
    QRectF m_rect;
};
