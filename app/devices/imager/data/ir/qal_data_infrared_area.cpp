/*
 * Tells which part of a measuring rectangle lies under the pointer, and turns a rectangle with its
 * two extreme points into JSON and back. The zone is worked out from the rectangle alone, so the
 * static function serves any rectangle and calCursorType merely publishes its answer for this one.
 * Selection and cursor zone are not written, so a restored area starts unselected with the basic
 * cursor.
 */
#include "devices/imager/data/ir/qal_data_infrared_area.h"

#include "devices/imager/data/ir/qal_infrared_json.h"
#include "utils/qal_json.h"

#include <array>
#include <utility>

QALDataInfraredArea::QALDataInfraredArea(const QALInfraredRect& r) : rect(r) {}

QALAreaCursorType QALDataInfraredArea::cursorTypeAt(const QALInfraredRect& r, const QPointF& p)
{
    // Edge zones stop m short of the corners, and the corner squares fill the gaps. With m = 2 and
    // a rectangle from 10 to 50 both ways, (11, 30) is left, while (11, 11) misses the edges and
    // is topLeft. In a rectangle narrower than 4 the left and right zones overlap, and left wins
    // because it is listed first.
    const double m = edgeMargin;
    const double L = r.left, T = r.top, R = r.right, B = r.bottom;
    // Edges before corners before the inside; the first zone that holds wins.
    const std::array<std::pair<QALInfraredRect, QALAreaCursorType>, 9> zones{{
        {{L - m, T + m, L + m, B - m}, QALAreaCursorType::left},
        {{R - m, T + m, R + m, B - m}, QALAreaCursorType::right},
        {{L + m, T - m, R - m, T + m}, QALAreaCursorType::top},
        {{L + m, B - m, R - m, B + m}, QALAreaCursorType::bottom},
        {{L - m, T - m, L + m, T + m}, QALAreaCursorType::topLeft},
        {{R - m, B - m, R + m, B + m}, QALAreaCursorType::bottomRight},
        {{R - m, T - m, R + m, T + m}, QALAreaCursorType::topRight},
        {{L - m, B - m, L + m, B + m}, QALAreaCursorType::bottomLeft},
        {{L + m, T + m, R - m, B - m}, QALAreaCursorType::inner},
    }};
    for (const auto& [zone, type] : zones)
        if (zone.contains(p))
            return type;
    return QALAreaCursorType::basic;
}

void QALDataInfraredArea::calCursorType(const QPointF& p) { cursorType.set(cursorTypeAt(rect, p)); }

QALJson QALDataInfraredArea::toJson() const
{
    QALJson j = QALJson::object();
    j["name"] = name().toStdString();
    j["minTemperature"] = minPoint.temperature;
    j["minTemperatureX"] = minPoint.x;
    j["minTemperatureY"] = minPoint.y;
    j["maxTemperature"] = maxPoint.temperature;
    j["maxTemperatureX"] = maxPoint.x;
    j["maxTemperatureY"] = maxPoint.y;
    j["left"] = rect.left;
    j["top"] = rect.top;
    j["right"] = rect.right;
    j["bottom"] = rect.bottom;
    return j;
}

std::shared_ptr<QALDataInfraredArea> QALDataInfraredArea::fromJson(const QALJson& json)
{
    using namespace qal_infrared_json;
    // A helper that throws ends the reading here, so the caller never receives a half-filled area.
    requireObject(json, "an area");
    auto area = std::make_shared<QALDataInfraredArea>();
    area->name.set(text(json, "name"));
    area->minPoint.temperature = real(json, "minTemperature");
    area->minPoint.x = whole(json, "minTemperatureX");
    area->minPoint.y = whole(json, "minTemperatureY");
    area->maxPoint.temperature = real(json, "maxTemperature");
    area->maxPoint.x = whole(json, "maxTemperatureX");
    area->maxPoint.y = whole(json, "maxTemperatureY");
    area->rect.left = real(json, "left");
    area->rect.top = real(json, "top");
    area->rect.right = real(json, "right");
    area->rect.bottom = real(json, "bottom");
    return area;
}
