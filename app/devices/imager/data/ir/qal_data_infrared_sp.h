#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "utils/qal_json_fwd.h"
#include "utils/qal_observable.h"

#include <QPointF>
#include <QString>

#include <memory>

// A measuring spot on the infrared picture, at view coordinates (x, y).
class APP_EXPORT QALDataInfraredSp {
public:
    // Half the side of the square around a spot that picks it.
    static constexpr double pickRadius = 16.0;

    QALDataInfraredSp(double x, double y);
    QALDataInfraredSp(const QALDataInfraredSp&) = delete;
    QALDataInfraredSp& operator=(const QALDataInfraredSp&) = delete;

    Observable<QString> name;        // "Sp" + number once added
    Observable<QString> temperature; // one decimal
    Observable<QString> emissivity;  // two decimals
    Observable<bool> isSelected{false};
    double x = 0.0;
    double y = 0.0;
    Observable<QALSpCursorType> cursorType{QALSpCursorType::basic};
    // Where the view puts the spot's label.
    Observable<QALSpUserPosition> userPosition{QALSpUserPosition::auto_};

    // True when `p` lies in the square of half side pickRadius around the
    // spot (left and top edges inside).
    bool contains(const QPointF& p) const;
    // `inner` over the spot, else `basic`.
    void calCursorType(const QPointF& p);

    // {"name","temperature","emissivity","x","y","userPosition"} in that order.
    QALJson toJson() const;
    // Strict: a member of the wrong JSON kind throws std::runtime_error.
    static std::shared_ptr<QALDataInfraredSp> fromJson(const QALJson& json);
};
