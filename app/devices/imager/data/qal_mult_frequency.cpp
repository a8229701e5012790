/*
 * Converts one frequency item to and from its JSON map; the text form is that same map dumped, so
 * a changed key changes both.
 */
#include "devices/imager/data/qal_mult_frequency.h"

#include <stdexcept>

#include "utils/qal_json.h"

QALMultFrequency QALMultFrequency::fromJson(const QALJson& map)
{
    if (!map.is_object())
        throw std::runtime_error("QALMultFrequency: not a map: " + qalJsonTextForm(map).toStdString());
    QALMultFrequency out;
    // An absent key keeps the member's default, while a present one that asT cannot convert
    // throws, so a map with only "enable" true gives 20.0 and true.
    if (const auto it = map.find("value"); it != map.end()) {
        const auto v = asT<double>(*it);
        if (!v)
            throw std::runtime_error("QALMultFrequency: bad value: " + qalJsonTextForm(*it).toStdString());
        out.value = *v;
    }
    if (const auto it = map.find("enable"); it != map.end()) {
        const auto v = asT<bool>(*it);
        if (!v)
            throw std::runtime_error("QALMultFrequency: bad enable: " + qalJsonTextForm(*it).toStdString());
        out.enable = *v;
    }
    return out;
}

QALJson QALMultFrequency::toJson() const
{
    QALJson j = QALJson::object();
    j["value"] = value;
    j["enable"] = enable;
    return j;
}

QString QALMultFrequency::toString() const { return QString::fromStdString(toJson().dump()); }
