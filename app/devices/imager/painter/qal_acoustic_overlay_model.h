#pragma once

// Geometry and selection rules of the layers drawn over the acoustic
// picture: pure functions, so the card, the export and the tests share them.

#include "app/app_export.h"
#include "cfg/qal_common_type.h"

#include <QALDoa5/qalmat.h>

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QALDataImageV1;

namespace qal_overlay {

// Scale of the energy picture for an image scale: the camera's zoom bands
// restart at 2x and 4x, where the picture is rendered anew for the band.
APP_EXPORT double displayScale(double zoomVal);

// How many peaks a record reports: 1 without a point limit, else the chosen
// count, one more when the focus circle shows what lies outside it.
APP_EXPORT int pointLimit(QALScenarioMultiPointType multiPoints, bool focusMode, bool focusOutSideShowEnable);
APP_EXPORT int pointLimit(const QALDataImageV1& record);

// The peaks the report shows, numbered 1.. in this order: the record's
// available peaks up to its point limit, inside the focus circle when its
// outside is hidden. Labels, the selection box and the
// sound pressure of the cards all read this one list, so a label number can
// always be chosen and always names the value the report prints.
APP_EXPORT QList<fpoint2d> reportedPeaks(const QALDataImageV1& record);

// The level of the chosen reported peak with one decimal, "--" without one.
// The contents table, the cards and both documents print this, so that a
// record whose stored index lies beyond its point limit (not yet clamped by
// a render) shows one value everywhere: the one the screen shows.
APP_EXPORT QString selectedPointMaxdB(const QALDataImageV1& record);

// Keeps the chosen peak number within 1..K of the reported peaks (1 when
// none is reported), so the stored index is always a valid one.
APP_EXPORT void clampSelectedPointIndex(QALDataImageV1& record);

// Where the label of a peak at grid (row, col) goes in a W x H layer: beside
// its point, above it near the bottom edge; kept inside the layer.
APP_EXPORT QRectF labelRect(double W, double H, int row, int col, QSizeF labelSize);

// The zoom bands of the image scale and one step within a band. A step
// never moves against the pressed direction (a value between the band's
// last step and its end stays where it is).
struct ZoomBand {
    double low;
    double high;
};
APP_EXPORT ZoomBand zoomBand(double z);
APP_EXPORT double zoomStep(double z, bool zoomIn);

// Radius in layer pixels of the focus circle given in pixels of the
// 960 x 600 picture.
APP_EXPORT double focusRingRadius(double radius, double layerHeight);

// "90.0 dB"
APP_EXPORT QString levelText(double level);
// The leak-rate line of peak i in the configured unit; "--" when the record
// has no rate for that peak or the unit has no figure for the gas.
APP_EXPORT QString leakLine(const QList<double>& leaks, int i, QALScenarioSceneGasType gas,
                            QALLeakQLeakRateUnitType unit);

} // namespace qal_overlay
