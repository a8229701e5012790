#pragma once

// Typed readers of decoded JSON values. File readers do not trust the types in
// a document: a number may come as text, a flag as 0 or 1, a list as JSON text.

#include "app/app_export.h"
#include "utils/qal_json_fwd.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// The text form of a value: a text as itself, a number as its shortest decimal
// text (reals keep ".0": 8760.0), true/false, null, lists and maps as JSON.
APP_EXPORT QString qalJsonTextForm(const QALJson& value);

// Shortest decimal text that reads back to the same double, with ".0" for whole
// numbers. Not meant for nan or infinities.
APP_EXPORT QString qalDoubleText(double value);

// Strict readers: an optional sign and digits ("1.5", " 3", "0x1" fail);
// a decimal number with optional fraction and exponent ("nan", "inf", blanks
// and numbers too large for a double fail).
APP_EXPORT std::optional<long long> qalParseStrictInt(const QString& text);
APP_EXPORT std::optional<double> qalParseStrictDouble(const QString& text);

namespace qal_json_detail {

template <typename T>
struct IsVector : std::false_type {};
template <typename U, typename A>
struct IsVector<std::vector<U, A>> : std::true_type {};

template <typename T>
constexpr bool isInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;
template <typename T>
constexpr bool isText = std::is_same_v<T, QString> || std::is_same_v<T, std::string>;

template <typename T>
QString typeName()
{
    if constexpr (std::is_same_v<T, QALJson>)
        return QStringLiteral("dynamic");
    else if constexpr (std::is_same_v<T, bool>)
        return QStringLiteral("bool");
    else if constexpr (isInteger<T>)
        return QStringLiteral("int");
    else if constexpr (std::is_floating_point_v<T>)
        return QStringLiteral("double");
    else if constexpr (isText<T>)
        return QStringLiteral("String");
    else if constexpr (IsVector<T>::value)
        return QStringLiteral("List<%1>").arg(typeName<typename T::value_type>());
    else
        static_assert(!sizeof(T), "asT does not know this type");
}

// Whether the value already is a T (no conversion).
template <typename T>
bool isA(const QALJson& v)
{
    if constexpr (std::is_same_v<T, QALJson>) {
        return true;
    } else if constexpr (std::is_same_v<T, bool>) {
        return v.is_boolean();
    } else if constexpr (isInteger<T>) {
        if (v.is_number_unsigned())
            return std::in_range<T>(v.get<std::uint64_t>());
        if (v.is_number_integer())
            return std::in_range<T>(v.get<std::int64_t>());
        return false;
    } else if constexpr (std::is_floating_point_v<T>) {
        return v.is_number_float();
    } else if constexpr (isText<T>) {
        return v.is_string();
    } else if constexpr (IsVector<T>::value) {
        if (!v.is_array())
            return false;
        for (const auto& e : v)
            if (!isA<typename T::value_type>(e))
                return false;
        return true;
    } else {
        static_assert(!sizeof(T), "asT does not know this type");
    }
}

template <typename T>
T take(const QALJson& v) // only after isA<T>(v)
{
    if constexpr (std::is_same_v<T, QALJson>) {
        return v;
    } else if constexpr (std::is_same_v<T, QString>) {
        return QString::fromStdString(v.get<std::string>());
    } else if constexpr (IsVector<T>::value) {
        T out;
        out.reserve(v.size());
        for (const auto& e : v)
            out.push_back(take<typename T::value_type>(e));
        return out;
    } else {
        return v.get<T>();
    }
}

APP_EXPORT void logAsTError(const QString& typeName, const QString& error);

} // namespace qal_json_detail

// Falls back on JSON: decodes the value's text form and casts the result.
class APP_EXPORT FFConvert {
public:
    using Decoder = std::function<QALJson(const QALJson&)>;

    // Throws when the text is no JSON or the decoded value is not a T.
    template <typename T>
    static std::optional<T> convert(const QALJson& value)
    {
        if (value.is_null())
            return std::nullopt;
        const QALJson decoded = decoder()(value);
        if (!qal_json_detail::isA<T>(decoded))
            throw std::runtime_error(QStringLiteral("type '%1' is not a subtype of type '%2'")
                                         .arg(QString::fromUtf8(decoded.type_name()), qal_json_detail::typeName<T>())
                                         .toStdString());
        return qal_json_detail::take<T>(decoded);
    }

    // The decoder in use; the default parses the value's text form.
    static Decoder& decoder();
};

// Turns a decoded value into a T, or nothing. A value that already is a T is
// returned as it is; null gives nothing silently; otherwise the value's text
// form is read as a text, a strict integer, a strict decimal or a flag ("0",
// "1" or exactly "true"), and for other types through FFConvert. A failed
// conversion is logged at error level. Never throws.
template <typename T>
std::optional<T> asT(const QALJson& value)
{
    using namespace qal_json_detail;
    if (isA<T>(value))
        return take<T>(value);
    if (value.is_null())
        return std::nullopt;
    const QString s = qalJsonTextForm(value);
    try {
        if constexpr (std::is_same_v<T, QString>) {
            return s;
        } else if constexpr (std::is_same_v<T, std::string>) {
            return s.toStdString();
        } else if constexpr (isInteger<T>) {
            const auto i = qalParseStrictInt(s);
            if (!i)
                throw std::runtime_error(("Invalid radix-10 number: " + s).toStdString());
            if (!std::in_range<T>(*i))
                throw std::runtime_error(("Number out of range: " + s).toStdString());
            return static_cast<T>(*i);
        } else if constexpr (std::is_floating_point_v<T>) {
            const auto d = qalParseStrictDouble(s);
            if (!d)
                throw std::runtime_error(("Invalid double: " + s).toStdString());
            return static_cast<T>(*d);
        } else if constexpr (std::is_same_v<T, bool>) {
            if (s == QLatin1String("0"))
                return false;
            if (s == QLatin1String("1"))
                return true;
            return s == QLatin1String("true");
        } else {
            return FFConvert::convert<T>(value);
        }
    } catch (const std::exception& e) {
        logAsTError(typeName<T>(), QString::fromUtf8(e.what()));
    } catch (...) {
        logAsTError(typeName<T>(), QStringLiteral("unknown error"));
    }
    return std::nullopt;
}

// Runs `step`; an error is logged and swallowed.
APP_EXPORT void tryCatch(const std::function<void()>& step);

// The list under the key "valveTestResult" of a decoded map; empty when the key
// is missing or holds no list. Every element is converted with asT, so a whole
// number in a list of reals is read as a real; an element that does not convert
// throws std::runtime_error and ends the reading.
template <typename T>
std::vector<T> getValueArray(const QALJson& map)
{
    std::vector<T> out;
    if (!map.is_object())
        return out;
    const auto it = map.find("valveTestResult");
    if (it == map.end() || !it->is_array())
        return out;
    for (const auto& element : *it) {
        auto v = asT<T>(element);
        if (!v)
            throw std::runtime_error(("valveTestResult: element is not a " + qal_json_detail::typeName<T>() + ": "
                                      + qalJsonTextForm(element))
                                         .toStdString());
        tryCatch([&] { out.push_back(std::move(*v)); });
    }
    return out;
}
