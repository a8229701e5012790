#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "devices/imager/data/ir/qal_infrared_types.h"
#include "utils/qal_json_fwd.h"
#include "utils/qal_observable.h"

#include <QPointF>
#include <QString>

#include <memory>

// A measuring rectangle on the infrared picture (view coordinates) with the
// hottest and coldest pixel found inside it.
class APP_EXPORT QALDataInfraredArea {
public:
    // Width of the band around an edge that grabs it, on each side.
    static constexpr double edgeMargin = 2.0;

    explicit QALDataInfraredArea(const QALInfraredRect& rect = {});
    QALDataInfraredArea(const QALDataInfraredArea&) = delete;
    QALDataInfraredArea& operator=(const QALDataInfraredArea&) = delete;

    Observable<QString> name; // "Ar" + number once added; "G" for the whole frame
    TemperaturePoint minPoint;
    TemperaturePoint maxPoint;
    Observable<bool> isSelected{false};
    Observable<QALAreaCursorType> cursorType{QALAreaCursorType::basic};
    QALInfraredRect rect;

    // The edge, corner or inside zone under `p`; `basic` outside them all.
    static QALAreaCursorType cursorTypeAt(const QALInfraredRect& rect, const QPointF& p);
    void calCursorType(const QPointF& p);

    // {"name","minTemperature","minTemperatureX","minTemperatureY",
    //  "maxTemperature","maxTemperatureX","maxTemperatureY","left","top",
    //  "right","bottom"} in that order.
    QALJson toJson() const;
    // Strict: a member of the wrong JSON kind throws std::runtime_error.
    static std::shared_ptr<QALDataInfraredArea> fromJson(const QALJson& json);
};
