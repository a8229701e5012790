/*
 * Reads typed members out of a JSON object for the infrared list loaders. Each reader looks its
 * key up through member(), returns the fallback when the key is absent, and otherwise either
 * converts the value or throws through wrongKind().
 */
#include "devices/imager/data/ir/qal_infrared_json.h"

#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "utils/qal_json.h"

namespace qal_infrared_json {

namespace {

[[noreturn]] void wrongKind(const char* key, const QALJson& value, const char* wanted)
{
    throw std::runtime_error(std::string("\"") + key + "\" is " + value.type_name() + ", expected " + wanted);
}

// The pointer refers into `object` and holds only while that object lives unchanged; null means
// absent, whereas a JSON null is found and then refused by the readers.
const QALJson* member(const QALJson& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

} // namespace

QString text(const QALJson& object, const char* key, const QString& fallback)
{
    const QALJson* v = member(object, key);
    if (!v)
        return fallback;
    if (!v->is_string())
        wrongKind(key, *v, "a text");
    return QString::fromStdString(v->get<std::string>());
}

double real(const QALJson& object, const char* key, double fallback)
{
    const QALJson* v = member(object, key);
    if (!v)
        return fallback;
    if (!v->is_number_float())
        wrongKind(key, *v, "a real");
    return v->get<double>();
}

int whole(const QALJson& object, const char* key, int fallback)
{
    const QALJson* v = member(object, key);
    if (!v)
        return fallback;
    // Tested first because is_number_integer() is also true for unsigned values. A number outside
    // int, such as 3000000000, is not narrowed but falls through to the throw below.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (std::in_range<int>(u))
            return static_cast<int>(u);
    } else if (v->is_number_integer()) {
        const auto i = v->get<std::int64_t>();
        if (std::in_range<int>(i))
            return static_cast<int>(i);
    }
    wrongKind(key, *v, "a whole number");
}

void requireObject(const QALJson& value, const char* what)
{
    if (!value.is_object())
        throw std::runtime_error(std::string(what) + " is " + value.type_name() + ", expected an object");
}

} // namespace qal_infrared_json
