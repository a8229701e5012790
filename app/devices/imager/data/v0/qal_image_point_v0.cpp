/*
 * Converts a detection point to readable text and to and from JSON. toJson and fromJson use the
 * same keys and number types, so a renamed or added field has to change in both, or written points
 * can no longer be read back. Reading is all or nothing: the first bad key throws, and no partial
 * point reaches the caller.
 */
#include "devices/imager/data/v0/qal_image_point_v0.h"

#include "utils/qal_json.h"

#include <stdexcept>

namespace {

// Fetches one value of type T, turning both an absent key and an empty result of asT into an
// exception that names the key. The second message also quotes the value found, which helps to
// locate the bad entry.
template <typename T>
T required(const QALJson& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        throw std::runtime_error(std::string("missing key ") + key);
    const std::optional<T> v = asT<T>(*it);
    if (!v)
        throw std::runtime_error(std::string("invalid value of ") + key + ": " + qalJsonTextForm(*it).toStdString());
    return *v;
}

} // namespace

QString QALImagePointV0::toString() const
{
    // Fields appear in the same order as in toJson; integers use QString::number, reals go through
    // qalDoubleText.
    return QStringLiteral("QALImagePointV0(seqNumber: ") + QString::number(seqNumber)
           + QStringLiteral(", freqBandLow: ") + qalDoubleText(freqBandLow) + QStringLiteral(", freqBandHigh: ")
           + qalDoubleText(freqBandHigh) + QStringLiteral(", dynamicRange: ") + qalDoubleText(dynamicRange)
           + QStringLiteral(", maxdBSpl: ") + qalDoubleText(maxdBSpl) + QStringLiteral(", positionX: ")
           + QString::number(positionX) + QStringLiteral(", positionY: ") + QString::number(positionY)
           + QStringLiteral(", leakDistance: ") + qalDoubleText(leakDistance) + QStringLiteral(", leakLQR: ")
           + qalDoubleText(leakLQR) + QStringLiteral(", leakdBSpl: ") + qalDoubleText(leakdBSpl)
           + QStringLiteral(", leakValue: ") + qalDoubleText(leakValue) + QStringLiteral(")");
}

QALJson QALImagePointV0::toJson() const
{
    QALJson o = QALJson::object();
    o["seqNumber"] = seqNumber;
    o["freqBandLow"] = freqBandLow;
    o["freqBandHigh"] = freqBandHigh;
    o["dynamicRange"] = dynamicRange;
    o["maxdBSpl"] = maxdBSpl;
    o["positionX"] = positionX;
    o["positionY"] = positionY;
    o["leakDistance"] = leakDistance;
    o["leakLQR"] = leakLQR;
    o["leakdBSpl"] = leakdBSpl;
    o["leakValue"] = leakValue;
    return o;
}

QALImagePointV0 QALImagePointV0::fromJson(const QALJson& object)
{
    // Checked before any lookup, so that a list or plain number is reported as such and not as a
    // missing key.
    if (!object.is_object())
        throw std::runtime_error("detection point is not an object: " + qalJsonTextForm(object).toStdString());
    QALImagePointV0 p;
    // T must match the field: the sequence number and the two positions are int, the other eight
    // values double.
    p.seqNumber = required<int>(object, "seqNumber");
    p.freqBandLow = required<double>(object, "freqBandLow");
    p.freqBandHigh = required<double>(object, "freqBandHigh");
    p.dynamicRange = required<double>(object, "dynamicRange");
    p.maxdBSpl = required<double>(object, "maxdBSpl");
    p.positionX = required<int>(object, "positionX");
    p.positionY = required<int>(object, "positionY");
    p.leakDistance = required<double>(object, "leakDistance");
    p.leakLQR = required<double>(object, "leakLQR");
    p.leakdBSpl = required<double>(object, "leakdBSpl");
    p.leakValue = required<double>(object, "leakValue");
    return p;
}
