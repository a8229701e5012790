#pragma once

// Small reflection layer for the application's enumerations. A value's index
// is its stored form (registry, measurement files), so the declaration order
// of every enumeration declared with QAL_ENUM is a file format.

#include "utils/qal_tr.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>

template <typename E>
struct QALEnumTraits; // specialised by QAL_ENUM

template <typename E>
struct QALEnumLabels; // specialised by QAL_ENUM_LABELS

template <typename E>
struct QALEnumMultiples; // specialised by QAL_ENUM_MULTIPLES

namespace qal_enum_detail {

constexpr bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

constexpr std::size_t countNames(std::string_view s)
{
    std::size_t n = 1;
    for (char c : s)
        if (c == ',')
            ++n;
    return n;
}

// Splits the stringified enumerator list. A trailing underscore marks a name
// that is a C++ keyword ("auto_" is the value named "auto").
template <std::size_t N>
constexpr std::array<std::string_view, N> splitNames(std::string_view s)
{
    std::array<std::string_view, N> out{};
    std::size_t idx = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i != s.size() && s[i] != ',')
            continue;
        std::string_view part = s.substr(start, i - start);
        while (!part.empty() && isBlank(part.front()))
            part.remove_prefix(1);
        while (!part.empty() && isBlank(part.back()))
            part.remove_suffix(1);
        if (!part.empty() && part.back() == '_')
            part.remove_suffix(1);
        out[idx++] = part;
        start = i + 1;
    }
    return out;
}

} // namespace qal_enum_detail

// Declares `enum class Type : int { values... }` together with its type name
// (as shown in text forms) and the value names.
#define QAL_ENUM(Type, TypeName, ...)                                                                 \
    enum class Type : int { __VA_ARGS__ };                                                            \
    template <>                                                                                       \
    struct QALEnumTraits<Type> {                                                                      \
        static constexpr std::string_view typeName = TypeName;                                        \
        static constexpr std::size_t count = qal_enum_detail::countNames(#__VA_ARGS__);               \
        static constexpr std::array<std::string_view, count> names =                                  \
            qal_enum_detail::splitNames<count>(#__VA_ARGS__);                                         \
    }

// Display texts (Simplified-Chinese source texts, translated when shown), one
// per value in index order.
#define QAL_ENUM_LABELS(Type, ...)                                                                    \
    template <>                                                                                       \
    struct QALEnumLabels<Type> {                                                                      \
        static constexpr const char* labels[] = {__VA_ARGS__};                                        \
        static_assert(std::size(labels) == QALEnumTraits<Type>::count, "one label per value");        \
    }

// The size of one unit in the enumeration's base unit (whose multiple is 1).
#define QAL_ENUM_MULTIPLES(Type, ...)                                                                 \
    template <>                                                                                       \
    struct QALEnumMultiples<Type> {                                                                   \
        static constexpr double multiples[] = {__VA_ARGS__};                                          \
        static_assert(std::size(multiples) == QALEnumTraits<Type>::count, "one multiple per value");  \
    }

template <typename E>
concept QALEnum = requires { QALEnumTraits<E>::count; };

template <typename E>
concept QALLabelledEnum = QALEnum<E> && requires { QALEnumLabels<E>::labels; };

template <typename E>
concept QALMultipleEnum = QALEnum<E> && requires { QALEnumMultiples<E>::multiples; };

template <QALEnum E>
constexpr int qalEnumCount()
{
    return static_cast<int>(QALEnumTraits<E>::count);
}

template <QALEnum E>
constexpr int qalIndex(E value)
{
    return static_cast<int>(value);
}

template <QALEnum E>
constexpr bool qalEnumIndexValid(long long index)
{
    return index >= 0 && index < qalEnumCount<E>();
}

template <QALEnum E>
constexpr std::optional<E> qalEnumFromIndex(long long index)
{
    if (!qalEnumIndexValid<E>(index))
        return std::nullopt;
    return static_cast<E>(index);
}

// The value of that index, or `fallback` when the index is out of range.
template <QALEnum E>
constexpr E qalEnumFromIndex(long long index, E fallback)
{
    return qalEnumIndexValid<E>(index) ? static_cast<E>(index) : fallback;
}

// Every value in index order.
template <QALEnum E>
constexpr std::array<E, QALEnumTraits<E>::count> qalEnumValues()
{
    std::array<E, QALEnumTraits<E>::count> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<E>(i);
    return out;
}

template <QALEnum E>
constexpr std::string_view qalEnumNameView(E value)
{
    const auto i = static_cast<std::size_t>(value);
    return i < QALEnumTraits<E>::count ? QALEnumTraits<E>::names[i] : std::string_view{};
}

// The value's name, such as "gas".
template <QALEnum E>
QString qalEnumName(E value)
{
    const std::string_view n = qalEnumNameView(value);
    return QString::fromLatin1(n.data(), static_cast<int>(n.size()));
}

template <QALEnum E>
QString qalEnumTypeName()
{
    const std::string_view n = QALEnumTraits<E>::typeName;
    return QString::fromLatin1(n.data(), static_cast<int>(n.size()));
}

// The text form shown in log lines, such as "QALScenarioSceneModeType.gas".
template <QALEnum E>
QString qalEnumText(E value)
{
    return qalEnumTypeName<E>() + QLatin1Char('.') + qalEnumName(value);
}

template <QALEnum E>
std::optional<E> qalEnumFromName(QStringView name)
{
    for (std::size_t i = 0; i < QALEnumTraits<E>::count; ++i) {
        const std::string_view n = QALEnumTraits<E>::names[i];
        if (name == QLatin1String(n.data(), static_cast<int>(n.size())))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// The untranslated display text (the key of the translation table).
template <QALLabelledEnum E>
QString qalLabel(E value)
{
    const auto i = static_cast<std::size_t>(value);
    return i < QALEnumTraits<E>::count ? QString::fromUtf8(QALEnumLabels<E>::labels[i]) : QString();
}

// The display text in the running language.
template <QALLabelledEnum E>
QString qalLabelTr(E value)
{
    return qalTr(qalLabel(value));
}

template <QALMultipleEnum E>
constexpr double qalMultiple(E value)
{
    return QALEnumMultiples<E>::multiples[static_cast<std::size_t>(value)];
}
