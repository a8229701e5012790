/*
 * Keeps one constant row of names and codes per language and answers lookups from it. The plain
 * getters pick a row by enum value and convert its UTF-8 text to QString. Going the other way, a
 * registry code is matched exactly, while a locale is scored against the one built from each row's
 * language and country codes.
 */
#include "utils/qal_language_type.h"

#include <array>
#include <cstddef>

namespace {

// A row's position is its enum value, so the rows must stay in the order of QALLanguageType.
constexpr std::array<QALLanguageInfo, 27> kLanguages{{
    {"跟随系统", "default", "default", ""},
    {"简体中文", "zh", "CN", "chinese"},
    {"English(US)", "en", "US", "english"},
    {"한국어", "ko", "KR", "korean"},
    {"Русский", "ru", "RU", "russian"},
    {"日本語", "ja", "JP", "japanese"},
    {"Français", "fr", "FR", "french"},
    {"Italiano", "it", "IT", "italian"},
    {"Español", "es", "ES", "spanish"},
    {"Português", "pt", "PT", "portuguese"},
    {"Tiếng Việt", "vi", "VN", "vietnamese"},
    {"繁體中文", "zh", "Hant", "chinesetraditional"},
    {"ภาษาไทย", "th", "TH", "thai"},
    {"Deutsch", "de", "DE", "german"},
    {"Brasileiro", "pt", "BR", "brazilian"},
    {"Svenska", "sv", "SE", "swedish"},
    {"Magyar", "hu", "HU", "hungarian"},
    {"Nederlands", "nl", "NL", "dutch"},
    {"Polski", "pl", "PL", "polish"},
    {"Türkçe", "tr", "TR", "turkish"},
    {"ខ្មែរ", "km", "KH", "khmer"},
    {"български", "bg", "BG", "bulgarian"},
    {"român", "ro", "RO", "romanian"},
    {"čeština", "cs", "CZ", "czech"},
    {"Македонијан", "mk", "MK", "macedonian"},
    {"Norsk", "no", "NO", "norwegian"},
    {"Dansk", "da", "DK", "danish"},
}};

// Catches a missing or extra row only; two swapped rows still compile.
static_assert(kLanguages.size() == QALEnumTraits<QALLanguageType>::count, "one row per language");

QLocale::Language normalisedLanguage(const QLocale& locale)
{
    // Nynorsk readers get the one Norwegian table.
    return locale.language() == QLocale::NorwegianNynorsk ? QLocale::NorwegianBokmal : locale.language();
}

} // namespace

const QALLanguageInfo& qalLanguageInfo(QALLanguageType type)
{
    // An index past the table, such as 27, falls back to row 0, useSystem; a negative value
    // becomes a huge index and does the same.
    const auto i = static_cast<std::size_t>(type);
    return kLanguages[i < kLanguages.size() ? i : 0];
}

QString qalLanguageDisplayName(QALLanguageType type) { return QString::fromUtf8(qalLanguageInfo(type).displayName); }

QString qalLanguageCode(QALLanguageType type) { return QString::fromUtf8(qalLanguageInfo(type).languageCode); }

QString qalCountryCode(QALLanguageType type) { return QString::fromUtf8(qalLanguageInfo(type).countryCode); }

QString qalRegistryCode(QALLanguageType type) { return QString::fromUtf8(qalLanguageInfo(type).registryCode); }

std::optional<QALLanguageType> qalLanguageFromRegistryCode(const QString& code)
{
    for (QALLanguageType t : qalEnumValues<QALLanguageType>())
        if (qalRegistryCode(t) == code)
            return t;
    return std::nullopt;
}

QLocale qalLocale(QALLanguageType type)
{
    // "default_default" names no locale, so this case must leave before the name is built.
    if (type == QALLanguageType::useSystem)
        return QLocale::c();
    return QLocale(qalLanguageCode(type) + QLatin1Char('_') + qalCountryCode(type));
}

QString qalLocaleName(QALLanguageType type) { return qalLocale(type).name(); }

QList<QLocale> toLocaleList()
{
    QList<QLocale> out;
    for (QALLanguageType t : qalEnumValues<QALLanguageType>())
        if (t != QALLanguageType::useSystem)
            out.append(qalLocale(t));
    return out;
}

std::optional<QALLanguageType> qalLanguageFromLocale(const QLocale& locale)
{
    std::optional<QALLanguageType> best;
    // Below the lowest score, 0, so that a match on language alone still counts.
    int bestScore = -1;
    for (QALLanguageType t : qalEnumValues<QALLanguageType>()) {
        if (t == QALLanguageType::useSystem)
            continue;
        const QLocale candidate = qalLocale(t);
        if (normalisedLanguage(candidate) != normalisedLanguage(locale))
            continue;
        // Country outweighs script: pt_BR scores portuguese 1 (script only) and brazilian 3; zh_HK
        // scores chineseSimplified 0 and traditionalChinese 1.
        const int score =
            (candidate.country() == locale.country() ? 2 : 0) + (candidate.script() == locale.script() ? 1 : 0);
        if (score > bestScore) {
            best = t;
            bestScore = score;
        }
    }
    return best;
}
