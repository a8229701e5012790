#pragma once

// The languages the application offers, with their codes. Indexes are stored
// in the registry: never reorder, insert or remove values.

#include "app/app_export.h"
#include "utils/qal_enum.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

QAL_ENUM(QALLanguageType, "QALLanguageType", useSystem, chineseSimplified, englishUS, korean, russia, japanese, french,
         italian, spanish, portuguese, vietnamese, traditionalChinese, thai, german, brazilian, swedish, hungarian, dutch,
         polish, turkish, khmer, bulgarian, romanian, czech, macedonian, norwegian, danish);
struct QALLanguageInfo {
    const char* displayName;  // shown untranslated in the language selector
    const char* languageCode; // "default" for useSystem
    const char* countryCode;  // "default" for useSystem; "Hant" for traditionalChinese
    const char* registryCode; // stored form of the Language setting
};
APP_EXPORT const QALLanguageInfo& qalLanguageInfo(QALLanguageType type);
APP_EXPORT QString qalLanguageDisplayName(QALLanguageType type);
APP_EXPORT QString qalLanguageCode(QALLanguageType type);
APP_EXPORT QString qalCountryCode(QALLanguageType type);
APP_EXPORT QString qalRegistryCode(QALLanguageType type);
// The first language whose registry code equals `code`.
APP_EXPORT std::optional<QALLanguageType> qalLanguageFromRegistryCode(const QString& code);
// The language's locale as Qt knows it. Qt renames some of the codes
// ("no_NO" becomes nb_NO, "zh_Hant" becomes zh_TW), so compare locales, or
// the names given by qalLocaleName, never the raw codes. useSystem gives C.
APP_EXPORT QLocale qalLocale(QALLanguageType type);
APP_EXPORT QString qalLocaleName(QALLanguageType type);
// The supported locales: every language but useSystem, in value order.
APP_EXPORT QList<QLocale> toLocaleList();
// The supported language that best fits `locale`: the same language is
// required, then the same country, then the same script; ties go to the first
// in value order (fr_CA gives french, zh_HK traditionalChinese, nb_NO and
// nn_NO norwegian). Nothing when no supported language matches.
APP_EXPORT std::optional<QALLanguageType> qalLanguageFromLocale(const QLocale& locale);
