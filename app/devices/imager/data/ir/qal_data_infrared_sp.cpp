/*
 * Hit-tests a measuring spot and converts it to and from JSON. Selection and cursor type are not
 * written, so a loaded spot starts unselected with the basic cursor.
 */
#include "devices/imager/data/ir/qal_data_infrared_sp.h"

#include "devices/imager/data/ir/qal_infrared_json.h"
#include "utils/qal_json.h"

QALDataInfraredSp::QALDataInfraredSp(double x_, double y_) : x(x_), y(y_) {}

bool QALDataInfraredSp::contains(const QPointF& p) const
{
    // Half-open on both axes: a spot at x = 100 is hit from 84 up to, but not including, 116.
    return x - pickRadius <= p.x() && p.x() < x + pickRadius && y - pickRadius <= p.y() && p.y() < y + pickRadius;
}

void QALDataInfraredSp::calCursorType(const QPointF& p)
{
    cursorType.set(contains(p) ? QALSpCursorType::inner : QALSpCursorType::basic);
}

QALJson QALDataInfraredSp::toJson() const
{
    QALJson j = QALJson::object();
    j["name"] = name().toStdString();
    j["temperature"] = temperature().toStdString();
    j["emissivity"] = emissivity().toStdString();
    j["x"] = x;
    j["y"] = y;
    j["userPosition"] = qalIndex(userPosition());
    return j;
}

std::shared_ptr<QALDataInfraredSp> QALDataInfraredSp::fromJson(const QALJson& json)
{
    using namespace qal_infrared_json;
    requireObject(json, "a spot");
    auto sp = std::make_shared<QALDataInfraredSp>(0.0, 0.0);
    sp->name.set(text(json, "name"));
    sp->temperature.set(text(json, "temperature"));
    sp->emissivity.set(text(json, "emissivity"));
    // real() refuses a whole number, so a file holding 12 instead of 12.0 here makes the load
    // throw.
    sp->x = real(json, "x");
    sp->y = real(json, "y");
    sp->userPosition.set(qalEnumFromIndex(whole(json, "userPosition", 0), QALSpUserPosition::auto_));
    return sp;
}
